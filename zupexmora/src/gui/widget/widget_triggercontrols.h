#pragma once
// The trigger controls dock: the shutter button of the selected cameras, the
// grid's synchronised trigger and latches, and the current camera's power zoom.
// Commands go to the application's commands object; the panel only follows the
// current camera, and its refresh sets widgets with signals blocked.
#include <QWidget>

#include "gui/gui_metatypes.h"

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace zu {

class Actions;

// Whether a camera update with these flags changes what the panel shows.
bool triggercontrols_refreshes(u32 flags);

class TriggerControls : public QWidget {
  Q_OBJECT

 public:
  explicit TriggerControls(QWidget* parent = nullptr);
  ~TriggerControls() override;

 public Q_SLOTS:
  void updateControls();
  void setPowerZoomSpin(int value);
  void setPowerZoomSlider(int value);

 private:
  void buildForm();
  QPushButton* button(const char* name, const char* text);

  Actions* m_actions;
  gridlistener_t m_listener{};
  QPushButton* m_shutter[4] = {};  // Press, Off, Half, Full
  QPushButton* m_zoomButtons[3] = {};  // Wide, Tele, Stop
  QSpinBox* m_interval = nullptr;
  QSpinBox* m_latch = nullptr;
  QLabel* m_position = nullptr;
  QLabel* m_status = nullptr;
  QToolButton* m_statusIcon = nullptr;
  QToolButton* m_busyIcon = nullptr;
  QSlider* m_slider = nullptr;
  QSpinBox* m_zoomSpin = nullptr;
};

}  // namespace zu
