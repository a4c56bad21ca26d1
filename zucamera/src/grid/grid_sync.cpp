// Keeping nodes' pictures of each other current: the Synchronise request and its
// reply with a node's whole state, the camera, live-view, custom-text and options
// records and events, and the synchronisation check a ping reply starts. What a
// peer says about cameras and options is taken only as far as that peer may speak.
#include "grid_private.h"
#include "zu/camera/camera_filename.h"

namespace zu {

namespace {

template <class F>
bool write_array(msgwriter_t& w, u16 id, F each) {
  return msgwriter_push(w, id, MSGDATATYPE_Array) && each() && msgwriter_pop(w, nullptr);
}

bool write_object(msgwriter_t& w, bool ok_inside) { return ok_inside && msgwriter_pop(w, nullptr); }

bool write_camera_info(grid_t& grid, msgwriter_t& w, gridcamera_t* camera, u32 flags) {
  u32 masks = (flags & (CAMERAUPDATEFLAG_PropertyValue | CAMERAUPDATEFLAG_PropertyRange)) ? ~u32(0) : 0;
  if (!msgwriter_push(w, CAMERAFIELD_CameraInfo, MSGDATATYPE_Object)) return false;
  bool ok = camera_write(camera->camera, w, flags, masks, masks);
  if (ok && camera->node && camera->node->is_local)
    ok = msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, camera->node));
  return write_object(w, ok);
}

bool write_photo_info(grid_t& grid, msgwriter_t& w, gridphoto_t* photo) {
  if (!msgwriter_push(w, CAMERAFIELD_PhotoInfo, MSGDATATYPE_Object)) return false;
  bool ok = photo_write(photo->photo, w);
  if (ok && gridphoto_node_is_local(photo))
    ok = msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, photo->node));
  return write_object(w, ok);
}

bool write_sync_state(grid_t& grid, gridnode_t* requester, bool sync_local, msgwriter_t& w) {
  bool ok = msgwriter_add_u32(w, GRIDFIELD_NodeSyncVersion, u32(requester->sync_counter));
  ok = ok && write_array(w, GRIDFIELD_NodeInfo, [&] {
         for (u64 i = 0; i < array_size(grid.node_list); ++i) {
           gridnode_t* n = *array_get(grid.node_list, i);
           if (n->is_private || n->status == GRIDNODESTATUS_Removed) continue;
           if (!msgwriter_push(w, GRIDFIELD_NodeInfo, MSGDATATYPE_Object) ||
               !write_object(w, gridnode_write_info(grid, n, w, n->is_local)))
             return false;
         }
         return true;
       });
  // The download and fallback paths and the name are this computer's own: only its
  // own camera server and the API clients on this computer are told them.
  bool options = sync_local ? grid.options.network_mode == GRIDNETWORKMODE_Master : true;
  if (ok && options)
    ok = msgwriter_push(w, CAMERAFIELD_OptionsInfo, MSGDATATYPE_Object) &&
         write_object(w, cameraoptions_write(grid.options.camera, w, !sync_local && !grid_node_is_network(requester)));
  ok = ok && write_array(w, CAMERAFIELD_CameraInfo, [&] {
         for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
           gridcamera_t* c = *array_get(grid.camera_list, i);
           bool here = c->node && c->node->is_local;
           if (!sync_local && c->camera.status == CAMERASTATUS_Absent) continue;
           u32 flags = !sync_local || here ? CAMERAUPDATEFLAG_All : u32(CAMERAUPDATEFLAG_Metadata);
           if (!write_camera_info(grid, w, c, flags)) return false;
         }
         return true;
       });
  if (!ok || (sync_local && !grid.local_node)) return ok;
  return write_array(w, CAMERAFIELD_PhotoInfo, [&] {
    for (u64 i = 0; i < array_size(grid.photo_list); ++i) {
      gridphoto_t* p = *array_get(grid.photo_list, i);
      if (p->photo.location == PHOTOLOCATION_Deleted) continue;
      if (sync_local && p->node != grid.local_node) continue;
      if (!write_photo_info(grid, w, p)) return false;
    }
    return true;
  });
}

void set_battery_text(gridcamera_t* camera) {
  switch (camera->camera.power.source) {
    case CAMERAPOWERSOURCE_AC:
      string_set_cstr(camera->battery_text, "A/C");
      break;
    case CAMERAPOWERSOURCE_Battery:
      string_printf(camera->battery_text, "%d %%", camera->camera.power.battery_level);
      break;
    default:
      string_set_cstr(camera->battery_text, "?");
      break;
  }
}

// A node a peer lists, checked as an announcement is: a plain IPv4 address that is
// not ours, an endpoint at that address, a mode this grid links with. Only a node
// not known yet is made, with the endpoint and mode; its name and figures come
// from the node itself once linked (the link's sweep dials it).
void learn_node(grid_t& grid, gridnode_t* sender, const string_t& key, const msgdata_t* info) {
  if (grid_find_node(grid, key, false)) return;
  grid_text_t endpoint, mode_text;
  gridnetworkmode_t mode = GRIDNETWORKMODE_Unknown;
  if (msgdata_get_str(info, nullptr, GRIDFIELD_NodeNetworkMode, mode_text)) mode = gridnetworkmode_from_name(mode_text);
  bool ok = grid_is_ipv4_address(key) && string_ne(key, grid.local_address) &&
            msgdata_get_str(info, nullptr, GRIDFIELD_NodeEndpoint, endpoint) && grid_endpoint_names(endpoint, key) &&
            grid_accepts_networkmode(grid, mode);
  if (!ok) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring GRID node %s listed by: %s",
               log_quote(logquote_t(), key), string_cstr(sender->key));
    return;
  }
  if (!grid_may_learn_node(grid)) return;
  gridnode_t* n = grid_find_node(grid, key, true);
  if (!n) return;
  string_set(n->endpoint, endpoint);
  n->network_mode = mode;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "learned GRID node at: %s from: %s", string_cstr(endpoint),
             string_cstr(sender->key));
}

}  // namespace

// Synchronise ------------------------------------------------------------------------------------

void grid_sync_node(grid_t& grid, gridnode_t* node) {
  if (!node || !zu_ASSERT_TEXT(!node->sync_pending, "!node->sync_pending")) return;
  grid.node_stats_dirty = true;
  if (node->is_local) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "synchronising node: %s", string_cstr(node->key));
  if (!grid_begin(grid, GRIDMSG_Synchronise)) return;
  msg_t* msg = nullptr;
  if (msgwriter_add_bool(grid.builder, GRIDFIELD_NodeSyncLocal, true) &&
      grid_finish_msg(grid, grid.builder, MSGTYPE_Request, &msg))
    // Pending only when it left: a refused send must not block every later one.
    node->sync_pending = grid_send_to_node(grid, node, msg);
  grid_end(grid);
}

void gridnode_sync_check(grid_t& grid, gridnode_t* node, u32 version) {
  if (!node || node->sync_pending || node->sync_version == version) return;
  grid_sync_node(grid, node);
}

bool grid_on_sync_request(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  bool sync_local = false;
  if (msg_data(msg)) msgdata_get_bool(msg_data(msg), nullptr, GRIDFIELD_NodeSyncLocal, sync_local);
  node->sync_counter++;
  gridtask_t* t = grid.task;
  if (!task_complete(t, true)) return true;
  const msg_t* request = &task_data(t)->request;
  bool sent = false;
  if (grid_begin(grid, GRIDMSG_Synchronise)) {
    msg_t* reply = nullptr;
    sent = write_sync_state(grid, node, sync_local, grid.builder) &&
           grid_finish_msg(grid, grid.builder, MSGTYPE_Reply, &reply) && grid_send_reply(grid, request, reply);
    grid_end(grid);
  }
  if (!sent) grid_send_nack(grid, request, nullptr);
  return true;
}

void grid_on_sync_reply(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  const msgdata_t* root = msg_data(msg);
  if (msg_is_nack(msg) || !root) {
    node->sync_pending = false;
    return;
  }
  u32 version = 0;
  if (msgdata_get_u32(root, nullptr, GRIDFIELD_NodeSyncVersion, version)) {
    node->sync_pending = false;
    node->sync_version = version;
    grid.node_stats_dirty = true;
    grid.database_dirty = true;
  }
  for (const msgdata_t* f = msgdata_next(root, nullptr); f; f = msgdata_next(root, f)) {
    if (msgdata_field(f) != GRIDFIELD_NodeInfo || msgdata_type(f) != MSGDATATYPE_Array) {
      grid_handle_info(grid, node, f);
      continue;
    }
    // The reply lists every node the peer knows: its record of itself is taken
    // whole, the others only teach this node where to find them.
    grid_text_t key;
    for (const msgdata_t* c = msgdata_next(f, nullptr); c; c = msgdata_next(f, c)) {
      if (msgdata_type(c) != MSGDATATYPE_Object || !msgdata_get_str(c, nullptr, GRIDFIELD_NodeKey, key)) continue;
      if (string_eq(key, node->key))
        grid_on_node_info(grid, node, c);
      else
        learn_node(grid, node, key, c);
    }
  }
}

// Cameras -----------------------------------------------------------------------------------------

namespace {

// The one camera a record or event names; null when it names none or several.
gridcamera_t* single_camera(grid_t& grid, const msgdata_t* fields, bool create) {
  cameraselection_t sel;
  cameraselection_init(sel);
  bool found = cameraselection_read(grid, fields, sel, create) && sel.mode == CAMERASELECTION_Single;
  gridcamera_t* camera = found ? sel.camera : nullptr;
  cameraselection_free(sel);
  return camera;
}

}  // namespace

bool grid_on_camera_info(grid_t& grid, gridnode_t* sender, const msgdata_t* fields) {
  gridcamera_t* camera = single_camera(grid, fields, true);
  if (!camera) return false;
  // A camera attached to a node is that node's to report: a peer never changes
  // the state of this computer's cameras or of a third node's.
  if (grid_node_is_network(sender) && camera->node && camera->node != sender) {
    grid_peer_log(grid, sender, "ignoring camera %s of another node from: %s", string_cstr(camera->camera.key),
                  string_cstr(sender->key));
    return false;
  }
  bool was_connected = grid_camera_is_connected(camera);
  gridnode_t* target = nullptr;
  grid_text_t key;
  if (msgdata_get_str(fields, nullptr, GRIDFIELD_NodeKey, key)) {
    target = grid_find_node(grid, key, false);
    // A peer places cameras only on itself.
    if (target && sender && sender->is_network && target != sender) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring camera placed on %s by: %s", string_cstr(key),
                 string_cstr(sender->key));
      target = nullptr;
    }
  } else if (sender && sender->is_local) {
    target = sender;
  }
  bool moved = gridnode_add_camera(target, camera);
  u32 flags = 0, values = 0, ranges = 0;
  bool raised = camera_read(camera->camera, fields, flags, values, ranges);
  if (!was_connected && grid_camera_is_connected(camera)) grid.last_connected_camera = camera;
  bool detached = false;
  camerastatus_t status = camera->camera.status;
  if (status == CAMERASTATUS_Absent || status == CAMERASTATUS_Lost) {
    camera->relink_pending = true;
    if (camera->node) detached = gridnode_remove_camera(camera->node, camera);
  }
  if (detached || raised || moved) {
    set_battery_text(camera);
    grid_camera_changed(grid, camera, flags, values, ranges, true);
  }
  if (camera->node && status == CAMERASTATUS_Ready && (moved || camera->relink_pending)) {
    camera->relink_pending = false;
    for (u64 i = 0; i < array_size(camera->photos); ++i) {
      gridphoto_t* p = *array_get(camera->photos, i);
      if (gridnode_add_photo(camera->node, p)) grid_photo_changed(grid, p, true);
      // A photo still on the card of a camera here is found again by its server.
      if (p->photo.location == PHOTOLOCATION_Camera && gridphoto_node_is_local(p)) grid_task_relink_photo(grid, p);
    }
  }
  return true;
}

void grid_on_camera_updated(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  if (msg_data(msg)) grid_on_camera_info(grid, node, msg_data(msg));
}

// Options -------------------------------------------------------------------------------------

namespace {

// Takes an options record; `refused` tells whether a part of it was refused.
bool take_options(grid_t& grid, gridnode_t* sender, const msgdata_t* fields, bool& refused) {
  cameraoptions_t& o = grid.options.camera;
  bool network = sender && sender->is_network;
  // Only a Master sets other nodes' options; a P2P or Slave peer's are its own.
  if (network && sender->network_mode != GRIDNETWORKMODE_Master) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring options from a node that is not a master: %s",
               string_cstr(sender->key));
    return false;
  }
  // An expression that would name photos outside the photo folder is refused from
  // anyone (the rest of the record is taken): taken in advance, it counts as no change.
  grid_text_t expression;
  refused = msgdata_get_str(fields, nullptr, CAMERAFIELD_FilenameExpression, expression) &&
                       string_ne(expression, o.filename_expression) &&
                       !filenameexpression_stays_in_folder(expression);
  if (refused)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "refusing filename expression that leaves the photo folder: %s",
               log_quote(logquote_t(), expression.s));
  cameraoptions_t next;
  cameraoptions_init(next);
  cameraoptions_set(next, o);
  if (refused) string_set(next.filename_expression, expression);
  bool changed = cameraoptions_read(next, fields);
  if (changed && network) {
    // The paths and the name stay this computer's own; a record that differs only
    // in them changes nothing.
    cameraoptions_t own_paths;
    cameraoptions_init(own_paths);
    cameraoptions_set(own_paths, o);
    if (refused) string_set(own_paths.filename_expression, expression);
    string_set(own_paths.download_path, next.download_path);
    string_set(own_paths.fallback_path, next.fallback_path);
    string_set(own_paths.application_name, next.application_name);
    changed = cameraoptions_read(own_paths, fields);
    cameraoptions_free(own_paths);
    string_set(next.download_path, o.download_path);
    string_set(next.fallback_path, o.fallback_path);
    string_set(next.application_name, o.application_name);
  }
  if (refused) string_set(next.filename_expression, o.filename_expression);
  if (changed) cameraoptions_set(o, next);
  cameraoptions_free(next);
  if (changed) grid_send_options(grid, true);
  return changed;
}

}  // namespace

bool grid_on_options_info(grid_t& grid, gridnode_t* sender, const msgdata_t* fields) {
  bool refused = false;
  return take_options(grid, sender, fields, refused);
}

// A SetOptions request is taken from a network node only when it is a Master.
bool grid_on_set_options_request(grid_t& grid, gridnode_t* node, const msg_t* msg) {
  const msgdata_t* root = msg_data(msg);
  bool ok = root && (!grid_node_is_network(node) || node->network_mode == GRIDNETWORKMODE_Master);
  if (root && !ok)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring options from a node that is not a master: %s",
               string_cstr(node->key));
  bool refused = false;
  if (ok) take_options(grid, node, root, refused);
  // The rest of the record was taken, but a part refused is a refused command.
  grid_task_finish(grid, ok && !refused);
  ok = ok && !refused;
  return ok;
}

// Live view and custom text ------------------------------------------------------------------

void grid_on_liveview_updated(grid_t& grid, gridnode_t* sender, const msg_t* msg) {
  const msgdata_t* root = msg_data(msg);
  if (!root) return;
  gridcamera_t* camera = single_camera(grid, root, false);
  const msgdata_t* frame = msgdata_find(root, nullptr, CAMERAFIELD_CameraLiveviewImage);
  if (!camera || !frame || msgdata_type(frame) != MSGDATATYPE_Raw) return;
  // Frames come only from the node the camera is on, one per camera a tick: more
  // would be decoded and passed on for nothing.
  if (grid_node_is_network(sender) && camera->node != sender) return;
  const s64 tick = grid.change_id.counter;
  if (camera->liveview.taken_tick == tick) return;
  buffer_t image;
  buffer_init(image);
  bool taken = msgdata_as_raw(frame, image) && buffer_num_bytes(image) > 0;
  if (taken) {
    gridcamera_set_liveview_frame(camera, image);
    camera->liveview.taken_tick = tick;
  }
  buffer_free(image);
  if (taken && grid_admit(grid, GRIDTASK_Event)) grid_task_liveview_event(grid, camera);
}

void grid_task_liveview_event(grid_t& grid, gridcamera_t* camera) {
  if (!camera || !grid_begin(grid, GRIDMSG_LiveviewUpdated)) return;
  msgwriter_t& w = grid.builder;
  msg_t* event = nullptr;
  if (msgwriter_add_str(w, CAMERAFIELD_CameraSelection, cameraselectionmode_name(CAMERASELECTION_Single)) &&
      msgwriter_add_str(w, CAMERAFIELD_CameraKey, camera->camera.key) &&
      msgwriter_add_raw(w, CAMERAFIELD_CameraLiveviewImage, camera->camera.liveview.image) &&
      grid_finish_msg(grid, w, MSGTYPE_Event, &event))
    grid_publish_event(grid, event);
  grid_end(grid);
}

void grid_on_custom_text(grid_t& grid, gridnode_t*, const msg_t* msg) {
  grid_text_t text;
  if (!msg_data(msg) || !msgdata_get_str(msg_data(msg), nullptr, GRIDFIELD_CustomText, text)) return;
  if (!grid_begin(grid, GRIDMSG_RelayCustomText)) return;
  msg_t* event = nullptr;
  if (msgwriter_add_str(grid.builder, GRIDFIELD_CustomText, text) &&
      grid_finish_msg(grid, grid.builder, MSGTYPE_Event, &event))
    grid_publish_event(grid, event);
  grid_end(grid);
}

}  // namespace zu
