/*
 * Keeps Qt's row count in step with a grid list that only grows. A derived model passes its list's
 * size function and headers to the constructor, fills the listener's slots and calls listen();
 * from then on its callbacks end in rowsArrived or cellsChanged, which turn them into Qt signals.
 */
#include "gui/model/model_gridtable.h"

namespace zu {

// The row count comes from the parameter because m_listSize is declared after m_rowCount and is
// not set yet.
GridTableModel::GridTableModel(grid_t& grid, u64 (*list_size)(const grid_t&), const char* const* headers,
                               int columns, QObject* parent)
    : QAbstractTableModel(parent),
      m_grid(&grid),
      m_rowCount(int(list_size(grid))),
      m_listSize(list_size),
      m_headers(headers),
      m_columns(columns) {
  gui_register_metatypes();
  gridlistener_init(m_listener);
  m_listener.userctx = this;
}

GridTableModel::~GridTableModel() { grid_remove_listener(*m_grid, &m_listener); }

void GridTableModel::listen() { grid_add_listener(*m_grid, &m_listener); }

int GridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int GridTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromUtf8(m_headers[section]);
  if (role == Qt::TextAlignmentRole) return GRIDMODEL_Alignment;
  if (role == Qt::DecorationRole) {
    QVariant icon = headerDecoration(section);
    if (icon.isValid()) return icon;
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant GridTableModel::headerDecoration(int) const { return QVariant(); }

void GridTableModel::reset() {
  beginResetModel();
  endResetModel();
}

// The count moves between begin and end, as Qt requires. With 5 rows announced and 8 records
// listed, rows 5 to 7 are inserted; a call that finds no growth does nothing.
void GridTableModel::rowsArrived() {
  const int n = int(m_listSize(*m_grid));
  if (n <= m_rowCount) return;
  beginInsertRows(QModelIndex(), m_rowCount, n - 1);
  m_rowCount = n;
  endInsertRows();
}

// A record whose row is not announced yet is skipped; views read its cells once rowsArrived
// inserts it.
void GridTableModel::cellsChanged(u64 row, int first, int last) {
  if (row >= u64(m_rowCount)) return;
  Q_EMIT dataChanged(index(int(row), first), index(int(row), last));
}

bool GridTableModel::inRange(const QModelIndex& index) const {
  return index.isValid() && !index.parent().isValid() && index.row() >= 0 && index.row() < m_rowCount &&
         index.column() >= 0 && index.column() < m_columns;
}

}  // namespace zu
