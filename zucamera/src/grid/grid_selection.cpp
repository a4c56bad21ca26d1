// Selections: their records, resolving one into grid objects, and writing one
// into a message and reading it back.
#include "grid_private.h"

namespace zu {

// Turns a selection, which is a mode plus the object, list or group that mode uses, into grid
// objects, and carries it through messages. A writer sends the mode by name and then only the
// field that mode needs; the reader looks the keys up again with the grid's find functions, which
// may create records. Selections hold plain pointers to records and do not own them. Key lists
// pass through the shared grid.scratch_keys in both directions, so one list must be finished
// before the next begins.
void cameraselection_init(cameraselection_t& s) {
  s.mode = CAMERASELECTION_None;
  s.camera = nullptr;
  array_init(s.cameras);
  string_init(s.group);
}

// Also the first step of cameraselection_free and cameraselection_read, so the selection must have
// been initialised before either.
void cameraselection_clear(cameraselection_t& s) {
  s.mode = CAMERASELECTION_None;
  s.camera = nullptr;
  array_clear(s.cameras);
  string_clear(s.group);
}

void cameraselection_free(cameraselection_t& s) {
  cameraselection_clear(s);
  array_free(s.cameras);
  string_free(s.group);
}

// Checks only that the member the mode uses is filled. A group name that no camera carries is
// still valid and resolves to an empty list, and All is valid even when the grid has no cameras.
bool cameraselection_is_valid(const cameraselection_t& s) {
  switch (s.mode) {
    case CAMERASELECTION_Single:
      return s.camera != nullptr;
    case CAMERASELECTION_Group:
      return string_not_empty(s.group);
    case CAMERASELECTION_Multiple:
      return array_not_empty(s.cameras);
    case CAMERASELECTION_All:
      return true;
    default:
      return false;
  }
}

// Copies pointers and not records, so both selections then name the same cameras.
void cameraselection_set(cameraselection_t& dst, const cameraselection_t& src) {
  dst.mode = src.mode;
  dst.camera = src.camera;
  array_set(dst.cameras, src.cameras);
  string_set(dst.group, src.group);
}

void nodeselection_set(nodeselection_t& dst, const nodeselection_t& src) {
  dst.mode = src.mode;
  dst.node = src.node;
  array_set(dst.nodes, src.nodes);
}

void photoselection_set(photoselection_t& dst, const photoselection_t& src) {
  dst.mode = src.mode;
  dst.photo = src.photo;
  array_set(dst.photos, src.photos);
}

// Resolving ------------------------------------------------------------------------------

namespace {

// Single, Multiple and All in one body; `mode` counts Single 1, Multiple 2, All 3.
template <class T>
void resolve(u32 mode, T* one, const array_t<T*>& many, const array_t<T*>& all, array_t<T*>& out) {
  // Clearing first means old entries do not survive, whatever the mode. It also means that out
  // must not be the selection's own list, which would be emptied before it is copied.
  array_clear(out);
  switch (mode) {
    case 1:
      if (one) array_append(out, one);
      break;
    case 2:
      array_set(out, many);
      break;
    case 3:
      array_set(out, all);
      break;
    default:
      // Mode 0 ends here with an empty list, so callers should settle that something is selected
      // before they resolve it.
      zu_ASSERT_TEXT(false, "selection mode is Single, Multiple or All");
      break;
  }
}

// The camera modes include Group, so they are mapped by name where the other kinds cast their mode
// directly. None and Group both give 0, and grid_resolve_cameras takes Group out beforehand.
u32 camera_mode_as_common(cameraselectionmode_t m) {
  return m == CAMERASELECTION_Single ? 1 : m == CAMERASELECTION_Multiple ? 2 : m == CAMERASELECTION_All ? 3 : 0;
}

// A group is no more than a text in each camera's metadata. Membership is compared afresh each
// time and follows a changed group at once.
bool in_group(gridcamera_t* c, const string_t& group) {
  return string_eq(camerametadatarecord_get(c->camera.metadata).group, group);
}

}  // namespace

void grid_resolve_cameras(grid_t& grid, const cameraselection_t& sel, array_t<gridcamera_t*>& out) {
  if (sel.mode != CAMERASELECTION_Group) {
    resolve(camera_mode_as_common(sel.mode), sel.camera, sel.cameras, grid.camera_list, out);
    return;
  }
  array_clear(out);
  // Walks the whole camera list, so the result keeps the list's order.
  for (u64 i = 0; i < array_size(grid.camera_list); ++i) {
    gridcamera_t* c = *array_get(grid.camera_list, i);
    if (in_group(c, sel.group)) array_append(out, c);
  }
}

void grid_resolve_nodes(grid_t& grid, const nodeselection_t& sel, array_t<gridnode_t*>& out) {
  // The cast holds only while the enum has Single 1, Multiple 2 and All 3; reordering it would
  // pick the wrong branch without an error. Photos and barcodes depend on the same numbers.
  resolve(u32(sel.mode), sel.node, sel.nodes, grid.node_list, out);
}

void grid_resolve_photos(grid_t& grid, const photoselection_t& sel, array_t<gridphoto_t*>& out) {
  resolve(u32(sel.mode), sel.photo, sel.photos, grid.photo_list, out);
}

void grid_resolve_barcodes(grid_t& grid, const barcodeselection_t& sel, array_t<gridbarcode_t*>& out) {
  resolve(u32(sel.mode), sel.barcode, sel.barcodes, grid.barcode_list, out);
}

// Gives the camera that would come first in grid_resolve_cameras, without building a list. Null
// means that the selection is None or leads to no camera.
gridcamera_t* grid_first_camera(grid_t& grid, const cameraselection_t& sel) {
  switch (sel.mode) {
    case CAMERASELECTION_Single:
      return sel.camera;
    case CAMERASELECTION_Group:
      for (u64 i = 0; i < array_size(grid.camera_list); ++i)
        if (in_group(*array_get(grid.camera_list, i), sel.group)) return *array_get(grid.camera_list, i);
      return nullptr;
    case CAMERASELECTION_Multiple:
      return array_not_empty(sel.cameras) ? *array_get(sel.cameras, 0) : nullptr;
    case CAMERASELECTION_All:
      return array_not_empty(grid.camera_list) ? *array_get(grid.camera_list, 0) : nullptr;
    default:
      return nullptr;
  }
}

// The local node goes out under the grid's network address, and grid_find_node turns that address
// back into the local node. Other nodes use their own key, so the pointer must not be null.
const string_t& grid_node_message_key(const grid_t& grid, const gridnode_t* node) {
  return node == grid.local_node ? grid.local_address : node->key;
}

// Switches on the same test as the key, so that the two agree: a peer that learns of a node checks
// the endpoint against the key's address.
const string_t& grid_node_message_endpoint(const grid_t& grid, const gridnode_t* node) {
  return node == grid.local_node ? grid.local_endpoint : node->endpoint;
}

// In messages --------------------------------------------------------------------------------

namespace {

template <class T>
bool write_keys(grid_t& grid, msgwriter_t& w, u16 field, const array_t<T*>& list,
                const string_t& (*key_of)(grid_t&, T*)) {
  // The shared list may still hold keys from an earlier read or write. An empty selection is
  // written as an empty list, which read_keys then reports as false.
  stringarray_clear(grid.scratch_keys);
  for (u64 i = 0; i < array_size(list); ++i) stringarray_append(grid.scratch_keys, key_of(grid, *array_get(list, i)));
  return msgwriter_add_astr(w, field, grid.scratch_keys);
}

const string_t& camera_key_of(grid_t&, gridcamera_t* c) { return c->camera.key; }
// Uses the message key, so the local node appears in a list under the same address as in a Single
// selection.
const string_t& node_key_of(grid_t& g, gridnode_t* n) { return grid_node_message_key(g, n); }
const string_t& photo_key_of(grid_t&, gridphoto_t* p) { return p->photo.key; }

// Multiple: every key that names an object, in order; true when one did.
template <class T>
bool read_keys(grid_t& grid, const msgdata_t* body, u16 field, bool create, array_t<T*>& out,
               T* (*find)(grid_t&, const string_t&, bool)) {
  if (!msgdata_copy_astr(body, nullptr, field, grid.scratch_keys)) return false;
  // A key that leads to no object is skipped: for A, B, C with B unknown and create false, the
  // result is A, C and true. Repeated keys are kept, so an object can appear twice.
  for (u64 i = 0; i < stringarray_size(grid.scratch_keys); ++i)
    if (T* obj = find(grid, stringarray_get(grid.scratch_keys, i), create)) array_append(out, obj);
  return array_not_empty(out);
}

}  // namespace

// The mode is written before the rest is checked. After false the writer may hold half a
// selection, and the message must not be sent.
bool cameraselection_write(grid_t& grid, msgwriter_t& w, const cameraselection_t& sel) {
  if (!msgwriter_add_str(w, CAMERAFIELD_CameraSelection, cameraselectionmode_name(sel.mode))) return false;
  switch (sel.mode) {
    case CAMERASELECTION_Single:
      return sel.camera && msgwriter_add_str(w, CAMERAFIELD_CameraKey, sel.camera->camera.key);
    case CAMERASELECTION_Group:
      return msgwriter_add_str(w, CAMERAFIELD_CameraGroup, sel.group);
    case CAMERASELECTION_Multiple:
      return write_keys(grid, w, CAMERAFIELD_CameraKeys, sel.cameras, camera_key_of);
    case CAMERASELECTION_All:
      return true;
    default:
      return false;
  }
}

bool nodeselection_write(grid_t& grid, msgwriter_t& w, const nodeselection_t& sel) {
  if (!msgwriter_add_str(w, GRIDFIELD_NodeSelection, nodeselectionmode_name(sel.mode))) return false;
  switch (sel.mode) {
    case NODESELECTION_Single:
      // The null test comes first because grid_node_message_key reads the node's key.
      return sel.node && msgwriter_add_str(w, GRIDFIELD_NodeKey, grid_node_message_key(grid, sel.node));
    case NODESELECTION_Multiple:
      return write_keys(grid, w, GRIDFIELD_NodeKeys, sel.nodes, node_key_of);
    case NODESELECTION_All:
      return true;
    default:
      return false;
  }
}

bool photoselection_write(grid_t& grid, msgwriter_t& w, const photoselection_t& sel) {
  if (!msgwriter_add_str(w, CAMERAFIELD_PhotoSelection, photoselectionmode_name(sel.mode))) return false;
  switch (sel.mode) {
    case PHOTOSELECTION_Single:
      return sel.photo && msgwriter_add_str(w, CAMERAFIELD_PhotoKey, sel.photo->photo.key);
    case PHOTOSELECTION_Multiple:
      return write_keys(grid, w, CAMERAFIELD_PhotoKeys, sel.photos, photo_key_of);
    case PHOTOSELECTION_All:
      return true;
    default:
      return false;
  }
}

bool cameraselection_read(grid_t& grid, const msgdata_t* body, cameraselection_t& sel, bool create) {
  // Leaves only what this message says. On false the mode may already be set, so callers must go
  // by the result and not by the mode.
  cameraselection_clear(sel);
  grid_text_t text;
  if (!msgdata_get_str(body, nullptr, CAMERAFIELD_CameraSelection, text)) return false;
  sel.mode = cameraselectionmode_from_name(text);
  switch (sel.mode) {
    case CAMERASELECTION_All:
      return true;
    case CAMERASELECTION_Single:
      if (!msgdata_get_str(body, nullptr, CAMERAFIELD_CameraKey, text)) return false;
      // With create set, an unknown key makes a camera record and raises its added notice, so
      // reading a message can change the grid.
      sel.camera = grid_find_camera(grid, text, create);
      return sel.camera != nullptr;
    case CAMERASELECTION_Group:
      // The group is taken by name alone; whether any camera belongs to it shows only when the
      // selection is resolved.
      return msgdata_copy_str(body, nullptr, CAMERAFIELD_CameraGroup, sel.group);
    case CAMERASELECTION_Multiple:
      return read_keys(grid, body, CAMERAFIELD_CameraKeys, create, sel.cameras, grid_find_camera);
    default:
      return false;
  }
}

bool nodeselection_read(grid_t& grid, const msgdata_t* body, nodeselection_t& sel, bool create) {
  selection_clear(sel);
  grid_text_t text;
  // A message without a selection mode names one node.
  sel.mode = msgdata_get_str(body, nullptr, GRIDFIELD_NodeSelection, text) ? nodeselectionmode_from_name(text)
                                                                           : NODESELECTION_Single;
  switch (sel.mode) {
    case NODESELECTION_All:
      return true;
    case NODESELECTION_Single:
      if (!msgdata_get_str(body, nullptr, GRIDFIELD_NodeKey, text)) return false;
      // A key equal to this computer's address gives the local node, whatever create says.
      sel.node = grid_find_node(grid, text, create);
      return sel.node != nullptr;
    case NODESELECTION_Multiple:
      return read_keys(grid, body, GRIDFIELD_NodeKeys, create, sel.nodes, grid_find_node);
    default:
      return false;
  }
}

bool photoselection_read(grid_t& grid, const msgdata_t* body, photoselection_t& sel, bool create) {
  selection_clear(sel);
  grid_text_t text;
  // The mode is required here, whereas a node selection without one is read as Single.
  if (!msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoSelection, text)) return false;
  sel.mode = photoselectionmode_from_name(text);
  switch (sel.mode) {
    case PHOTOSELECTION_All:
      return true;
    case PHOTOSELECTION_Single:
      if (!msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoKey, text)) return false;
      sel.photo = grid_find_photo(grid, text, create);
      return sel.photo != nullptr;
    case PHOTOSELECTION_Multiple:
      return read_keys(grid, body, CAMERAFIELD_PhotoKeys, create, sel.photos, grid_find_photo);
    default:
      return false;
  }
}

gridphoto_t* grid_single_photo(grid_t& grid, const msgdata_t* fields, bool create) {
  if (!fields) return nullptr;
  photoselection_t sel;
  selection_init(sel);
  // A well-formed selection of several photos, or of all, also counts as not found.
  bool found = photoselection_read(grid, fields, sel, create) && sel.mode == PHOTOSELECTION_Single;
  gridphoto_t* photo = found ? sel.photo : nullptr;
  // Frees the selection's own storage only; the photo belongs to the grid and the pointer stays
  // usable.
  selection_free(sel);
  return photo;
}

}  // namespace zu
