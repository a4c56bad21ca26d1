/*
 * Filters the photo model by four switches that all start on, so a new proxy shows everything. A
 * photo has to pass each test whose switch is off, and each slot stores its flag before
 * invalidating, since the filter reads the new value.
 */
#include "gui/model/model_filteredphoto.h"

#include "gui/gui_metatypes.h"
#include "gui/model/model_photogrid.h"
#include "gui/model/model_registry.h"

namespace zu {

FilteredPhotoModel::FilteredPhotoModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(GUIROLE_Sort);
  if (gui_models().photos) setSourceModel(gui_models().photos);
}

void FilteredPhotoModel::showHidden(bool show) {
  m_showHidden = show;
  invalidateFilter();
}

void FilteredPhotoModel::showDeleted(bool show) {
  m_showDeleted = show;
  invalidateFilter();
}

void FilteredPhotoModel::showOnCard(bool show) {
  m_showOnCard = show;
  invalidateFilter();
}

void FilteredPhotoModel::showVideos(bool show) {
  m_showVideos = show;
  invalidateFilter();
}

bool FilteredPhotoModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  gridphoto_t* p = gui_record<gridphoto_t>(sourceModel()->index(sourceRow, 0, sourceParent));
  if (!zu_ASSERT_TEXT(p != nullptr, "photo != nullptr")) return true;
  if (!m_showDeleted && p->photo.location == PHOTOLOCATION_Deleted) return false;
  if (!m_showHidden && p->photo.is_hidden) return false;
  // Tests saved rather than the location, so photos lying on another node drop out along with
  // unsaved ones on a camera.
  if (!m_showOnCard && !p->saved) return false;
  if (!m_showVideos && !p->photo.is_image) return false;
  return true;
}

}  // namespace zu
