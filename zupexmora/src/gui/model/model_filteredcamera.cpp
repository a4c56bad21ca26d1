/*
 * Decides which cameras a list passes on by running each source row through four switchable tests:
 * lost, absent, group and node. The slots store a switch or a name and then invalidate the filter,
 * so a name set while its switch is off waits until the switch goes on. Rows sort by the source
 * model's sort role.
 */
#include "gui/model/model_filteredcamera.h"

#include "gui/gui_metatypes.h"
#include "gui/model/model_cameragrid.h"
#include "gui/model/model_registry.h"
#include "zu/app/app_qt.h"

namespace zu {

FilteredCameraModel::FilteredCameraModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(GUIROLE_Sort);
  // The two names are owned here from this point until the destructor frees them.
  string_init(m_group);
  string_init(m_node);
  if (gui_models().cameras) setSourceModel(gui_models().cameras);
}

FilteredCameraModel::~FilteredCameraModel() {
  string_free(m_group);
  string_free(m_node);
}

void FilteredCameraModel::showLost(bool show) {
  m_showLost = show;
  invalidateFilter();
}

void FilteredCameraModel::showAbsent(bool show) {
  m_showAbsent = show;
  invalidateFilter();
}

void FilteredCameraModel::filterGroup(bool filter) {
  m_filterGroup = filter;
  invalidateFilter();
}

void FilteredCameraModel::filterNode(bool filter) {
  m_filterNode = filter;
  invalidateFilter();
}

void FilteredCameraModel::setGroup(const QString& group) {
  string_from_qstring(m_group, group);
  invalidateFilter();
}

void FilteredCameraModel::setNode(const QString& node) {
  string_from_qstring(m_node, node);
  invalidateFilter();
}

bool FilteredCameraModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  gridcamera_t* c = gui_record<gridcamera_t>(sourceModel()->index(sourceRow, 0, sourceParent));
  if (!zu_ASSERT_TEXT(c != nullptr, "camera != nullptr")) return true;
  if (!m_showLost && c->camera.status == CAMERASTATUS_Lost) return false;
  if (!m_showAbsent && c->camera.status == CAMERASTATUS_Absent) return false;
  // An empty m_group is compared like a name, so it keeps the ungrouped cameras; the node test
  // below treats an empty name as no match.
  if (m_filterGroup && !string_eq(camerametadatarecord_get(c->camera.metadata).group, m_group)) return false;
  // No node chosen (the chosen one is gone): no camera is on it.
  if (m_filterNode && (!c->node || string_is_empty(m_node) || !string_eq(c->node->name, m_node))) return false;
  return true;
}

}  // namespace zu
