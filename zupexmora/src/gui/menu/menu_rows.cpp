/*
 * Creates menu entries from menuentry_t tables, finds the rows a selection stands for and switches
 * entries on and off. The list from menu_add_entries keeps the table's order, and menu_enable
 * relies on that order to pair entries with bits. Both row functions give column-0 indexes, one
 * for a row.
 */
#include "gui/menu/menu_rows.h"

#include <QAbstractItemView>
#include <QAction>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>

#include "gui/gui_actions.h"
#include "gui/model/model_icons.h"

namespace zu {

QList<QAction*> menu_add_entries(QMenu* menu, Actions* actions, const menuentry_t* entries, int count) {
  QList<QAction*> added;
  for (int i = 0; i < count; i++) {
    QAction* action = menu->addAction(modelicon_icon(int(entries[i].icon)), QString::fromLatin1(entries[i].text));
    QObject::connect(action, &QAction::triggered, actions, entries[i].slot);
    added.append(action);
  }
  return added;
}

void menu_button(QPushButton* button, Actions* actions, const menuentry_t* entries, int count) {
  // The button is made the parent so that it deletes the menu; setMenu does not take ownership.
  auto* menu = new QMenu(button);
  menu_add_entries(menu, actions, entries, count);
  button->setMenu(menu);
}

QModelIndexList menu_selected_rows(QObject* sender, const QItemSelection& selected) {
  // A selection change carries only what was newly selected, hence the question to the model.
  if (auto* model = qobject_cast<QItemSelectionModel*>(sender)) return model->selectedRows(0);
  QModelIndexList rows;
  for (const QModelIndex& index : selected.indexes()) {
    QModelIndex first = index.sibling(index.row(), 0);
    if (!rows.contains(first)) rows.append(first);
  }
  return rows;
}

QModelIndexList menu_view_rows(QAbstractItemView* view) {
  return view->selectionModel() ? view->selectionModel()->selectedRows(0) : QModelIndexList();
}

void menu_enable(const QList<QAction*>& entries, unsigned mask) {
  // With mask 5 (binary 101) entries 0 and 2 are enabled and the others disabled; the shift allows
  // for at most 32 entries.
  for (int i = 0; i < entries.size(); i++) entries[i]->setEnabled((mask >> i) & 1u);
}

}  // namespace zu
