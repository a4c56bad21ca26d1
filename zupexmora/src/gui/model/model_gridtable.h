#pragma once
// What the four table models over the grid share: one row per record of one of
// the grid's lists, in creation order. Records are never removed while the grid
// lives, so a record's row is its index, rows never move and the row count only
// grows. Cells are read from the records whenever a view asks; the grid's
// listener callbacks become inserts and dataChanged on the cells that changed.
#include <QAbstractTableModel>
#include <limits>

#include "gui/gui_metatypes.h"

namespace zu {

class GridTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  ~GridTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  grid_t& grid() const { return *m_grid; }

 public Q_SLOTS:
  // Views re-read everything; rows and data stay as they are.
  void reset();

 protected:
  // `headers`: one text per column.
  GridTableModel(grid_t& grid, u64 (*list_size)(const grid_t&), const char* const* headers, int columns,
                 QObject* parent);
  // Fill the listener's slots first (userctx is the model).
  void listen();
  // Announces the rows the grid's list gained since the last call.
  void rowsArrived();
  void cellsChanged(u64 row, int first, int last);
  // The cell exists (valid, within the counts).
  bool inRange(const QModelIndex& index) const;
  // The header picture of a column: none unless a model has warnings.
  virtual QVariant headerDecoration(int section) const;

  grid_t* m_grid;
  int m_rowCount;
  gridlistener_t m_listener;

 private:
  u64 (*m_listSize)(const grid_t&);
  const char* const* m_headers;
  int m_columns;
};

// The cells every table aligns alike.
constexpr int GRIDMODEL_Alignment = Qt::AlignLeft | Qt::AlignVCenter;  // 129
// The sort key of an empty cell in a column of signed numbers: below them all.
constexpr qlonglong GRIDMODEL_BlankKey = std::numeric_limits<qlonglong>::min();

}  // namespace zu
