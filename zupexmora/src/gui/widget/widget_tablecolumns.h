#pragma once
// What the four grid tables share: the "Show Columns" menu, the header state kept
// as raw QHeaderView bytes in an option, and the "N things, M selected" label.
#include <QMenu>
#include <QObject>

#include "zu/core/core_buffer.h"

class QTableView;
class QLabel;
class QSortFilterProxyModel;

namespace zu {

// "%d camera%s, %d selected": no plural ending when count is exactly 1.
QString table_selection_text(const char* noun, int count, int selected);

// The grid tables' common view: the filter as model, sorting case-sensitively and
// live on `sort_column` ascending, whole rows in extended selection, per-pixel
// scrolling, alternating rows, no row numbers.
void table_configure(QTableView* table, QSortFilterProxyModel* filter, int sort_column);

class TableColumns : public QObject {
  Q_OBJECT

 public:
  // Restores the header from `state` when it holds bytes, then makes the sections
  // movable, the last one stretching, and builds the menu: one checkable entry per
  // column (its header text, the column number as data), ticked when shown.
  TableColumns(QTableView* table, buffer_t& state, QWidget* parent);

  QMenu* menu() { return m_menu; }
  // Copies the header's bytes into the option.
  void saveHeaderState();
  // Refreshes `label` from the table's row count and selected rows.
  static void updateLabel(QTableView* table, QLabel* label, const char* noun);

 public Q_SLOTS:
  // Invoked by a column entry's toggled signal; acts only for those entries.
  void setColumnVisible(bool visible);

 private:
  QTableView* m_table;
  buffer_t& m_state;
  QMenu* m_menu;
};

}  // namespace zu
