// The grid's tick: statistics recounted when a change marked them, warnings, the
// local node's disk and memory figures, the database notice, the heartbeat and
// the traffic rates.
#include "grid_private.h"
#include "zu/core/core_filesys.h"

namespace zu {

namespace {

// A node in Error still counts as connected; Pending is tallied separately by the caller.
bool counts_connected(gridnodestatus_t s) {
  return s == GRIDNODESTATUS_Ready || s == GRIDNODESTATUS_Busy || s == GRIDNODESTATUS_Error;
}

void update_node_stats(grid_t& grid) {
  // Cleared before the walk, so a mark set by the calls below survives to the next tick.
  grid.node_stats_dirty = false;
  grid.network_node_count = 0;
  grid.stats.nodes_connected = grid.stats.nodes_pending = 0;
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    gridnode_t* n = *array_get(grid.node_list, i);
    if (n->is_private) continue;
    if (n->is_network) grid.network_node_count++;
    if (n->status == GRIDNODESTATUS_Pending) grid.stats.nodes_pending++;
    if (counts_connected(n->status)) grid.stats.nodes_connected++;
    u32 cameras = 0;
    if (n->status != GRIDNODESTATUS_Disconnected)
      for (u64 k = 0; k < array_size(n->cameras); ++k)
        cameras += camera_is_connected((*array_get(n->cameras, k))->camera);
    // A Disconnected node comes here with 0, so its old count is dropped and reported once.
    if (cameras != n->connected_cameras) {
      n->connected_cameras = cameras;
      grid_node_changed(grid, n, false);
    }
    // A node closed here was already counted above; the totals lose it only at a later recount.
    if (n->is_network && n->status != GRIDNODESTATUS_Disconnected && n->status != GRIDNODESTATUS_Removed &&
        !grid_accepts_networkmode(grid, n->network_mode))
      gridnode_close(n);
  }
}

void update_camera_stats(grid_t& grid) {
  grid.camera_stats_dirty = false;
  grid.stats.cameras_connected = grid.stats.cameras_available = grid.stats.cameras_lost = 0;
  for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
    gridcamera_t* c = *array_get(grid.camera_list, i);
    camerastatus_t s = c->camera.status;
    // A camera of a remote node that went away is lost, whatever it last said.
    if (s != CAMERASTATUS_Absent && c->node && !c->node->is_local && c->node->status == GRIDNODESTATUS_Disconnected)
      s = CAMERASTATUS_Lost;
    // They differ only when the rule above made it Lost. Storing that makes the next recount find
    // them equal, so the change is announced once, and camera_is_connected below sees the new
    // status.
    if (s != c->camera.status) {
      c->camera.status = s;
      grid_camera_changed(grid, c, CAMERAUPDATEFLAG_Status, 0, 0, false);
    }
    if (s == CAMERASTATUS_Lost) grid.stats.cameras_lost++;
    if (s == CAMERASTATUS_Disconnected) grid.stats.cameras_available++;
    if (camera_is_connected(c->camera)) {
      grid.stats.cameras_connected++;
      grid.stats.cameras_available++;
    }
  }
}

// The caller checks that there is a local node. Disk space is read only when marked, memory
// compared about once a second, and both share one notice at the end.
void refresh_local_node(grid_t& grid) {
  gridnode_t* local = grid.local_node;
  corestats_update(grid.process_stats);
  bool changed = false;
  if (grid.disk_space_dirty) {
    grid.disk_space_dirty = false;
    const string_t& folder = grid.options.camera.download_path;
    if (string_not_empty(folder) && !filesys_exists_str(folder)) filesys_mkdir_str(folder);
    u64 free = string_not_empty(folder) ? filesys_free_space(folder) : 0;
    if (free != local->disk_space) {
      local->disk_space = free;
      changed = true;
    }
  }
  if (!timer_update(grid.local_node_timer)) {
    timer_start(grid.local_node_timer, 1, TIMEUNIT_Seconds);
    u64 used = grid.process_stats.bytes;
    // The values are unsigned, so the smaller is taken from the larger to avoid wrapping.
    u64 diff = used > local->memory_use ? used - local->memory_use : local->memory_use - used;
    // Compared with the last stored figure, so slow growth adds up: 40000 bytes more is ignored, a
    // further 40000 makes 80000 and is stored.
    if (diff >= 65537) {
      local->memory_use = used;
      changed = true;
    }
  }
  if (changed) grid_node_changed(grid, local, true);
}

void update_traffic(grid_t& grid) {
  grid.stats.network_in_rate = grid.stats.network_out_rate = 0;
  if (array_is_empty(grid.node_list)) return;
  // The timer has just run out after its second; before its first run there is no
  // interval and every rate is 0.
  f32 interval = f32(timeunit_from_ticks(grid.traffic_timer.elapsed, TIMEUNIT_Microseconds));
  s64 in = 0, out = 0;
  for (u64 i = 0; i < array_size(grid.node_list); ++i) {
    gridnode_t* n = *array_get(grid.node_list, i);
    in += n->bytes_in;
    out += n->bytes_out;
    // Rates are bytes per microsecond: 2000000 bytes over 1000000 microseconds give 2.0.
    f32 rin = interval > 0 ? f32(n->bytes_in) / interval : 0;
    f32 rout = interval > 0 ? f32(n->bytes_out) / interval : 0;
    // Reset even without an interval, so bytes from before the timer's first run never inflate the
    // next rate.
    n->bytes_in = n->bytes_out = 0;
    // A node that stays idle keeps its rates at 0 and causes no notice.
    if (rin != n->rate_in || rout != n->rate_out) {
      n->rate_in = rin;
      n->rate_out = rout;
      GRID_NOTIFY(grid, on_node_stats_updated, n);
    }
  }
  if (interval > 0) {
    grid.stats.network_in_rate = f32(in) / interval;
    grid.stats.network_out_rate = f32(out) / interval;
  }
}

}  // namespace

// The node recount precedes the camera recount, which reads the status of each camera's node.
void grid_update(grid_t& grid) {
  version_increment(grid.change_id);
  if (grid.node_stats_dirty) update_node_stats(grid);
  if (grid.camera_stats_dirty) update_camera_stats(grid);
  grid_update_transfers(grid);
  grid_photo_restore_tick(grid);
  grid_update_warnings(grid);
  if (grid.local_node) refresh_local_node(grid);
  // Notices are at least a minute apart: a change 10 seconds after one stays marked until the
  // timer runs out, and several changes in between share one notice.
  if (grid.database_dirty && !timer_update(grid.database_timer)) {
    grid.database_dirty = false;
    GRID_NOTIFY(grid, on_database_changed);
    timer_start(grid.database_timer, 1, TIMEUNIT_Minutes);
  }
  if (!timer_update(grid.ping_timer)) {
    grid_task_ping(grid);
    timer_start(grid.ping_timer, 2, TIMEUNIT_Seconds);
  }
  if (!timer_update(grid.traffic_timer)) {
    // Must run before the timer is restarted, because it divides by the timer's elapsed time.
    update_traffic(grid);
    timer_start(grid.traffic_timer, 1, TIMEUNIT_Seconds);
  }
}

}  // namespace zu
