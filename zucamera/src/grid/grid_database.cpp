// The camera database file: every camera the grid has known, with the operator's
// metadata, and the network nodes worth reconnecting to, kept across runs as one
// JSON file. Values of the wrong JSON type read as empty text or 0.
#include <cstdint>

#include "grid_private.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_json.h"

namespace zu {

namespace {

void read_text(const jsonnode_t* object, const char* key, string_t& out) {
  string_t name;
  string_init_const(name, key);
  const jsonnode_t* n = jsonnode_find(object, name);
  if (n && jsonnode_type(n) == JSONTYPE_String)
    string_set(out, jsonnode_string(n));
  else
    string_clear(out);
}

s64 read_integer(const jsonnode_t* object, const char* key) {
  string_t name;
  string_init_const(name, key);
  const jsonnode_t* n = jsonnode_find(object, name);
  s64 value = 0;
  if (!n || jsonnode_type(n) != JSONTYPE_Number || !jsonnode_signed(n, value)) return 0;
  return value;
}

// The list under `key`; false when the key holds anything but a list.
bool find_array(const jsonnode_t* root, const char* key, const jsonnode_t*& list) {
  string_t name;
  string_init_const(name, key);
  const jsonnode_t* n = jsonnode_find(root, name);
  list = n && jsonnode_type(n) == JSONTYPE_Array ? n : nullptr;
  return !n || list;
}

struct cameraentry_t {
  grid_text_t serial, name, group, make, model, orientation;
};

// False when the entry is skipped.
bool load_camera(grid_t& grid, const jsonnode_t* e, bool migrated) {
  cameraentry_t c;
  read_text(e, "serial_number", c.serial);
  read_text(e, "name", c.name);
  read_text(e, "group", c.group);
  read_text(e, "make", c.make);
  read_text(e, "model", c.model);
  read_text(e, "orientation", c.orientation);
  s64 trigger_index = read_integer(e, "trigger_index");
  s64 timestamp = read_integer(e, "timestamp");
  // An earlier program's names were never stamped: they count as edited now.
  if (migrated && timestamp == 0) timestamp = clock_wall_us();
  if (string_is_empty(c.name)) string_set(c.name, c.model);
  if (string_is_empty(c.serial) || string_is_empty(c.make) || string_is_empty(c.model)) return false;
  camera_normalise_serial(c.serial);
  string_trim(c.name, utf8_is_space);
  string_trim(c.group, utf8_is_space);
  string_trim(c.make, utf8_is_space);
  string_trim(c.model, utf8_is_space);
  static const string_t canon = ZU_STR("Canon");
  if (string_eq(c.make, canon)) string_set_cstr(c.make, "Canon Inc.");
  grid_text_t key;
  if (!camera_make_key(key, c.serial, c.make, c.model)) return false;
  gridcamera_t* camera = grid_find_camera(grid, key, true);
  if (!camera) return false;
  string_set(camera->camera.serial_number, c.serial);
  string_set(camera->camera.make, c.make);
  string_set(camera->camera.model, c.model);
  // Set without a change notice (the database loads before anyone listens), but
  // what GetCamera kept of the camera must not outlive it.
  camera->update_count++;
  camerametadata_t m;
  camerametadata_init(m);
  m.timestamp = timestamp;
  string_set(m.name, c.name);
  string_set(m.group, c.group);
  // An index beyond 32 bits would wrap into another camera's: refused, not cut.
  if (trigger_index < s64(INT32_MIN) || trigger_index > s64(INT32_MAX)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "camera database trigger_index out of range for %s: %lld",
               log_quote(logquote_t(), key), (long long)trigger_index);
    trigger_index = 0;
  }
  m.trigger_index = s32(trigger_index);
  orientation_t o = orientation_from_name(c.orientation);
  m.orientation = orientation_is_valid(o) ? o : ORIENTATION_None;
  camerametadatarecord_merge(camera->camera.metadata, m);
  camerametadata_free(m);
  return true;
}

// False when the entry is skipped.
bool load_node(grid_t& grid, const jsonnode_t* e) {
  grid_text_t address, endpoint;
  read_text(e, "address", address);
  read_text(e, "endpoint", endpoint);
  string_t manual_key;
  string_init_const(manual_key, "is_manual");
  const jsonnode_t* manual = jsonnode_find(e, manual_key);
  if (string_is_empty(address)) return false;
  gridnode_t* node = grid_find_node(grid, address, true);
  if (!node) return false;
  // This computer's own address names the local node, which keeps its own endpoint.
  if (node->is_local) return true;
  string_set(node->endpoint, endpoint);
  node->is_manual = manual && jsonnode_type(manual) == JSONTYPE_True;
  return true;
}

bool write_camera(jsonwriter_t& w, gridcamera_t* camera) {
  const camera_t& c = camera->camera;
  const camerametadata_t& m = camerametadatarecord_get(camera->camera.metadata);
  jsonblock_t object;
  if (!jsonwriter_begin(w, JSONTYPE_Object, object, true)) return false;
  bool ok = jsonwriter_add_string(w, ZU_STR("serial_number"), c.serial_number) &&
            jsonwriter_add_string(w, ZU_STR("make"), c.make) && jsonwriter_add_string(w, ZU_STR("model"), c.model) &&
            jsonwriter_add_string(w, ZU_STR("name"), m.name) && jsonwriter_add_string(w, ZU_STR("group"), m.group) &&
            jsonwriter_add_int(w, ZU_STR("timestamp"), m.timestamp) &&
            jsonwriter_add_string(w, ZU_STR("orientation"), orientation_name(m.orientation)) &&
            jsonwriter_add_int(w, ZU_STR("trigger_index"), m.trigger_index);
  jsonwriter_end(w);
  return ok;
}

bool node_is_remembered(const grid_t& grid, const gridnode_t* n) {
  return n->is_network && n->status != GRIDNODESTATUS_Removed && (n->is_manual || n->connected_cameras != 0) &&
         grid_accepts_networkmode(grid, n->network_mode);
}

bool write_node(jsonwriter_t& w, const gridnode_t* n) {
  jsonblock_t object;
  if (!jsonwriter_begin(w, JSONTYPE_Object, object, true)) return false;
  bool ok = jsonwriter_add_string(w, ZU_STR("address"), n->key) &&
            jsonwriter_add_string(w, ZU_STR("endpoint"), n->endpoint) &&
            jsonwriter_add_bool(w, ZU_STR("is_manual"), n->is_manual);
  jsonwriter_end(w);
  return ok;
}

bool write_database(grid_t& grid, jsonwriter_t& w) {
  jsonblock_t root, cameras, nodes;
  if (!jsonwriter_begin(w, JSONTYPE_Object, root, true)) return false;
  bool ok = jsonwriter_begin_named(w, JSONTYPE_Array, cameras, ZU_STR("cameras"), true);
  for (u64 i = 0; ok && i < array_size(grid.camera_list); ++i) ok = write_camera(w, *array_get(grid.camera_list, i));
  if (ok) jsonwriter_end(w);
  ok = ok && jsonwriter_begin_named(w, JSONTYPE_Array, nodes, ZU_STR("nodes"), true);
  for (u64 i = 0; ok && i < array_size(grid.node_list); ++i) {
    const gridnode_t* n = *array_get(grid.node_list, i);
    if (node_is_remembered(grid, n)) ok = write_node(w, n);
  }
  if (ok) jsonwriter_end(w);
  jsonwriter_end(w);
  return ok;
}

}  // namespace

void grid_load_database(grid_t& grid, const string_t& path, bool migrated) {
  grid_text_t text;
  s64 timestamp = 0;
  if (!filesys_load_text_str(path, text, timestamp)) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_App, "unable to load camera database");
    filesys_set_aside(path, LOGCATEGORY_App);  // a NUL byte, UTF-16, no permission
    return;
  }
  jsondoc_t doc;
  jsondoc_init(doc);
  if (!jsondoc_parse(doc, text) || jsonnode_type(jsondoc_root(doc)) != JSONTYPE_Object) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "unable to read camera database");
    jsondoc_free(doc);
    // The shutdown save would overwrite what could not be read: keep it beside.
    filesys_set_aside(path, LOGCATEGORY_App);
    return;
  }
  const jsonnode_t* root = jsondoc_root(doc);
  const jsonnode_t* list = nullptr;
  bool whole = find_array(root, "cameras", list);
  for (const jsonnode_t* e = list ? jsonnode_next(list, nullptr) : nullptr; e; e = jsonnode_next(list, e))
    whole = jsonnode_type(e) == JSONTYPE_Object && load_camera(grid, e, migrated) && whole;
  whole = find_array(root, "nodes", list) && whole;
  for (const jsonnode_t* e = list ? jsonnode_next(list, nullptr) : nullptr; e; e = jsonnode_next(list, e))
    whole = jsonnode_type(e) == JSONTYPE_Object && load_node(grid, e) && whole;
  jsondoc_free(doc);
  GRID_NOTIFY(grid, on_camera_groups_updated);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "camera database loaded from: %s", string_cstr(path));
  if (!whole) {
    // The shutdown save would drop the entries that were skipped: keep the file beside.
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "unable to read camera database");
    filesys_set_aside(path, LOGCATEGORY_App);
  }
}

void grid_save_database(grid_t& grid, const string_t& path) {
  jsonwriter_t w;
  jsonwriter_init(w);
  jsonwriter_lock(w);
  bool ok = write_database(grid, w) && filesys_save_text_str(path, w.output, FILEFLAG_SafeSave);
  if (ok)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "camera database saved to: %s", string_cstr(path));
  else
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to save camera database");
  jsonwriter_unlock(w);
  jsonwriter_free(w);
}

}  // namespace zu
