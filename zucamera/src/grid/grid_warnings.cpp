// The grid-wide warnings, recomputed at every tick: versions that differ between
// nodes, lost cameras, low batteries, and connected cameras that disagree.
#include "grid_private.h"
#include "zu/core/core_context.h"

namespace zu {

void grid_update_warnings(grid_t& grid) {
  gridwarnings_t w;
  std::memset(static_cast<void*>(&w), 0, sizeof w);
  gridnode_t* local = grid.local_node;
  if (local && array_size(grid.node_list) >= 2) {
    appversion_t mine, theirs;
    appversion_init(mine);
    appversion_parse(mine, local->version);
    for (u64 i = 0; i < array_size(grid.node_list) && !w.version; ++i) {
      gridnode_t* n = *array_get(grid.node_list, i);
      if (n == local || n->is_private || n->status != GRIDNODESTATUS_Ready) continue;
      if (string_eq(n->version, local->version)) continue;
      appversion_init(theirs);
      appversion_parse(theirs, n->version);
      w.version = appversion_ne(mine, theirs);
    }
  }
  const camera_t* first = nullptr;
  for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
    const camera_t& c = (*array_get(grid.camera_list, i))->camera;
    if (c.status == CAMERASTATUS_Lost) w.status = true;
    if (!camera_is_connected(c)) continue;
    if (c.power.source == CAMERAPOWERSOURCE_Battery && c.power.battery_level < 10) w.power = true;
    if (!first) {
      first = &c;
      continue;
    }
    if (c.liveview.is_enabled != first->liveview.is_enabled) w.liveview = true;
    if (c.batch_num != first->batch_num) w.batch = true;
  }
  // Each property is compared with the first connected camera that knows it, so a
  // camera reporting "unknown" neither raises nor hides a difference.
  static const string_t unknown = ZU_STR("unknown");
  for (u32 t = 0; t < CAMERAPROPERTYTYPE_Count; ++t) {
    const string_t* ref = nullptr;
    for (u64 i = 0; i < array_size(grid.camera_list) && !w.property[t]; ++i) {
      const camera_t& c = (*array_get(grid.camera_list, i))->camera;
      const string_t& v = c.properties[t].value;
      if (!camera_is_connected(c) || string_is_empty(v) || string_eq(v, unknown)) continue;
      if (!ref)
        ref = &v;
      else if (string_ne(v, *ref))
        w.property[t] = true;
    }
  }
  if (std::memcmp(&w, &grid.warnings, sizeof w) == 0) return;
  grid.warnings = w;
  GRID_NOTIFY(grid, on_warnings_updated, &grid.warnings);
}

}  // namespace zu
