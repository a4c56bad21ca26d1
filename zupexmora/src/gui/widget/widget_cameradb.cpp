/*
 * Builds the camera table page and binds its controls to the two filter models the widget holds.
 * The constructor sets up the filter and table first, then the commands object with its menus,
 * then the signals, and last the node combo. After that the check boxes and combos drive the
 * camera filter directly, while the table's selection feeds the camera menu and the selection
 * label. The node choice also takes a second path: chooseNode remembers a key, and followNode
 * looks that key up again when the node list changes.
 */
#include "gui/widget/widget_cameradb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/gui_actions.h"
#include "gui/menu/menu_camera.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_registry.h"
#include "gui/model/model_text.h"
#include "gui/widget/widget_cameradbdelegate.h"
#include "gui/widget/widget_tablecolumns.h"
#include "ui_widget_cameradb.h"
#include "zu/app/app_context.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_options.h"

namespace zu {

CameraDBWidget::CameraDBWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::CameraDBWidget) {
  m_ui->setupUi(this);
  QTableView* table = m_ui->table;
  // These calls set the filter's starting state by hand. The check boxes below cannot do it:
  // setChecked(false) on a box that is already clear emits no toggled signal, so the filter would
  // hear nothing.
  m_cameras.showLost(true);
  m_cameras.showAbsent(false);
  m_cameras.filterGroup(false);
  m_cameras.filterNode(false);
  m_cameras.setGroup(QString());
  table_configure(table, &m_cameras, CAMERACOLUMN_Serial);
  // All triggers include a change of the current cell, so moving to an editable cell is enough to
  // open its editor.
  table->setEditTriggers(QAbstractItemView::AllEditTriggers);
  table->setItemDelegate(new CameraDBDelegate(this));
  m_columns = new TableColumns(table, app_options().cameradbState, this);

  m_actions = new Actions(this);
  auto* clocks = new QMenu(this);
  QAction* check = clocks->addAction(modelicon_icon(APPICON_ClockArrow), QStringLiteral("Check camera clocks"));
  QAction* sync =
      clocks->addAction(modelicon_icon(APPICON_ClockPencil), QStringLiteral("Synchronise to local time"));
  m_ui->buttonClocks->setMenu(clocks);
  connect(check, &QAction::triggered, m_actions, &Actions::checkClocks);
  connect(sync, &QAction::triggered, m_actions, &Actions::syncClocks);

  m_menu = new CameraMenu(m_actions, this);
  m_ui->buttonCamera->setMenu(m_menu);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // The selection model belongs to the model now set on the table. Setting another model later
  // would make Qt create a new selection model, and this connection and the label's would stay
  // behind on the old one.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, m_menu,
          QOverload<const QItemSelection&, const QItemSelection&>::of(&CameraMenu::setCamera));
  connect(table, &QTableView::customContextMenuRequested, m_menu, &CameraMenu::popupFromTable);

  auto* format = new QMenu(this);
  QAction* formatSelected = format->addAction(QStringLiteral("Format selected cameras"));
  QAction* formatAll = format->addAction(QStringLiteral("Format all cameras"));
  m_ui->buttonFormat->setMenu(format);
  connect(formatSelected, &QAction::triggered, m_actions, &Actions::cameraFormat);
  connect(formatAll, &QAction::triggered, m_actions, &Actions::cameraFormatAll);
  m_ui->buttonShowColumns->setMenu(m_columns->menu());

  connect(m_ui->checkFilterByGroup, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::filterGroup);
  connect(m_ui->checkFilterByNode, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::filterNode);
  connect(m_ui->comboCameraGroup, &QComboBox::currentTextChanged, &m_cameras, &FilteredCameraModel::setGroup);
  connect(m_ui->comboNode, &QComboBox::currentTextChanged, &m_cameras, &FilteredCameraModel::setNode);
  connect(m_ui->checkShowAbsent, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::showAbsent);
  if (CameraGridModel* grid = gui_models().cameras)
    connect(m_ui->buttonRefresh, &QToolButton::clicked, grid, &CameraGridModel::reset);
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CameraDBWidget::updateSelection);
  // Rows can come and go through the filters without a selection change, and a model reset clears
  // the selection without emitting selectionChanged, so the label listens to the model as well.
  connect(&m_cameras, &QAbstractItemModel::rowsInserted, this, &CameraDBWidget::updateSelection);
  connect(&m_cameras, &QAbstractItemModel::rowsRemoved, this, &CameraDBWidget::updateSelection);
  connect(&m_cameras, &QAbstractItemModel::modelReset, this, &CameraDBWidget::updateSelection);
  connect(m_ui->buttonDetect, &QPushButton::clicked, m_actions, &Actions::detectCameras);

  m_ui->checkShowAbsent->setChecked(false);
  m_ui->checkFilterByGroup->setChecked(false);
  m_ui->checkFilterByNode->setChecked(false);
  // Set after the combo's signal is connected, so the first group it lands on reaches setGroup.
  if (gui_models().groups) m_ui->comboCameraGroup->setModel(gui_models().groups);
  m_nodes.showAbsent(false);
  m_nodes.showPrivate(false);
  m_nodes.setDynamicSortFilter(true);
  m_nodes.setSortCaseSensitivity(Qt::CaseSensitive);
  m_ui->comboNode->setModel(&m_nodes);
  // The combo shows column 1, so that column's text is what setNode receives; the key lookups use
  // column 0 to reach the row's record.
  m_ui->comboNode->setModelColumn(1);
  // After the combo's own handling of the same changes, which moves its choice.
  connect(m_ui->comboNode, QOverload<int>::of(&QComboBox::activated), this, &CameraDBWidget::chooseNode);
  // Qt runs direct connections in the order they were made, and the combo made its own in setModel
  // above. Connected before that, followNode would choose an index that the combo then moves
  // again.
  connect(&m_nodes, &QAbstractItemModel::modelReset, this, &CameraDBWidget::followNode);
  connect(&m_nodes, &QAbstractItemModel::rowsInserted, this, &CameraDBWidget::followNode);
  connect(&m_nodes, &QAbstractItemModel::rowsRemoved, this, &CameraDBWidget::followNode);
  updateSelection();
}

namespace {

// A row without a node record gives an empty key, the same value that means no choice in
// m_nodeKey.
QString node_key(const QModelIndex& index) {
  const gridnode_t* node = gui_record<gridnode_t>(index);
  return node ? qtext(node->key) : QString();
}

}  // namespace

// Runs on activated, which Qt emits for a user's pick and not for setCurrentIndex, so the index
// moves made by followNode do not come through here.
void CameraDBWidget::chooseNode(int row) {
  m_nodeKey = node_key(m_nodes.index(row, 0));
  m_ui->comboNode->setPlaceholderText(QString());
}

// Example: the chosen key sat in row 1 and a reset leaves it in row 3 with the combo on row 0; the
// loop stops at found = 3 and the combo moves there. If the key is gone, found stays -1 and the
// combo shows the placeholder. The key is kept, so the node is chosen again once it returns.
void CameraDBWidget::followNode() {
  QComboBox* combo = m_ui->comboNode;
  if (m_nodeKey.isEmpty()) {
    // Nothing chosen yet: the node the combo shows is the one filtered by.
    if (combo->currentIndex() >= 0) m_nodeKey = node_key(m_nodes.index(combo->currentIndex(), 0));
    return;
  }
  int found = -1;
  for (int row = 0; row < m_nodes.rowCount() && found < 0; row++)
    if (node_key(m_nodes.index(row, 0)) == m_nodeKey) found = row;
  combo->setPlaceholderText(found < 0 ? QStringLiteral("Node not found") : QString());
  if (combo->currentIndex() != found) combo->setCurrentIndex(found);
}

// The header state is read from the table, so it is saved before the table goes. The views are
// deleted by hand because m_cameras and m_nodes die right after this body, earlier than the child
// widgets that the QWidget destructor would delete.
CameraDBWidget::~CameraDBWidget() {
  saveHeaderState();
  // The views go before the filters they show.
  delete m_ui->table;
  delete m_ui->comboNode;
  delete m_ui->comboCameraGroup;
  delete m_ui;
}

QMenu* CameraDBWidget::columnsMenu() const { return m_columns->menu(); }

void CameraDBWidget::saveHeaderState() { m_columns->saveHeaderState(); }

QTableView* CameraDBWidget::table() const { return m_ui->table; }

void CameraDBWidget::updateSelection() { TableColumns::updateLabel(m_ui->table, m_ui->labelSelection, "camera"); }

}  // namespace zu
