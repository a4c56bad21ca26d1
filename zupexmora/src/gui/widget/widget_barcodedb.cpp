/*
 * Builds a page around a table of barcodes and keeps its menus, buttons and selection label in
 * step with that table. The view reads a filter model held by the page, and an Actions object of
 * its own receives the selection through the barcode menu. Selection and row changes all end in
 * updateSelection, which rewrites the label. The column state is saved on destruction, or earlier
 * through saveHeaderState.
 */
#include "gui/widget/widget_barcodedb.h"

#include <QItemSelectionModel>

#include "gui/gui_actions.h"
#include "gui/menu/menu_barcode.h"
#include "gui/menu/menu_rows.h"
#include "gui/model/model_barcodegrid.h"
#include "gui/model/model_registry.h"
#include "gui/widget/widget_tablecolumns.h"
#include "ui_widget_barcodedb.h"
#include "zu/app/app_context.h"

namespace zu {

namespace {

const menuentry_t BARCODE_HIDE_ENTRIES[] = {{"Hide selected barcodes", MENUICON_None, &Actions::barcodeHide},
                                            {"Hide all barcodes", MENUICON_None, &Actions::barcodeHideAll},
                                            {"Unhide selected barcodes", MENUICON_None, &Actions::barcodeUnhide},
                                            {"Unhide all barcodes", MENUICON_None, &Actions::barcodeUnhideAll}};

}  // namespace

BarcodeDBWidget::BarcodeDBWidget(QWidget* parent) : QWidget(parent), m_ui(new Ui::BarcodeDBWidget) {
  m_ui->setupUi(this);
  m_barcodes.showHidden(false);
  QTableView* table = m_ui->table;
  table_configure(table, &m_barcodes, BARCODECOLUMN_Added);
  m_columns = new TableColumns(table, app_options().barcodedbState, this);

  m_actions = new Actions(this);
  m_menu = new BarcodeMenu(m_actions, this);
  m_ui->buttonBarcode->setMenu(m_menu);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // A view has a selection model only once it has a model, so table_configure must run before
  // these connections.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, m_menu,
          QOverload<const QItemSelection&, const QItemSelection&>::of(&BarcodeMenu::setBarcode));
  connect(table, &QTableView::customContextMenuRequested, m_menu, &BarcodeMenu::popupFromTable);

  menu_button(m_ui->buttonHide, m_actions, BARCODE_HIDE_ENTRIES);
  m_ui->buttonShowColumns->setMenu(m_columns->menu());

  connect(m_ui->checkShowHidden, &QCheckBox::toggled, &m_barcodes, &FilteredBarcodeModel::showHidden);
  connect(table, &QTableView::activated, m_actions, QOverload<const QModelIndex&>::of(&Actions::barcodeActivate));
  // Without a registered barcode grid the Refresh button stays unconnected and a click does
  // nothing.
  if (BarcodeGridModel* barcodes = gui_models().barcodes)
    connect(m_ui->buttonRefresh, &QToolButton::clicked, barcodes, &BarcodeGridModel::reset);
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &BarcodeDBWidget::updateSelection);
  connect(&m_barcodes, &QAbstractItemModel::rowsInserted, this, &BarcodeDBWidget::updateSelection);
  connect(&m_barcodes, &QAbstractItemModel::rowsRemoved, this, &BarcodeDBWidget::updateSelection);
  // Qt clears the selection on a model reset without emitting selectionChanged, so the label needs
  // this signal too.
  connect(&m_barcodes, &QAbstractItemModel::modelReset, this, &BarcodeDBWidget::updateSelection);
  // Matches the showHidden(false) given to the filter above; toggled fires here only if the form
  // started out checked.
  m_ui->checkShowHidden->setChecked(false);
  updateSelection();
}

BarcodeDBWidget::~BarcodeDBWidget() {
  // Must come before the table is deleted, since the column state belongs to that table.
  saveHeaderState();
  // The view goes before the filter it shows.
  delete m_ui->table;
  delete m_ui;
}

QTableView* BarcodeDBWidget::table() const { return m_ui->table; }

QMenu* BarcodeDBWidget::columnsMenu() const { return m_columns->menu(); }

void BarcodeDBWidget::saveHeaderState() { m_columns->saveHeaderState(); }

void BarcodeDBWidget::updateSelection() {
  TableColumns::updateLabel(m_ui->table, m_ui->labelSelection, "barcode");
}

}  // namespace zu
