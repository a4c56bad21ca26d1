#pragma once
// What the grid context menus share: the rows a selection change stands for, the
// rows a view's context-menu request stands for, and enabling entries by bit mask.
#include <QList>
#include <QModelIndexList>

class QAbstractItemView;
class QAction;
class QItemSelection;
class QMenu;
class QObject;
class QPushButton;

namespace zu {

class Actions;

constexpr unsigned MENUICON_None = ~0u;

// One command entry: its text, icon registry id (or none) and the Actions slot
// it calls.
struct menuentry_t {
  const char* text;
  unsigned icon;
  void (Actions::*slot)();
};
// Adds the entries in order, each connected to its slot on `actions`.
QList<QAction*> menu_add_entries(QMenu* menu, Actions* actions, const menuentry_t* entries, int count);
template <int N>
QList<QAction*> menu_add_entries(QMenu* menu, Actions* actions, const menuentry_t (&entries)[N]) {
  return menu_add_entries(menu, actions, entries, N);
}

// From a selection model the whole current selection; from a direct call the
// column-0 rows of `selected`, each once, in the order they first appear.
QModelIndexList menu_selected_rows(QObject* sender, const QItemSelection& selected);
// The view's selected rows (column 0); empty when it has no selection model.
QModelIndexList menu_view_rows(QAbstractItemView* view);
// Entry i is enabled exactly when bit i of `mask` is set.
void menu_enable(const QList<QAction*>& entries, unsigned mask);
// Gives the button a menu of its own holding the entries.
void menu_button(QPushButton* button, Actions* actions, const menuentry_t* entries, int count);
template <int N>
void menu_button(QPushButton* button, Actions* actions, const menuentry_t (&entries)[N]) {
  menu_button(button, actions, entries, N);
}

}  // namespace zu
