#pragma once
// One row per camera preset in the store's order: the name and the thirteen
// property texts. Follows the store through its listener, so every view sees
// presets being added, changed and removed.
#include <QAbstractTableModel>

#include "gui/gui_metatypes.h"

namespace zu {

enum presetcolumn_t : int {
  PRESETCOLUMN_Name = 0,
  PRESETCOLUMN_Aperture,
  PRESETCOLUMN_ShutterSpeed,
  PRESETCOLUMN_ISO,
  PRESETCOLUMN_Exposure,
  PRESETCOLUMN_Quality,
  PRESETCOLUMN_MeteringMode,
  PRESETCOLUMN_WhiteBalance,
  PRESETCOLUMN_ColourTemperature,
  PRESETCOLUMN_FocusMode,
  PRESETCOLUMN_DriveMode,
  PRESETCOLUMN_Storage,
  PRESETCOLUMN_MirrorLockup,
  PRESETCOLUMN_PixelShiftMode,
  PRESETCOLUMN_Count,
};

// The application's presets store.
camerapresets_t& gui_presets();

class CameraPresetsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CameraPresetsModel(QObject* parent = nullptr);  // over the application's store
  explicit CameraPresetsModel(camerapresets_t& store, QObject* parent = nullptr);
  ~CameraPresetsModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 public Q_SLOTS:
  void presetAdded(camerapreset_t* preset);
  void presetUpdated(camerapreset_t* preset);
  void presetRemoved(camerapreset_t* preset);

 private:
  // The store dropped the preset whose removal presetRemoved began.
  void presetDropped();

  camerapresets_t* m_store;
  int m_rowCount;
  bool m_removing = false;
  camerapresetslistener_t m_listener;
};

}  // namespace zu
