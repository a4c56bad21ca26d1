/*
 * Keeps a string list of camera group names in step with the grid. At each notification
 * gridcamera_groups builds the list afresh from the cameras, and cameraGroupsUpdated applies only
 * the differences to the model. The listener lives inside the model, so the destructor has to take
 * it off the grid.
 */
#include "gui/model/model_cameragroups.h"

#include <QSet>

#include "gui/model/model_text.h"
#include "zu/app/app_context.h"

namespace zu {

QStringList gridcamera_groups(grid_t& grid) {
  QStringList list;
  QSet<QString> seen;
  const array_t<gridcamera_t*>& cameras = grid_camera_list(grid);
  for (u64 i = 0; i < array_size(cameras); ++i) {
    gridcamera_t* c = *array_get(cameras, i);
    const string_t& group = camerametadatarecord_get(c->camera.metadata).group;
    if (string_is_empty(group)) continue;
    QString name = qtext(group);
    if (seen.contains(name)) continue;
    seen.insert(name);
    list.append(name);
  }
  return list;
}

CameraGroupsModel::CameraGroupsModel(QObject* parent) : CameraGroupsModel(app_grid(), parent) {}

CameraGroupsModel::CameraGroupsModel(grid_t& grid, QObject* parent) : QStringListModel(parent), m_grid(&grid) {
  gridlistener_init(m_listener);
  m_listener.userctx = this;
  m_listener.on_camera_groups_updated = [](void* u) { static_cast<CameraGroupsModel*>(u)->cameraGroupsUpdated(); };
  grid_add_listener(grid, &m_listener);
  cameraGroupsUpdated();
}

CameraGroupsModel::~CameraGroupsModel() { grid_remove_listener(*m_grid, &m_listener); }

// From A, B, C to A, C two rows are common: row 1 is rewritten from B to C and row 2 is removed.
// When the list grows, new rows are inserted empty and then filled. An unchanged list returns
// early, so views get no signal.
void CameraGroupsModel::cameraGroupsUpdated() {
  const QStringList now = gridcamera_groups(*m_grid);
  const QStringList old = stringList();
  if (now == old) return;
  const int common = int(std::min(old.size(), now.size()));
  for (int i = 0; i < common; ++i)
    if (old[i] != now[i]) setData(index(i), now[i]);
  if (now.size() > old.size()) {
    insertRows(common, now.size() - common);
    for (int i = common; i < now.size(); ++i) setData(index(i), now[i]);
  } else if (now.size() < old.size()) {
    removeRows(common, old.size() - common);
  }
}

}  // namespace zu
