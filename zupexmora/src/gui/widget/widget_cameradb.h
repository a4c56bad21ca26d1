#pragma once
// The Cameras page: every camera of the grid in a sortable, filterable table with
// its properties edited in place, and a tool row for clocks, formatting and
// detection. Its own Actions follows the table's selection, so commands started
// here act on the selected rows and never change the application's camera.
#include <QWidget>

#include "gui/model/model_filteredcamera.h"
#include "gui/model/model_filterednode.h"

class QMenu;
class QTableView;

namespace Ui {
class CameraDBWidget;
}

namespace zu {

class Actions;
class CameraDBDelegate;
class CameraMenu;
class TableColumns;

class CameraDBWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CameraDBWidget(QWidget* parent = nullptr);
  ~CameraDBWidget() override;

  void saveHeaderState();
  QTableView* table() const;
  Actions* actions() const { return m_actions; }
  CameraMenu* menu() const { return m_menu; }
  FilteredCameraModel& cameraFilter() { return m_cameras; }
  QMenu* columnsMenu() const;

 public Q_SLOTS:
  void updateSelection();

 private:
  // The node combo follows the chosen node by its key: a reset of the node list
  // (Refresh) would put it on the first node while the filter stays on.
  void chooseNode(int row);
  void followNode();

  Ui::CameraDBWidget* m_ui;
  FilteredCameraModel m_cameras;
  FilteredNodeModel m_nodes;
  Actions* m_actions = nullptr;
  CameraMenu* m_menu = nullptr;
  TableColumns* m_columns = nullptr;
  QString m_nodeKey;  // the node chosen in the combo; empty before any
};

}  // namespace zu
