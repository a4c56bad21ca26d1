// Camera commands as grid messages: one table row per command gives its
// selection, its fields and where the request goes; one builder writes every row
// and one handler reads every row, so a command reads back exactly as it was
// written. The node where a command starts runs its task and so does every node
// the request reaches; the send rules keep the second run to that node's own
// camera server.
#include "grid_private.h"

namespace zu {

namespace {

enum fieldkind_t : u8 {
  FIELD_None = 0,
  FIELD_Text,      // required text
  FIELD_TextOpt,   // text, empty when absent
  FIELD_Enum,      // required name of an enumeration; an unrecognised one is refused
  FIELD_S32,       // required number
  FIELD_S64,       // required number
  FIELD_S32Opt,    // number, -1 when absent, written only when not negative
  FIELD_S64Opt,    // number, -1 when absent
  FIELD_Bool,      // required flag, read before the selection
};

struct fieldspec_t {
  u16 id;
  fieldkind_t kind;
  u8 slot;
  bool (*valid)(u64);
};

enum selkind_t : u8 { SEL_None = 0, SEL_Any, SEL_Single };
// The grid's own work for a command, besides sending it on.
enum localwork_t : u8 { LOCAL_None = 0, LOCAL_Name, LOCAL_Group, LOCAL_Orientation, LOCAL_TriggerIndex };

struct commandspec_t {
  u16 id;
  selkind_t sel;
  bool to_all;  // all nodes; else by the camera selection
  localwork_t local;
  fieldspec_t fields[2];
};

bool valid_property(u64 v) { return camerapropertytype_is_valid(v); }
bool valid_shutter(u64 v) { return camerashutterbuttonstate_is_valid(v); }
bool valid_orientation(u64 v) { return orientation_is_valid(v); }
bool valid_zoom(u64 v) { return camerapowerzoomdirection_is_valid(v); }

u64 enum_value(u16 field, const string_t& name) {
  switch (field) {
    case CAMERAFIELD_CameraPropertyType:
      return camerapropertytype_from_name(name);
    case CAMERAFIELD_CameraShutterButton:
      return camerashutterbuttonstate_from_name(name);
    case CAMERAFIELD_CameraOrientation:
      return orientation_from_name(name);
    case CAMERAFIELD_CameraPowerZoomDirection:
      return camerapowerzoomdirection_from_name(name);
    default:
      return ~u64(0);
  }
}

constexpr fieldspec_t F_Enable{GRIDFIELD_Enable, FIELD_Bool, 0, nullptr};

// clang-format off
constexpr commandspec_t COMMANDS[] = {
    {GRIDMSG_RenameCamera, SEL_Single, true, LOCAL_Name, {{CAMERAFIELD_CameraName, FIELD_Text, 0, nullptr}, {}}},
    {GRIDMSG_Connect, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_Disconnect, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_Shoot, SEL_Any, false, LOCAL_None,
     {{GRIDFIELD_BulbTimer, FIELD_S64Opt, 0, nullptr}, {CAMERAFIELD_PhotoOrigin, FIELD_TextOpt, 0, nullptr}}},
    {GRIDMSG_Autofocus, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_Identify, SEL_Any, false, LOCAL_None, {}},
    // An unrecognised focus step travels on as the unknown step: the camera refuses it.
    {GRIDMSG_LiveviewFocus, SEL_Any, false, LOCAL_None, {{CAMERAFIELD_CameraLiveviewFocusStep, FIELD_Text, 0, nullptr}, {}}},
    {GRIDMSG_LiveviewPosition, SEL_Any, false, LOCAL_None,
     {{CAMERAFIELD_CameraLiveviewPositionX, FIELD_S32, 0, nullptr}, {CAMERAFIELD_CameraLiveviewPositionY, FIELD_S32, 1, nullptr}}},
    {GRIDMSG_EnableLiveview, SEL_Any, false, LOCAL_None, {F_Enable, {}}},
    {GRIDMSG_EnableLiveviewZoom, SEL_Any, false, LOCAL_None, {F_Enable, {}}},
    {GRIDMSG_EnableLiveviewDOF, SEL_Any, false, LOCAL_None, {F_Enable, {}}},
    {GRIDMSG_EnableVideo, SEL_Any, false, LOCAL_None, {F_Enable, {}}},
    {GRIDMSG_SetProperty, SEL_Any, false, LOCAL_None,
     {{CAMERAFIELD_CameraPropertyType, FIELD_Enum, 0, valid_property}, {CAMERAFIELD_CameraPropertyValue, FIELD_Text, 1, nullptr}}},
    {GRIDMSG_Format, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_SyncClocks, SEL_Any, false, LOCAL_None, {{CAMERAFIELD_CameraDateTimeOffset, FIELD_S64, 0, nullptr}, {}}},
    {GRIDMSG_CheckClocks, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_LiveviewFPS, SEL_Any, false, LOCAL_None,
     {{CAMERAFIELD_CameraLiveviewFPS, FIELD_S32Opt, 0, nullptr}, {CAMERAFIELD_CameraLiveviewVideoFPS, FIELD_S32Opt, 1, nullptr}}},
    {GRIDMSG_SetShutterButton, SEL_Any, false, LOCAL_None, {{CAMERAFIELD_CameraShutterButton, FIELD_Enum, 0, valid_shutter}, {}}},
    {GRIDMSG_SetCameraGroup, SEL_Any, true, LOCAL_Group, {{CAMERAFIELD_CameraGroup, FIELD_Text, 0, nullptr}, {}}},
    {GRIDMSG_SetCameraOrientation, SEL_Any, true, LOCAL_Orientation,
     {{CAMERAFIELD_CameraOrientation, FIELD_Enum, 0, valid_orientation}, {}}},
    {GRIDMSG_SetCameraTriggerIndex, SEL_Any, true, LOCAL_TriggerIndex, {{CAMERAFIELD_CameraTriggerIndex, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_IncrementProperty, SEL_Any, false, LOCAL_None,
     {{CAMERAFIELD_CameraPropertyType, FIELD_Enum, 0, valid_property}, {CAMERAFIELD_CameraPropertyStep, FIELD_S32, 0, nullptr}}},
    {GRIDMSG_GetCamera, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_PowerZoomPosition, SEL_Any, false, LOCAL_None, {{CAMERAFIELD_CameraPowerZoomPosition, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_PowerZoomDirection, SEL_Any, false, LOCAL_None,
     {{CAMERAFIELD_CameraPowerZoomDirection, FIELD_Enum, 0, valid_zoom}, {}}},
    {GRIDMSG_PowerZoomStop, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_EngageLatch, SEL_Any, false, LOCAL_None, {{CAMERAFIELD_CameraLatchIndex, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_ReleaseLatch, SEL_None, true, LOCAL_None, {{CAMERAFIELD_CameraLatchIndex, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_CancelLatch, SEL_None, true, LOCAL_None, {{CAMERAFIELD_CameraLatchIndex, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_EngageTrigger, SEL_Any, false, LOCAL_None, {}},
    {GRIDMSG_ReleaseTrigger, SEL_None, true, LOCAL_None, {{CAMERAFIELD_CameraTriggerInterval, FIELD_S32, 0, nullptr}, {}}},
    {GRIDMSG_CancelTrigger, SEL_None, true, LOCAL_None, {}},
};
// clang-format on

const commandspec_t* command_spec(u16 id) {
  for (const commandspec_t& c : COMMANDS)
    if (c.id == id) return &c;
  return nullptr;
}

bool write_field(msgwriter_t& w, const fieldspec_t& f, const gridcommand_t& v) {
  switch (f.kind) {
    case FIELD_Text:
    case FIELD_TextOpt:
    case FIELD_Enum:
      return msgwriter_add_str(w, f.id, v.text[f.slot]);
    case FIELD_S32:
      return msgwriter_add_s32(w, f.id, s32(v.number[f.slot]));
    case FIELD_S32Opt:
      return v.number[f.slot] < 0 || msgwriter_add_s32(w, f.id, s32(v.number[f.slot]));
    case FIELD_S64:
    case FIELD_S64Opt:
      return msgwriter_add_s64(w, f.id, v.number[f.slot]);
    case FIELD_Bool:
      return msgwriter_add_bool(w, f.id, v.enable);
    default:
      return true;
  }
}

// The last field of the id: SetCameraGroup's group follows a Group selection's.
const msgdata_t* find_last(const msgdata_t* root, u16 id) {
  const msgdata_t* last = nullptr;
  // A plain walk: a search from a cursor wraps around to the start.
  for (const msgdata_t* c = msgdata_next(root, nullptr); c; c = msgdata_next(root, c))
    if (msgdata_field(c) == id) last = c;
  return last;
}

enum readresult_t { READ_Ok, READ_Absent, READ_Bad };

readresult_t read_field(const msgdata_t* root, const fieldspec_t& f, gridcommand_t& v) {
  const msgdata_t* d = find_last(root, f.id);
  switch (f.kind) {
    case FIELD_Text:
    case FIELD_TextOpt:
      if (!d) return f.kind == FIELD_TextOpt ? READ_Ok : READ_Absent;
      return msgdata_as_str(d, v.text[f.slot]) ? READ_Ok : READ_Bad;
    case FIELD_Enum:
      if (!d) return READ_Absent;
      if (!msgdata_as_str(d, v.text[f.slot])) return READ_Bad;
      if (!f.valid(enum_value(f.id, v.text[f.slot]))) {
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "unrecognised %s: %s", string_cstr(camerafield_name(f.id)),
                   log_quote(logquote_t(), v.text[f.slot]));
        return READ_Bad;
      }
      return READ_Ok;
    case FIELD_S32:
    case FIELD_S64:
    case FIELD_S32Opt:
    case FIELD_S64Opt: {
      if (!d) return (f.kind == FIELD_S32Opt || f.kind == FIELD_S64Opt) ? READ_Absent : READ_Bad;
      s64 n = 0;
      if (!msgdata_to_s64(d, n)) return READ_Bad;
      bool narrow = f.kind == FIELD_S32 || f.kind == FIELD_S32Opt;
      if (narrow && (n < INT32_MIN || n > INT32_MAX)) return READ_Bad;
      v.number[f.slot] = n;
      return READ_Ok;
    }
    case FIELD_Bool:
      return d && msgdata_to_bool(d, v.enable) ? READ_Ok : READ_Bad;
    default:
      return READ_Ok;
  }
}

void set_metadata(grid_t& grid, gridcamera_t* camera, localwork_t work, const gridcommand_t& v) {
  camerametadatarecord_t& m = camera->camera.metadata;
  bool changed = false;
  switch (work) {
    case LOCAL_Name:
      changed = camerametadatarecord_set_name(m, v.text[0]);
      break;
    case LOCAL_Group:
      changed = camerametadatarecord_set_group(m, v.text[0]);
      break;
    case LOCAL_Orientation:
      changed = camerametadatarecord_set_orientation(m, orientation_from_name(v.text[0]));
      break;
    case LOCAL_TriggerIndex:
      changed = camerametadatarecord_set_trigger_index(m, s32(v.number[0]));
      break;
    default:
      return;
  }
  if (changed) grid_camera_changed(grid, camera, CAMERAUPDATEFLAG_Metadata, 0, 0, true);
}

bool is_enable(const commandspec_t& row) { return row.fields[0].kind == FIELD_Bool; }

// GetCamera is answered here and now: every camera of the selection that is not
// Absent, with all it has.
void answer_get_camera(grid_t& grid, const cameraselection_t& sel) {
  gridtask_t* t = grid.task;
  if (!task_complete(t, true)) return;
  const msg_t* request = &task_data(t)->request;
  grid_resolve_cameras(grid, sel, grid.camera_work);
  bool sent = false;
  if (grid_begin(grid, GRIDMSG_GetCamera)) {
    msgwriter_t& w = grid.builder;
    bool ok = msgwriter_push(w, CAMERAFIELD_CameraInfo, MSGDATATYPE_Array);
    for (u64 i = 0; ok && i < array_size(grid.camera_work); ++i) {
      gridcamera_t* c = *array_get(grid.camera_work, i);
      if (c->camera.status == CAMERASTATUS_Absent) continue;
      ok = gridcamera_write_info(*c, w);
    }
    ok = ok && msgwriter_pop(w, nullptr);
    msg_t* reply = nullptr;
    sent = ok && grid_finish_msg(grid, w, MSGTYPE_Reply, &reply) && grid_send_reply(grid, request, reply);
    grid_end(grid);
  }
  array_clear(grid.camera_work);
  if (!sent) grid_send_nack(grid, request, nullptr);
}

}  // namespace

void gridcommand_init(gridcommand_t& c) {
  c.number[0] = c.number[1] = -1;
  c.enable = false;
  string_init(c.text[0]);
  string_init(c.text[1]);
}

void gridcommand_free(gridcommand_t& c) {
  string_free(c.text[0]);
  string_free(c.text[1]);
}

bool gridmsg_is_camera_command(u16 msg_id) { return command_spec(msg_id) != nullptr; }

bool gridcommand_read(u16 msg_id, const msgdata_t* root, gridcommand_t& values) {
  const commandspec_t* row = command_spec(msg_id);
  if (!row || !root) return false;
  int present = 0;
  for (const fieldspec_t& f : row->fields) {
    if (f.kind == FIELD_None) continue;
    readresult_t r = read_field(root, f, values);
    if (r == READ_Ok) present++;
    if (r == READ_Ok || (r == READ_Absent && (f.kind == FIELD_S32Opt || f.kind == FIELD_S64Opt))) continue;
    return false;
  }
  // A frame-rate request must name at least one of its rates.
  return msg_id != GRIDMSG_LiveviewFPS || present > 0;
}

bool gridmsg_camera_write(grid_t& grid, msgwriter_t& w, msg_t** out, u16 msg_id, const cameraselection_t* sel,
                          const gridcommand_t& values) {
  const commandspec_t* row = command_spec(msg_id);
  if (!row || (row->sel != SEL_None && !sel)) return false;
  if (row->sel == SEL_Single && sel->mode != CAMERASELECTION_Single) return false;
  if (!grid_write_header(grid, w, msg_id)) return false;
  bool ok = row->sel == SEL_None || cameraselection_write(grid, w, *sel);
  for (const fieldspec_t& f : row->fields) ok = ok && write_field(w, f, values);
  if (ok) return grid_finish_msg(grid, w, MSGTYPE_Request, out);
  // Leaves the writer as it was found.
  msg_t* dropped = nullptr;
  msgwriter_pop(w, &dropped);
  return false;
}

bool grid_camera_command(grid_t& grid, u16 msg_id, const cameraselection_t* sel, const gridcommand_t& values) {
  const commandspec_t* row = command_spec(msg_id);
  if (!row || msg_id == GRIDMSG_GetCamera) return false;
  bool acted = false;
  if (row->local != LOCAL_None && sel) {
    // Its own list: a listener may run another task that reuses the work list.
    array_t<gridcamera_t*> cameras;
    array_init(cameras);
    grid_resolve_cameras(grid, *sel, cameras);
    for (u64 i = 0; i < array_size(cameras); ++i) set_metadata(grid, *array_get(cameras, i), row->local, values);
    acted = array_not_empty(cameras);
    array_free(cameras);
  }
  if (!grid_admit(grid, GRIDTASK_Request)) return acted;
  if (grid.builder.is_locked) {
    zu_ASSERT_TEXT(false, "the request builder is free");
    return acted;
  }
  msgwriter_lock(grid.builder);
  msg_t* msg = nullptr;
  if (gridmsg_camera_write(grid, grid.builder, &msg, msg_id, sel, values)) {
    if (row->to_all || !sel)
      acted = grid_send_to_all(grid, msg) || acted;
    else
      acted = grid_send_by_cameras(grid, *sel, msg) || acted;
  }
  msgwriter_unlock(grid.builder);
  return acted;
}

bool grid_on_camera_request(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  const commandspec_t* row = command_spec(msg_id(msg));
  const msgdata_t* root = msg_data(msg);
  gridcommand_t values;
  gridcommand_init(values);
  cameraselection_t sel;
  cameraselection_init(sel);
  bool ok = row && root;
  // An enabling request without its flag fails before the selection is resolved.
  if (ok && is_enable(*row)) ok = read_field(root, row->fields[0], values) == READ_Ok;
  if (ok && row->sel != SEL_None) {
    ok = cameraselection_read(grid, root, sel, false);
    if (ok && row->sel == SEL_Single) ok = sel.mode == CAMERASELECTION_Single;
  }
  ok = ok && gridcommand_read(row->id, root, values);
  if (ok && row->id == GRIDMSG_GetCamera) {
    answer_get_camera(grid, sel);
  } else {
    const bool acted = ok && grid_camera_command(grid, row->id, row->sel == SEL_None ? nullptr : &sel, values);
    // A peer's command that reaches no camera here (one of a third node's, say) was
    // refused by the send rules: answered as a failure, not as done.
    if (grid_node_is_network(sender)) ok = acted;
    grid_task_finish(grid, ok);
  }
  cameraselection_free(sel);
  gridcommand_free(values);
  return ok;
}

}  // namespace zu
