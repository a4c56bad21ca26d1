// The grid-wide photo numbering: the next sequence number and the batch number,
// set here and on every node, and the batch synchronisation that brings every
// Ready camera to the highest batch number among them.
#include "grid_private.h"

namespace zu {

namespace {

void send_number(grid_t& grid, u16 msg_id, u16 field, u32 value) {
  grid_request(
      grid, msg_id, [&](msgwriter_t& w) { return msgwriter_add_u32(w, field, value); },
      [&](msg_t* m) { grid_send_to_all(grid, m); });
}

// A request carrying one required number: the task runs with it.
bool on_number(grid_t& grid, const msg_t* msg, u16 field, void (*task)(grid_t&, u32)) {
  u32 value = 0;
  bool ok = msg_data(msg) && msgdata_get_u32(msg_data(msg), nullptr, field, value);
  if (ok) task(grid, value);
  grid_task_finish(grid, ok);
  return ok;
}

}  // namespace

void grid_set_sequence_num(grid_t& grid, u32 number) {
  grid.sequence_num = number;
  send_number(grid, GRIDMSG_SetSequenceNum, CAMERAFIELD_PhotoSequenceNum, number);
}

void grid_set_batch_num(grid_t& grid, u32 number) {
  grid.batch_num = number;
  send_number(grid, GRIDMSG_SetBatchNum, CAMERAFIELD_PhotoBatchNum, number);
}

void grid_sync_batch_number(grid_t& grid) {
  bool any = false;
  u32 lowest = 0, highest = 0;
  for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
    const camera_t& c = (*array_get(grid.camera_list, i))->camera;
    if (c.status != CAMERASTATUS_Ready) continue;
    lowest = any ? std::min(lowest, c.batch_num) : c.batch_num;
    highest = any ? std::max(highest, c.batch_num) : c.batch_num;
    any = true;
  }
  if (any && lowest != highest) grid_set_batch_num(grid, highest);
}

bool grid_on_set_sequence_num_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  return on_number(grid, msg, CAMERAFIELD_PhotoSequenceNum, grid_set_sequence_num);
}

bool grid_on_set_batch_num_request(grid_t& grid, gridnode_t*, const msg_t* msg) {
  return on_number(grid, msg, CAMERAFIELD_PhotoBatchNum, grid_set_batch_num);
}

bool grid_on_sync_batch_num_request(grid_t& grid, gridnode_t*, const msg_t*) {
  grid_sync_batch_number(grid);
  grid_task_finish(grid, true);
  return true;
}

}  // namespace zu
