#pragma once
// The capture display panel: a toolbar of display switches above one display
// window drawing a scene. It owns everything one display needs: the window, the
// scene, the display options, its own camera and photo filter models and its own
// commands object, so its selections never disturb the application's. It puts
// each saved photo on view and, when asked, downloads photos kept on a camera's
// card. Any number of panels may be open (the main window's and each display
// window's); each keeps its own options.
#include <QWidget>

#include "gui/gpu/gpu_displayoptions.h"
#include "gui/gui_metatypes.h"
#include "gui/model/model_filteredcamera.h"
#include "gui/model/model_filteredphoto.h"
#include "gui/scene/scene.h"

class QAction;
class QCheckBox;

namespace Ui {
class DisplayWidget;
}

namespace zu {

class BGFXWindow;

class Actions;
class SliderAction;

class DisplayWidget : public QWidget {
  Q_OBJECT

 public:
  explicit DisplayWidget(QWidget* parent = nullptr);
  ~DisplayWidget() override;

  BGFXWindow* window() const { return m_window; }
  scene_t& scene() { return m_scene; }
  const displayoptions_t& options() const { return m_options; }
  SliderAction* opacitySlider() const { return m_opacity; }
  SliderAction* brightnessSlider() const { return m_brightness; }
  QCheckBox* backgroundCheck() const { return m_backgroundCheck; }
  Actions* actions() const { return m_actions; }

 Q_SIGNALS:
  void fullScreenToggled();

 public Q_SLOTS:
  void handleReset();
  void handleUpdateOptions();
  void handleDisplayFlip();
  void handleEnableBackground(bool enable);
  void handleSelectBackground();
  void handleViewPhoto(zu::gridphoto_t* photo);
  void handlePhotoTaken(zu::gridphoto_t* photo);
  void handleScanBarcode();
  void handleResetLayout();
  void handleAdjustScene();

 private:
  void readSavedOptions();
  // The toolbar's card preview mode.
  gridtransfermode_t previewMode() const;

  Ui::DisplayWidget* m_ui = nullptr;
  QWidget* m_container = nullptr;
  BGFXWindow* m_window = nullptr;
  scene_t m_scene{};
  displayoptions_t m_options{};
  QAction* m_reset = nullptr;
  SliderAction* m_opacity = nullptr;
  SliderAction* m_brightness = nullptr;
  QCheckBox* m_backgroundCheck = nullptr;
  FilteredCameraModel* m_cameraModel = nullptr;
  FilteredPhotoModel* m_photoModel = nullptr;
  Actions* m_actions = nullptr;
  bool m_backgroundUnset = true;
  // The saved toolbar options as this panel read them: only what it changed goes
  // back, so closing one panel never undoes another's choices.
  struct savedtoolbar_t {
    bool showGrid, showHistogram, showHighlights;
    s32 cardPreviewMode;
  } m_saved{};
};

}  // namespace zu
