/*
 * Hides absent and private nodes by two independent switches over the node model, and sorts by
 * that model's sort keys. Private nodes stay out until showPrivate turns them on.
 */
#include "gui/model/model_filterednode.h"

#include "gui/gui_metatypes.h"
#include "gui/model/model_nodegrid.h"
#include "gui/model/model_registry.h"

namespace zu {

FilteredNodeModel::FilteredNodeModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(GUIROLE_Sort);
  if (gui_models().nodes) setSourceModel(gui_models().nodes);
}

void FilteredNodeModel::showAbsent(bool show) {
  m_showAbsent = show;
  invalidateFilter();
}

void FilteredNodeModel::showPrivate(bool show) {
  m_showPrivate = show;
  invalidateFilter();
}

bool FilteredNodeModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  gridnode_t* n = gui_record<gridnode_t>(sourceModel()->index(sourceRow, 0, sourceParent));
  if (!zu_ASSERT_TEXT(n != nullptr, "node != nullptr")) return true;
  // Removed is tested on its own because gridnode_is_absent is false for a removed node.
  if (!m_showAbsent && (gridnode_is_absent(n) || n->status == GRIDNODESTATUS_Removed)) return false;
  if (!m_showPrivate && n->is_private) return false;
  return true;
}

}  // namespace zu
