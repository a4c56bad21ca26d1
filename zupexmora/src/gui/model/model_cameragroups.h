#pragma once
// The distinct non-empty camera group names, in the order of the first camera
// (in creation order) that carries each; for the group combo boxes.
#include <QStringListModel>

#include "zu/grid/grid.h"

namespace zu {

// The group list the grid's cameras give.
QStringList gridcamera_groups(grid_t& grid);

class CameraGroupsModel : public QStringListModel {
  Q_OBJECT

 public:
  explicit CameraGroupsModel(QObject* parent = nullptr);  // over the application's grid
  explicit CameraGroupsModel(grid_t& grid, QObject* parent = nullptr);
  ~CameraGroupsModel() override;

 public Q_SLOTS:
  // Rows whose name changed are rewritten, and rows are added or taken at the
  // end, so views keep their selection where the list did not change.
  void cameraGroupsUpdated();

 private:
  grid_t* m_grid;
  gridlistener_t m_listener;
};

}  // namespace zu
