#pragma once
// The display options form: the options a display mirrors from the application
// options, loaded when the form is built and written back when it goes.
#include <QWidget>

#include "gui/gpu/gpu_displayoptions.h"

namespace Ui {
class DisplayOptionsWidget;
}

class QPushButton;

namespace zu {

// The application options the form mirrors, as one display read them or has them.
struct displaymirror_t {
  s32 reviewTime, fontSize, gridRows, gridColumns, photoSpacing, quickLoupeSize;
  bool showFilmstripPanel, showToolPanels, showQuickLoupe, showLiveviewQuickLoupe, showLiveviewIndicator,
      applyPhotoRotation, applyCameraRotation, mouseWheelFocus, showPhotosOnCard;
  colour_t backgroundColour, gridColour;
};

class DisplayOptionsWidget : public QWidget {
  Q_OBJECT

 public:
  DisplayOptionsWidget(displayoptions_t* options, QWidget* parent = nullptr);
  ~DisplayOptionsWidget() override;

 public Q_SLOTS:
  void handleUpdateOptions();
  void handleFontSize(int index);
  void handleBackgroundColour();
  void handleGridColour();

 private:
  void chooseColour(QPushButton* button, const QString& title, colour_t& target);

  displayoptions_t* m_options;
  Ui::DisplayOptionsWidget* m_ui;
  displaymirror_t m_loaded{};
};

// "background-color: #rrggbb" for a colour of four floats.
QString displayoptions_colour_style(const colour_t& c);

}  // namespace zu
