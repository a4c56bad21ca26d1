#pragma once
// One row per camera of the grid, thirty columns; names, groups, node names,
// trigger indices and writeable properties are edited in place and passed on as
// grid actions.
#include "gui/model/model_gridtable.h"

namespace zu {

enum cameracolumn_t : int {
  CAMERACOLUMN_Status = 0,
  CAMERACOLUMN_Name,
  CAMERACOLUMN_Group,
  CAMERACOLUMN_Node,
  CAMERACOLUMN_Make,
  CAMERACOLUMN_Model,
  CAMERACOLUMN_Serial,
  CAMERACOLUMN_Power,
  CAMERACOLUMN_USBRate,
  CAMERACOLUMN_Batch,
  CAMERACOLUMN_Liveview,
  CAMERACOLUMN_Aperture,  // the fourteen property columns follow
  CAMERACOLUMN_PixelShift = CAMERACOLUMN_Aperture + 13,
  CAMERACOLUMN_PowerZoom,
  CAMERACOLUMN_Cards,
  CAMERACOLUMN_Clock,
  CAMERACOLUMN_TriggerIndex,
  CAMERACOLUMN_Orientation,
  CAMERACOLUMN_Count,
};

// The property a column shows; CAMERAPROPERTYTYPE_Unknown outside 11 to 24.
camerapropertytype_t cameracolumn_property(int column);

// The trigger indexes a camera can be given, wherever they are typed.
constexpr int CAMERATRIGGERINDEX_Min = -1;
constexpr int CAMERATRIGGERINDEX_Max = 99;

// The cells an update with these flags can change, as column spans; gives how
// many spans (0 to 2) it wrote.
struct columnspan_t {
  int first;
  int last;
};
int cameraupdate_columns(u32 flags, columnspan_t out[2]);

// A cell's display text (a number for some columns), read from the record.
QVariant cameragrid_cell(gridcamera_t* camera, int column);
// The cell's value as the table sorts it (GUIROLE_Sort).
QVariant cameragrid_sortkey(gridcamera_t* camera, int column);
// The status column's picture.
int camerastatus_icon(camerastatus_t status);

class CameraGridModel : public GridTableModel {
  Q_OBJECT

 public:
  explicit CameraGridModel(QObject* parent = nullptr);  // over the application's grid
  explicit CameraGridModel(grid_t& grid, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 public Q_SLOTS:
  void cameraAdded(zu::gridcamera_t* camera);
  void cameraUpdated(zu::gridcamera_t* camera, uint32_t flags);
  void warningsUpdated();

 protected:
  QVariant headerDecoration(int section) const override;

 private:
  gridcamera_t* record(const QModelIndex& index) const;
};

}  // namespace zu
