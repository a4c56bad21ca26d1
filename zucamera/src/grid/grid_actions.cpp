// Camera actions: the operator's camera commands entering the grid. Each checks
// its selection, keeps its own copy of it in the grid (the caller's record may go
// away at once), logs where the command calls for it and runs the command's task.
#include "grid_private.h"

namespace zu {

namespace {

// Gives a reference into the camera's metadata, for use at once in a log call. The camera must not
// be null, so callers check for a valid Single selection first.
const string_t& camera_name(gridcamera_t* camera) { return camerametadatarecord_get(camera->camera.metadata).name; }

// The grid's copy of the selection, or null when the selection is not valid.
const cameraselection_t* take_selection(grid_t& grid, const cameraselection_t& sel) {
  if (!cameraselection_is_valid(sel)) return nullptr;
  // The address test skips a copy onto itself when the caller passes the grid's own selection. The
  // next valid command overwrites this copy, so the returned pointer is good for the current
  // command only.
  if (&sel != &grid.camera_selection) cameraselection_set(grid.camera_selection, sel);
  return &grid.camera_selection;
}

// A command whose values are all given by its caller.
void run(grid_t& grid, u16 id, const cameraselection_t& sel, gridcommand_t& values) {
  if (const cameraselection_t* own = take_selection(grid, sel)) grid_camera_command(grid, id, own, values);
}

// Frees the command's values at the end of the scope. Copying is deleted because two copies would
// both free the same strings.
struct command_t {
  gridcommand_t v;
  command_t() { gridcommand_init(v); }
  ~command_t() { gridcommand_free(v); }
  command_t(const command_t&) = delete;
  command_t& operator=(const command_t&) = delete;
};

// Commands that need no number pass -1 for n0, the same filler n1 has by default.
void with_number(grid_t& grid, u16 id, const cameraselection_t& sel, s64 n0, s64 n1 = -1) {
  command_t c;
  c.v.number[0] = n0;
  c.v.number[1] = n1;
  run(grid, id, sel, c.v);
}

void with_flag(grid_t& grid, u16 id, const cameraselection_t& sel, bool on) {
  command_t c;
  c.v.enable = on;
  run(grid, id, sel, c.v);
}

void with_text(grid_t& grid, u16 id, const cameraselection_t& sel, const string_t& t0, s64 n0 = -1) {
  command_t c;
  string_set(c.v.text[0], t0);
  c.v.number[0] = n0;
  run(grid, id, sel, c.v);
}

// Commands without a selection go to every node.
void unselected(grid_t& grid, u16 id, s64 n0) {
  // Skips take_selection, so grid.camera_selection keeps what the last command with a selection
  // put there.
  command_t c;
  c.v.number[0] = n0;
  grid_camera_command(grid, id, nullptr, c.v);
}

// Shoot and the latches first bring every Ready camera to one batch number, but
// only for the operator's own command: a request from elsewhere was synchronised
// where it started.
void sync_before(grid_t& grid, const cameraselection_t& sel) {
  // The validity test matters because run sends nothing for an invalid selection, and without the
  // test the sync would still take place. Selections in a mode other than All are left as they
  // are.
  if (sel.mode == CAMERASELECTION_All && cameraselection_is_valid(sel) && !grid.handler_requestnode)
    grid_sync_batch_number(grid);
}

}  // namespace

void grid_camera_connect(grid_t& grid, const cameraselection_t& sel) {
  // Taken even from a selection that sends nothing: the GUI shows it as current.
  grid.current_camera = grid_first_camera(grid, sel);
  with_number(grid, GRIDMSG_Connect, sel, -1);
}

void grid_camera_disconnect(grid_t& grid, const cameraselection_t& sel) {
  with_number(grid, GRIDMSG_Disconnect, sel, -1);
}

void grid_camera_shoot(grid_t& grid, const cameraselection_t& sel) {
  // Checked here as well as in run, because the log line reads sel.camera before run is reached.
  if (!cameraselection_is_valid(sel)) return;
  // The logquote_t temporary lives until the end of the whole log_printf call, so it is still
  // there when the text is printed.
  if (sel.mode == CAMERASELECTION_Single)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "SHOOT: %s", log_quote(logquote_t(), camera_name(sel.camera)));
  else
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "SHOOT: multiple cameras");
  sync_before(grid, sel);
  static const string_t ui = ZU_STR("ui");
  // The stored bulb time goes in number[0]: 2000 after a timer of 2 seconds was set, -1 if none
  // was.
  with_text(grid, GRIDMSG_Shoot, sel, ui, grid.bulb_timer);
}

void grid_camera_autofocus(grid_t& grid, const cameraselection_t& sel) {
  with_number(grid, GRIDMSG_Autofocus, sel, -1);
}

void grid_camera_identify(grid_t& grid, const cameraselection_t& sel) {
  // The test guards only the log line; the call below is made either way and run does its own
  // check.
  if (cameraselection_is_valid(sel) && sel.mode == CAMERASELECTION_Single)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "identifying camera: %s",
               log_quote(logquote_t(), camera_name(sel.camera)));
  with_number(grid, GRIDMSG_Identify, sel, -1);
}

// The step travels by its name in text[0] and not as an enum number, as do the properties, button
// states, zoom directions and orientations below.
void grid_camera_liveview_focus(grid_t& grid, const cameraselection_t& sel, liveviewfocusstep_t step) {
  with_text(grid, GRIDMSG_LiveviewFocus, sel, liveviewfocusstep_name(step));
}

void grid_camera_liveview_position(grid_t& grid, const cameraselection_t& sel, s32 x, s32 y) {
  with_number(grid, GRIDMSG_LiveviewPosition, sel, x, y);
}

void grid_camera_enable_liveview(grid_t& grid, const cameraselection_t& sel, bool on) {
  with_flag(grid, GRIDMSG_EnableLiveview, sel, on);
}

void grid_camera_enable_liveview_zoom(grid_t& grid, const cameraselection_t& sel, bool on) {
  with_flag(grid, GRIDMSG_EnableLiveviewZoom, sel, on);
}

void grid_camera_enable_liveview_dof(grid_t& grid, const cameraselection_t& sel, bool on) {
  with_flag(grid, GRIDMSG_EnableLiveviewDOF, sel, on);
}

void grid_camera_enable_video(grid_t& grid, const cameraselection_t& sel, bool on) {
  with_flag(grid, GRIDMSG_EnableVideo, sel, on);
}

void grid_camera_set_property(grid_t& grid, const cameraselection_t& sel, camerapropertytype_t type,
                              const string_t& value) {
  // Built by hand because with_text fills only text[0], and this command needs the property's name
  // there and the value in text[1].
  command_t c;
  string_set(c.v.text[0], camerapropertytype_name(type));
  string_set(c.v.text[1], value);
  run(grid, GRIDMSG_SetProperty, sel, c.v);
}

void grid_camera_format(grid_t& grid, const cameraselection_t& sel) { with_number(grid, GRIDMSG_Format, sel, -1); }

void grid_sync_clocks(grid_t& grid, const cameraselection_t& sel, s64 amount, timeunit_t unit) {
  // The amount is sent in milliseconds whatever unit the caller used: 2 seconds go out as 2000.
  with_number(grid, GRIDMSG_SyncClocks, sel, timeunit_convert(amount, unit, TIMEUNIT_Milliseconds));
}

void grid_check_clocks(grid_t& grid, const cameraselection_t& sel) { with_number(grid, GRIDMSG_CheckClocks, sel, -1); }

void grid_camera_set_liveview_fps(grid_t& grid, const cameraselection_t& sel, s32 fps, s32 video_fps) {
  with_number(grid, GRIDMSG_LiveviewFPS, sel, fps, video_fps);
}

void grid_camera_set_shutter_button(grid_t& grid, const cameraselection_t& sel, camerashutterbuttonstate_t state) {
  with_text(grid, GRIDMSG_SetShutterButton, sel, camerashutterbuttonstate_name(state));
}

// The property's name goes in text[0] and the step in number[0]. Here -1 is a real step, though
// the same value is with_text's filler.
void grid_camera_increment_property(grid_t& grid, const cameraselection_t& sel, camerapropertytype_t type, s32 step) {
  with_text(grid, GRIDMSG_IncrementProperty, sel, camerapropertytype_name(type), step);
}

void grid_camera_power_zoom_position(grid_t& grid, const cameraselection_t& sel, s32 target) {
  with_number(grid, GRIDMSG_PowerZoomPosition, sel, target);
}

void grid_camera_power_zoom(grid_t& grid, const cameraselection_t& sel, camerapowerzoomdirection_t direction) {
  with_text(grid, GRIDMSG_PowerZoomDirection, sel, camerapowerzoomdirection_name(direction));
}

void grid_camera_power_zoom_stop(grid_t& grid, const cameraselection_t& sel) {
  with_number(grid, GRIDMSG_PowerZoomStop, sel, -1);
}

void grid_camera_engage_latch(grid_t& grid, const cameraselection_t& sel, s32 index) {
  // Comes before the command, so that the batch numbers are dealt with before the latch is
  // engaged.
  sync_before(grid, sel);
  with_number(grid, GRIDMSG_EngageLatch, sel, index);
}

void grid_camera_engage_trigger(grid_t& grid, const cameraselection_t& sel) {
  sync_before(grid, sel);
  with_number(grid, GRIDMSG_EngageTrigger, sel, -1);
}

// Takes no selection: the release goes out without regard to which cameras were engaged, with the
// index in number[0].
void grid_camera_release_latch(grid_t& grid, s32 index) { unselected(grid, GRIDMSG_ReleaseLatch, index); }

void grid_camera_release_trigger(grid_t& grid, s32 interval) { unselected(grid, GRIDMSG_ReleaseTrigger, interval); }

void grid_camera_cancel_trigger(grid_t& grid) { unselected(grid, GRIDMSG_CancelTrigger, -1); }

void grid_camera_rename(grid_t& grid, gridcamera_t* camera, const string_t& name) {
  // Tested before the log line reads the camera's key.
  if (!camera) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "renaming camera \"%s\" to: %s", string_cstr(camera->camera.key),
             log_quote(logquote_t(), name));
  cameraselection_t sel;
  cameraselection_init(sel);
  sel.mode = CAMERASELECTION_Single;
  sel.camera = camera;
  with_text(grid, GRIDMSG_RenameCamera, sel, name);
  // Can be freed at once, since the command was given the grid's copy of the selection and not
  // this one.
  cameraselection_free(sel);
}

void grid_camera_set_group(grid_t& grid, const cameraselection_t& sel, const string_t& group) {
  // Returning here keeps listeners from being told of a group change when no command was sent.
  if (!cameraselection_is_valid(sel)) return;
  with_text(grid, GRIDMSG_SetCameraGroup, sel, group);
  GRID_NOTIFY(grid, on_camera_groups_updated);
}

void grid_camera_set_orientation(grid_t& grid, const cameraselection_t& sel, orientation_t orientation) {
  with_text(grid, GRIDMSG_SetCameraOrientation, sel, orientation_name(orientation));
}

void grid_camera_set_trigger_index(grid_t& grid, const cameraselection_t& sel, s32 index) {
  with_number(grid, GRIDMSG_SetCameraTriggerIndex, sel, index);
}

// Sends nothing itself; the value goes out with later shoot commands.
void grid_set_bulb_timer(grid_t& grid, s64 amount, timeunit_t unit) {
  grid.bulb_timer = timeunit_convert(amount, unit, TIMEUNIT_Milliseconds);
}

}  // namespace zu
