#pragma once
// The Cameras page: every camera of the grid in a sortable, filterable table with
// its properties edited in place, and a tool row for clocks, formatting and
// detection. Its own Actions follows the table's selection, so commands started
// here act on the selected rows and never change the application's camera.
#include <QWidget>

#include "gui/model/model_filteredcamera.h"
#include "gui/model/model_filterednode.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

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
  QTableView* table() const { return m_table; }
  Actions* actions() const { return m_actions; }
  CameraMenu* menu() const { return m_menu; }
  FilteredCameraModel& cameraFilter() { return m_cameras; }
  QMenu* columnsMenu() const;

 public Q_SLOTS:
  void updateSelection();

 private:
  void buildForm();

  FilteredCameraModel m_cameras;
  FilteredNodeModel m_nodes;
  QPushButton* m_buttonCamera = nullptr;
  QPushButton* m_buttonFormat = nullptr;
  QPushButton* m_buttonClocks = nullptr;
  QPushButton* m_buttonDetect = nullptr;
  QLabel* m_labelSelection = nullptr;
  QCheckBox* m_checkFilterByGroup = nullptr;
  QComboBox* m_comboCameraGroup = nullptr;
  QCheckBox* m_checkFilterByNode = nullptr;
  QComboBox* m_comboNode = nullptr;
  QCheckBox* m_checkShowAbsent = nullptr;
  QToolButton* m_buttonRefresh = nullptr;
  QPushButton* m_buttonShowColumns = nullptr;
  QTableView* m_table = nullptr;
  Actions* m_actions = nullptr;
  CameraMenu* m_menu = nullptr;
  TableColumns* m_columns = nullptr;
};

}  // namespace zu
