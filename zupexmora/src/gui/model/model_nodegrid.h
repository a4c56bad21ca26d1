#pragma once
// One row per node of the grid, sixteen columns; the name is edited in place.
#include "gui/model/model_gridtable.h"

namespace zu {

enum nodecolumn_t : int {
  NODECOLUMN_Status = 0,
  NODECOLUMN_Name,
  NODECOLUMN_Address,
  NODECOLUMN_Mode,
  NODECOLUMN_Cameras,
  NODECOLUMN_Connected,
  NODECOLUMN_Photos,
  NODECOLUMN_TXRate,
  NODECOLUMN_Bandwidth,
  NODECOLUMN_Latency,
  NODECOLUMN_DiskSpace,
  NODECOLUMN_MemoryUsage,
  NODECOLUMN_Version,
  NODECOLUMN_Platform,
  NODECOLUMN_Clock,
  NODECOLUMN_UpTime,
  NODECOLUMN_Count,
};

// A network node that was never linked: known from discovery or the camera
// database only, not added by hand, not removed.
bool gridnode_is_absent(const gridnode_t* node);
// The status column's picture.
int nodestatus_icon(const gridnode_t* node);

class NodeGridModel : public GridTableModel {
  Q_OBJECT

 public:
  explicit NodeGridModel(QObject* parent = nullptr);  // over the application's grid
  explicit NodeGridModel(grid_t& grid, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 public Q_SLOTS:
  void nodeAdded(zu::gridnode_t* node);
  void nodeUpdated(zu::gridnode_t* node);
  void nodeStatsUpdated(zu::gridnode_t* node);
  void warningsUpdated();

 protected:
  QVariant headerDecoration(int section) const override;

 private:
  gridnode_t* record(const QModelIndex& index) const;
};

}  // namespace zu
