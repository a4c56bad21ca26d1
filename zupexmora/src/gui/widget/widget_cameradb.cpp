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
#include <type_traits>

#include "gui/gui_actions.h"
#include "gui/menu/menu_camera.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_cameragroups.h"
#include "gui/model/model_icons.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_cameradbdelegate.h"
#include "gui/widget/widget_tablecolumns.h"
#include "zu/app/app_context.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_options.h"

namespace zu {

namespace {

template <typename T>
T* named(T* widget, const char* name, const QString& text = QString()) {
  widget->setObjectName(QString::fromLatin1(name));
  if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
    if (!text.isEmpty()) widget->setText(text);
  return widget;
}

QPushButton* button_with_menu(QPushButton* button, QMenu* menu) {
  button->setMenu(menu);
  return button;
}

}  // namespace

void CameraDBWidget::buildForm() {
  setObjectName(QStringLiteral("CameraDBWidget"));
  setWindowTitle(QStringLiteral("Form"));
  resize(755, 429);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  auto* tools = new QHBoxLayout;
  tools->setObjectName(QStringLiteral("horizontalLayout_2"));
  tools->addWidget(m_buttonCamera = named(new QPushButton(this), "buttonCamera", QStringLiteral("Selected Camera")));
  tools->addWidget(m_buttonFormat = named(new QPushButton(this), "buttonFormat", QStringLiteral("Format")));
  tools->addWidget(m_buttonClocks = named(new QPushButton(this), "buttonClocks", QStringLiteral("Clocks")));
  tools->addWidget(m_buttonDetect = named(new QPushButton(this), "buttonDetect", QStringLiteral("Detect")));
  tools->addStretch();
  layout->addLayout(tools);
  auto* filters = new QHBoxLayout;
  filters->setObjectName(QStringLiteral("horizontalLayout"));
  filters->addWidget(m_labelSelection =
                         named(new QLabel(this), "labelSelection", QStringLiteral("No cameras selected")));
  filters->addStretch();
  filters->addWidget(m_checkFilterByGroup =
                         named(new QCheckBox(this), "checkFilterByGroup", QStringLiteral("Filter by group:")));
  filters->addWidget(m_comboCameraGroup = named(new QComboBox(this), "comboCameraGroup"));
  filters->addWidget(m_checkFilterByNode =
                         named(new QCheckBox(this), "checkFilterByNode", QStringLiteral("Filter by node:")));
  filters->addWidget(m_comboNode = named(new QComboBox(this), "comboNode"));
  filters->addWidget(m_checkShowAbsent = named(new QCheckBox(this), "checkShowAbsent", QStringLiteral("Show absent")));
  filters->addWidget(m_buttonRefresh = named(new QToolButton(this), "buttonRefresh"));
  m_buttonRefresh->setToolTip(QStringLiteral("Refresh information in table"));
  filters->addWidget(m_buttonShowColumns =
                         named(new QPushButton(this), "buttonShowColumns", QStringLiteral("Show Columns")));
  m_buttonShowColumns->setToolTip(QStringLiteral("Show or hide specific table columns"));
  layout->addLayout(filters);
  layout->addWidget(m_table = named(new QTableView(this), "table"));
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

CameraDBWidget::CameraDBWidget(QWidget* parent) : QWidget(parent) {
  buildForm();
  m_cameras.showLost(true);
  m_cameras.showAbsent(false);
  m_cameras.filterGroup(false);
  m_cameras.filterNode(false);
  m_cameras.setGroup(QString());
  m_cameras.setDynamicSortFilter(true);
  m_cameras.setSortCaseSensitivity(Qt::CaseSensitive);

  m_table->setModel(&m_cameras);
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(CAMERACOLUMN_Serial, Qt::AscendingOrder);
  m_table->verticalHeader()->hide();
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_table->setAlternatingRowColors(true);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
  m_table->setItemDelegate(new CameraDBDelegate(this));
  m_columns = new TableColumns(m_table, app_options().cameradbState, this);

  m_actions = new Actions(this);
  auto* clocks = new QMenu(this);
  QAction* check = clocks->addAction(modelicon(APPICON_ClockArrow).value<QIcon>(), QStringLiteral("Check camera clocks"));
  QAction* sync =
      clocks->addAction(modelicon(APPICON_ClockPencil).value<QIcon>(), QStringLiteral("Synchronise to local time"));
  button_with_menu(m_buttonClocks, clocks);
  connect(check, &QAction::triggered, m_actions, &Actions::checkClocks);
  connect(sync, &QAction::triggered, m_actions, &Actions::syncClocks);

  m_menu = new CameraMenu(m_actions, this);
  m_buttonCamera->setMenu(m_menu);
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, m_menu,
          QOverload<const QItemSelection&, const QItemSelection&>::of(&CameraMenu::setCamera));
  connect(m_table, &QTableView::customContextMenuRequested, m_menu, &CameraMenu::popupFromTable);

  auto* format = new QMenu(this);
  QAction* formatSelected = format->addAction(QStringLiteral("Format selected cameras"));
  QAction* formatAll = format->addAction(QStringLiteral("Format all cameras"));
  button_with_menu(m_buttonFormat, format);
  connect(formatSelected, &QAction::triggered, m_actions, &Actions::cameraFormat);
  connect(formatAll, &QAction::triggered, m_actions, &Actions::cameraFormatAll);
  button_with_menu(m_buttonShowColumns, m_columns->menu());

  connect(m_checkFilterByGroup, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::filterGroup);
  connect(m_checkFilterByNode, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::filterNode);
  connect(m_comboCameraGroup, &QComboBox::currentTextChanged, &m_cameras, &FilteredCameraModel::setGroup);
  connect(m_comboNode, &QComboBox::currentTextChanged, &m_cameras, &FilteredCameraModel::setNode);
  connect(m_checkShowAbsent, &QCheckBox::toggled, &m_cameras, &FilteredCameraModel::showAbsent);
  if (CameraGridModel* grid = gui_models().cameras)
    connect(m_buttonRefresh, &QToolButton::clicked, grid, &CameraGridModel::reset);
  connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CameraDBWidget::updateSelection);
  connect(&m_cameras, &QAbstractItemModel::rowsInserted, this, &CameraDBWidget::updateSelection);
  connect(&m_cameras, &QAbstractItemModel::rowsRemoved, this, &CameraDBWidget::updateSelection);
  connect(&m_cameras, &QAbstractItemModel::modelReset, this, &CameraDBWidget::updateSelection);
  connect(m_buttonDetect, &QPushButton::clicked, m_actions, &Actions::detectCameras);

  m_checkShowAbsent->setChecked(false);
  m_checkFilterByGroup->setChecked(false);
  m_checkFilterByNode->setChecked(false);
  if (gui_models().groups) m_comboCameraGroup->setModel(gui_models().groups);
  m_nodes.showAbsent(false);
  m_nodes.showPrivate(false);
  m_nodes.setDynamicSortFilter(true);
  m_nodes.setSortCaseSensitivity(Qt::CaseSensitive);
  m_comboNode->setModel(&m_nodes);
  m_comboNode->setModelColumn(1);
  updateSelection();
}

CameraDBWidget::~CameraDBWidget() {
  saveHeaderState();
  // The views go before the filters they show.
  delete m_table;
  delete m_comboNode;
  delete m_comboCameraGroup;
}

QMenu* CameraDBWidget::columnsMenu() const { return m_columns->menu(); }

void CameraDBWidget::saveHeaderState() { m_columns->saveHeaderState(); }

void CameraDBWidget::updateSelection() { TableColumns::updateLabel(m_table, m_labelSelection, "camera"); }

}  // namespace zu
