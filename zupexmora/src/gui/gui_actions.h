#pragma once
// Every user command of the window. Menus, buttons, shortcuts, context menus and
// tables connect to these slots; each turns its command into one grid action (or
// one call of another service) on a selection this object keeps. Several objects
// exist at once (the application's, and one private to each table, list and
// display), each with its own selections, latch index and trigger interval, so a
// table's menu acts on that table's selection only. Qt main thread only, like the
// grid.
#include <QModelIndexList>
#include <QObject>
#include <memory>

#include "gui/gui_metatypes.h"
#include "gui/gui_prompts.h"

class QWidget;

namespace zu {

struct appcontext_t;

class Actions : public QObject {
  Q_OBJECT

 public:
  explicit Actions(QObject* parent = nullptr);
  ~Actions() override;

  const cameraselection_t& cameraSelection() const { return m_cameraSelection; }
  const nodeselection_t& nodeSelection() const { return m_nodeSelection; }
  const photoselection_t& photoSelection() const { return m_photoSelection; }
  const barcodeselection_t& barcodeSelection() const { return m_barcodeSelection; }
  // The single photo, the first of a list, or null.
  gridphoto_t* currentPhoto() const;
  s32 triggerInterval() const { return m_triggerInterval; }
  s32 latchIndex() const { return m_latchIndex; }
  // The property slots as the presets store applies a preset through them.
  camerapresetactions_t presetActions();

 Q_SIGNALS:
  void viewPhoto(zu::gridphoto_t* photo);
  void aboutToShoot();
  void barcodeSelectionChanged();
  void cameraSelectionChanged();
  void nodeSelectionChanged();
  void photoSelectionChanged();

 public Q_SLOTS:
  // Selections.
  void setCamera(zu::gridcamera_t* camera);
  void selectCamera(zu::gridcamera_t* camera);
  void selectAllCameras(zu::gridcamera_t* camera);
  void selectCameraGroup(const QString& group, zu::gridcamera_t* camera);
  void selectCameraList(const QModelIndexList& selection);
  void selectNode(zu::gridnode_t* node);
  void selectNodeList(const QModelIndexList& selection);
  void selectPhoto(zu::gridphoto_t* photo);
  void selectPhotoList(const QModelIndexList& selection);
  void selectBarcode(zu::gridbarcode_t* barcode);
  void selectBarcodeList(const QModelIndexList& selection);

  // Row activation.
  void barcodeActivate(const QModelIndex& index);
  void photoActivate(const QModelIndex& index);
  void cameraActivate(const QModelIndex& index);
  void nodeActivate(const QModelIndex& index);

  // Cameras.
  void cameraConnect();
  void cameraDisconnect();
  void cameraShoot();
  void cameraMultiShoot();
  void cameraAutofocus();
  void cameraIdentify();
  void cameraSetShutterButtonOff();
  void cameraSetShutterButtonHalf();
  void cameraSetShutterButtonFull();
  void cameraPressShutterButton();
  void cameraPowerZoomTele();
  void cameraPowerZoomWide();
  void cameraPowerZoomPosition(int position);
  void cameraPowerZoomStop();
  void cameraLiveviewFocusNear1();
  void cameraLiveviewFocusNear2();
  void cameraLiveviewFocusNear3();
  void cameraLiveviewFocusFar1();
  void cameraLiveviewFocusFar2();
  void cameraLiveviewFocusFar3();
  void cameraLiveviewPosition(int x, int y);
  void cameraEnableLiveview(bool on);
  void cameraEnableLiveviewZoom(bool on);
  void cameraEnableLiveviewDOF(bool on);
  void cameraEnableVideo(bool on);
  void cameraSetLiveviewFPS(int fps);
  void cameraSetLiveviewVideoFPS(int fps);
  void cameraSetBulbTimer(double seconds);
  void cameraSetOrientation(zu::orientation_t orientation);
  void cameraRename();
  void cameraSetGroup();
  void cameraSetTriggerIndex();
  void cameraFormat();
  void cameraFormatAll();
  void cameraSetLatchIndex(int index);
  void cameraSetTriggerInterval(int milliseconds);
  void cameraEngageLatch();
  void cameraReleaseLatch();
  void cameraEngageTrigger();
  void cameraReleaseTrigger();
  void cameraCancelTrigger();
  void cameraSynchronisedTrigger();

  // Camera properties: set by value text, or step through the allowed values.
  void cameraSetAperture(const QString& value);
  void cameraSetShutterSpeed(const QString& value);
  void cameraSetISO(const QString& value);
  void cameraSetExposure(const QString& value);
  void cameraSetQuality(const QString& value);
  void cameraSetProgramMode(const QString& value);
  void cameraSetMeteringMode(const QString& value);
  void cameraSetFocusMode(const QString& value);
  void cameraSetDriveMode(const QString& value);
  void cameraSetWhiteBalance(const QString& value);
  void cameraSetColourTemperature(const QString& value);
  void cameraSetStorage(const QString& value);
  void cameraSetMirrorLockup(const QString& value);
  void cameraSetPixelShiftMode(const QString& value);
  void cameraDecrAperture();
  void cameraIncrAperture();
  void cameraDecrShutterSpeed();
  void cameraIncrShutterSpeed();
  void cameraDecrISO();
  void cameraIncrISO();
  void cameraDecrExposure();
  void cameraIncrExposure();
  void cameraDecrQuality();
  void cameraIncrQuality();
  void cameraDecrProgramMode();
  void cameraIncrProgramMode();
  void cameraDecrMeteringMode();
  void cameraIncrMeteringMode();
  void cameraDecrFocusMode();
  void cameraIncrFocusMode();
  void cameraDecrDriveMode();
  void cameraIncrDriveMode();
  void cameraDecrWhiteBalance();
  void cameraIncrWhiteBalance();
  void cameraDecrColourTemperature();
  void cameraIncrColourTemperature();
  void cameraDecrStorage();
  void cameraIncrStorage();
  void cameraDecrMirrorLockup();
  void cameraIncrMirrorLockup();
  void cameraDecrPixelShiftMode();
  void cameraIncrPixelShiftMode();

  // The whole grid.
  void detectCameras();
  void syncClocks();
  void checkClocks();
  void syncBatchNumber();

  // Nodes.
  void nodeRename();
  void nodeReconnect();
  void nodeRemove();
  void nodeTransferLog();
  void nodeSetNetworkMode(zu::gridnetworkmode_t mode);
  void nodeAdd();
  void nodeClean();
  void nodeCleanLocal();
  void nodeCleanRemote();
  void nodeCleanAll();

  // Photos.
  void photoDownload();
  void photoTransfer();
  void photoReshoot();
  void photoHide();
  void photoUnhide();
  void photoRecomputeName();
  void photoRename();
  void photoView();
  void photoDelete();
  void photoDeleteAll();
  void photoDeleteAndRollback();
  void photoScanBarcode();
  void photoEdit();
  void photoBrowse();
  void photoDownloadAll();
  void photoTransferAll();
  void photoHideAll();
  void photoUnhideAll();
  void photoRestoreAll();
  void photoCancelTransfers();

  // Barcodes.
  void barcodeActivate();
  void barcodeView();
  void barcodeHide();
  void barcodeUnhide();
  void barcodeHideAll();
  void barcodeUnhideAll();

 public:
  // The questions a test scripted, else the real dialogs.
  ActionsPrompts& prompts() const;

 private:
  grid_t& grid() const;
  // The widget that sent the signal being handled, as the parent of a dialog.
  QWidget* senderWidget() const;
  void setProperty(camerapropertytype_t type, const QString& value);
  void stepProperty(camerapropertytype_t type, s32 step);
  // Selects the camera's node when there is a camera.
  void followCamera(gridcamera_t* camera);
  void cleanNodes(const nodeselection_t& selection);
  void deletePhotos(const photoselection_t& selection);
  void showPhoto(gridphoto_t* photo);
  // Ties viewPhoto to the main window's Capture tab, once.
  void connectViewPhoto();

  barcodeselection_t m_barcodeSelection;
  cameraselection_t m_cameraSelection;
  nodeselection_t m_nodeSelection;
  photoselection_t m_photoSelection;
  s32 m_triggerInterval = 0;
  s32 m_latchIndex = 0;
  bool m_viewPhotoConnected = false;
  appcontext_t* m_context;
  std::unique_ptr<ActionsPrompts> m_prompts;
};

}  // namespace zu
