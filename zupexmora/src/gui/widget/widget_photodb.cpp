/*
 * Sets up the photo table behind its filter and ties the buttons, the menus and the selection
 * label to it. Commands go from a button or menu to the page's own Actions, while the two
 * checkboxes act on the filter directly. After construction the page runs on signals alone, and
 * the column state is saved when it is destroyed.
 */
#include "gui/widget/widget_photodb.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "gui/gui_actions.h"
#include "gui/menu/menu_photo.h"
#include "gui/menu/menu_rows.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_tablecolumns.h"
#include "ui_widget_photodb.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

const menuentry_t DELETE_ENTRIES[] = {{"Delete selected photos", MENUICON_None, &Actions::photoDelete},
                                      {"Delete all photos", MENUICON_None, &Actions::photoDeleteAll}};
const menuentry_t PHOTO_HIDE_ENTRIES[] = {{"Hide selected photos", MENUICON_None, &Actions::photoHide},
                                          {"Hide all photos", MENUICON_None, &Actions::photoHideAll},
                                          {"Unhide selected photos", MENUICON_None, &Actions::photoUnhide},
                                          {"Unhide all photos", MENUICON_None, &Actions::photoUnhideAll}};
const menuentry_t DOWNLOAD_ENTRIES[] = {{"Download selected photos", MENUICON_None, &Actions::photoDownload},
                                        {"Download all photos", MENUICON_None, &Actions::photoDownloadAll}};
const menuentry_t RESTORE_ENTRIES[] = {
    {"Restore photos from previous sessions", MENUICON_None, &Actions::photoRestoreAll}};
const menuentry_t TRANSFER_ENTRIES[] = {{"Transfer selected photos", MENUICON_None, &Actions::photoTransfer},
                                        {"Transfer all photos", MENUICON_None, &Actions::photoTransferAll}};

}  // namespace

PhotoDBWidget::PhotoDBWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::PhotoDBWidget) {
  m_ui->setupUi(this);
  // These starting values have to match the checkboxes set at the end of the constructor. Photos
  // on the card have no checkbox connected here, so they stay shown.
  m_photos.showHidden(false);
  m_photos.showDeleted(true);
  m_photos.showOnCard(true);
  QTableView* table = m_ui->table;
  table_configure(table, &m_photos, PHOTOCOLUMN_Added);
  // A reference into the application's options, so the test for a first start and TableColumns
  // below work on the same buffer.
  buffer_t& state = app_options().photodbState;
  // First start: the name with its location duplicates two columns beside it.
  if (buffer_is_empty(state)) table->horizontalHeader()->setSectionHidden(PHOTOCOLUMN_NameAndLocation, true);
  m_columns = new TableColumns(table, state, this);

  m_actions = new Actions(this);
  m_menu = new PhotoMenu(m_actions, this);
  m_ui->buttonPhoto->setMenu(m_menu);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // Needs the selection model, which a view has only once table_configure has given it a model.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, m_menu,
          QOverload<const QItemSelection&, const QItemSelection&>::of(&PhotoMenu::setPhoto));
  connect(table, &QTableView::customContextMenuRequested, m_menu, &PhotoMenu::popupFromTable);

  menu_button(m_ui->buttonDelete, m_actions, DELETE_ENTRIES);
  menu_button(m_ui->buttonHide, m_actions, PHOTO_HIDE_ENTRIES);
  menu_button(m_ui->buttonDownload, m_actions, DOWNLOAD_ENTRIES);
  menu_button(m_ui->buttonRestore, m_actions, RESTORE_ENTRIES);
  menu_button(m_ui->buttonTransfer, m_actions, TRANSFER_ENTRIES);
  m_ui->buttonShowColumns->setMenu(m_columns->menu());

  connect(m_ui->checkShowHidden, &QCheckBox::toggled, &m_photos, &FilteredPhotoModel::showHidden);
  connect(m_ui->checkShowDeleted, &QCheckBox::toggled, &m_photos, &FilteredPhotoModel::showDeleted);
  // The view emits activated on Enter or on a click or double click, depending on the platform.
  connect(table, &QTableView::activated, m_actions, &Actions::photoActivate);
  if (PhotoGridModel* photos = gui_models().photos)
    connect(m_ui->buttonRefresh, &QToolButton::clicked, photos, &PhotoGridModel::reset);
  // Resetting a model clears the selection without selectionChanged, so the label listens to the
  // model's own signals as well.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PhotoDBWidget::updateSelection);
  connect(&m_photos, &QAbstractItemModel::rowsInserted, this, &PhotoDBWidget::updateSelection);
  connect(&m_photos, &QAbstractItemModel::rowsRemoved, this, &PhotoDBWidget::updateSelection);
  connect(&m_photos, &QAbstractItemModel::modelReset, this, &PhotoDBWidget::updateSelection);
  connect(m_ui->buttonBrowse, &QPushButton::clicked, m_actions, &Actions::photoBrowse);

  // toggled fires only if the form started with another state, and then it repeats to the filter
  // the value it was given above.
  m_ui->checkShowHidden->setChecked(false);
  m_ui->checkShowDeleted->setChecked(true);
  // No signal has to arrive before the label is right.
  updateSelection();
}

// The header state is read while the table exists. The table is then deleted by hand, because the
// base class would delete it only after m_photos is gone.
PhotoDBWidget::~PhotoDBWidget() {
  saveHeaderState();
  // The view goes before the filter it shows.
  delete m_ui->table;
  delete m_ui;
}

QTableView* PhotoDBWidget::table() const { return m_ui->table; }

QMenu* PhotoDBWidget::columnsMenu() const { return m_columns->menu(); }

void PhotoDBWidget::saveHeaderState() { m_columns->saveHeaderState(); }

// The label's text is made in TableColumns, shared with the node page; only the noun differs.
void PhotoDBWidget::updateSelection() { TableColumns::updateLabel(m_ui->table, m_ui->labelSelection, "photo"); }

}  // namespace zu
