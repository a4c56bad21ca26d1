/*
 * Sets up table views in one common way and lets the user choose which columns they show.
 * table_configure() gives the view its model and has to run before a TableColumns is built on it,
 * because the menu takes its entries from the model's columns. Toggling an entry hides or shows
 * the section and writes the header's bytes back to the caller's buffer, which must outlive the
 * object as it is held by reference.
 */
#include "gui/widget/widget_tablecolumns.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace zu {

QString table_selection_text(const char* noun, int count, int selected) {
  return QStringLiteral("%1 %2%3, %4 selected")
      .arg(count)
      .arg(QString::fromUtf8(noun))
      .arg(count == 1 ? QString() : QStringLiteral("s"))
      .arg(selected);
}

void table_configure(QTableView* table, QSortFilterProxyModel* filter, int sort_column) {
  filter->setDynamicSortFilter(true);
  filter->setSortCaseSensitivity(Qt::CaseSensitive);
  table->setModel(filter);
  table->setSortingEnabled(true);
  table->sortByColumn(sort_column, Qt::AscendingOrder);
  table->verticalHeader()->hide();
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setAlternatingRowColors(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

TableColumns::TableColumns(QTableView* table, buffer_t& state, QWidget* parent)
    : QObject(parent), m_table(table), m_state(state), m_menu(new QMenu(parent)) {
  QHeaderView* header = table->horizontalHeader();
  // An empty buffer means no layout was saved, and the header keeps its defaults.
  if (buffer_num_bytes(state) > 0)
    header->restoreState(QByteArray(static_cast<const char*>(state.data), int(buffer_num_bytes(state))));
  // Applied after restoreState() because the saved bytes carry these settings too and would
  // otherwise replace them.
  header->setSectionsMovable(true);
  header->setStretchLastSection(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  QAbstractItemModel* model = table->model();
  int columns = model ? model->columnCount() : 0;
  for (int column = 0; column < columns; column++) {
    QAction* action = m_menu->addAction(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    action->setCheckable(true);
    action->setData(column);
    // Ticked before the signal is connected, so building the menu neither changes a section nor
    // saves the header.
    action->setChecked(!header->isSectionHidden(column));
    connect(action, &QAction::toggled, this, &TableColumns::setColumnVisible);
  }
}

void TableColumns::saveHeaderState() {
  // A table built before the grid models has no columns: its state would wipe
  // the saved layout.
  if (m_table->horizontalHeader()->count() == 0) return;
  QByteArray bytes = m_table->horizontalHeader()->saveState();
  buffer_set_bytes(m_state, bytes.constData(), u64(bytes.size()));
}

void TableColumns::setColumnVisible(bool visible) {
  auto* action = qobject_cast<QAction*>(sender());
  // sender() is null when the slot is called directly, and the parent check admits only actions
  // that this menu created.
  if (!action || action->parent() != m_menu) return;
  m_table->horizontalHeader()->setSectionHidden(action->data().toInt(), !visible);
  // Saved at once, so a visibility change does not depend on a later saveHeaderState() call.
  saveHeaderState();
}

void TableColumns::updateLabel(QTableView* table, QLabel* label, const char* noun) {
  int count = table->model() ? table->model()->rowCount() : 0;
  // selectedRows(0) gives one index per selected row, where counting selected cells would count a
  // row once for each column.
  int selected = table->selectionModel() ? table->selectionModel()->selectedRows(0).size() : 0;
  label->setText(table_selection_text(noun, count, selected));
}

}  // namespace zu
