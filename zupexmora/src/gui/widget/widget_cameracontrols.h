#pragma once
// The camera controls dock: chooses the cameras the application's commands act on
// (one camera, all of them, or a group), shows the current camera's power, live
// view and fourteen exposure properties, and sends its buttons' commands. It keeps
// no camera state: every refresh reads the current camera's record again, and
// every programmatic set runs with signals blocked, so a refresh sends nothing.
// Qt main thread only; the grid calls its listener from the application's tick.
#include <QWidget>
#include <array>

#include "gui/gui_metatypes.h"
#include "gui/model/model_filteredcamera.h"

class QComboBox;
class QPushButton;
class QSpinBox;

namespace Ui {
class CameraControls;
}

namespace zu {

class Actions;

struct PropertyControl {
  QComboBox* combo = nullptr;
  QPushButton* decrement = nullptr;
  QPushButton* increment = nullptr;
  camerapropertytype_t type = CAMERAPROPERTYTYPE_Unknown;
  version_t valueVersion{};
  version_t rangeVersion{};
};

// The battery picture's registry id for a power source and a level in percent.
u32 cameracontrols_battery_icon(camerapowersource_t source, s32 level);
// Whether a camera update with these flags changes what the panel shows.
bool cameracontrols_refreshes(u32 flags);
// Connect and Disconnect enabled for a selection mode, a current camera (or none)
// and whether it is connected.
struct connectenable_t {
  bool connect, disconnect;
};
connectenable_t cameracontrols_connect_enable(cameraselectionmode_t mode, bool hasCamera, bool connected);

class CameraControls : public QWidget {
  Q_OBJECT

 public:
  explicit CameraControls(QWidget* parent = nullptr);
  ~CameraControls() override;

  const PropertyControl& propertyControl(int type) const { return m_properties[size_t(type)]; }

 public Q_SLOTS:
  void cameraAdded(zu::gridcamera_t* camera);
  void cameraUpdated(zu::gridcamera_t* camera, uint32_t flags);
  void warningsUpdated(zu::gridwarnings_t warnings);
  void handleCameraSelectionChanged();
  void handleCamerasChanged();
  void handleCameraList(int index);
  void handleMultiMode(bool isEnabled);
  void handleLimitToGroup(bool limitToGroup);
  void handleCameraGroup(QString group);
  void handleOptionsChanged();
  void selectAperture();
  void selectShutterSpeed();
  void selectISO();
  void selectExposure();
  void selectQuality();
  void selectProgramMode();
  void selectMeteringMode();
  void selectFocusMode();
  void selectDriveMode();
  void selectWhiteBalance();
  void selectColourTemperature();
  void selectStorage();
  void selectMirrorLockup();
  void selectPixelShiftMode();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildForm();
  void connectControls();
  void restoreCameraSelection();
  void applyCameraSelection();
  void updateControls();
  void updateLiveview(gridcamera_t* camera, bool connected);
  void updateProperties(gridcamera_t* camera, bool connected);
  void updateProperty(PropertyControl& row, gridcamera_t* camera, bool connected);
  void selectRow(camerapropertytype_t type);
  QWidget* warningWidget(int type) const;

  Ui::CameraControls* m_ui;
  Actions* m_actions;
  std::array<QPushButton*, 6> m_focus{};  // Near1..3, Far1..3
  QSpinBox* m_fps = nullptr;               // in the Settings button's menu
  QSpinBox* m_videoFps = nullptr;
  gridlistener_t m_listener{};
  std::array<PropertyControl, CAMERAPROPERTYTYPE_Count> m_properties{};
  version_t m_liveviewVersion{};
  FilteredCameraModel m_cameras;
};

}  // namespace zu
