// The grid's records: their start values and freeing, the find functions that
// create a record on first sight, and barcode records with their display text.
#include "grid_private.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_vcard.h"

namespace zu {

// Keeps four kinds of record, namely nodes, cameras, photos and barcodes, each in two structures
// at once: a table for lookup by key and a list for walking in order. The grid_find functions
// share one template that looks a key up and, if asked, builds, keys and stores a new record. They
// compare the list's size before and after to tell a new record from a found one, and only a new
// one raises the added notice. Each init function zeroes the whole struct first, so it must run
// before a key or any other value is set.
void grid_now_text(string_t& out) {
  datetime_t now;
  datetime_init(now);
  datetime_now(now);
  datetime_format(now, out);
}

void gridnode_init(gridnode_t& n) {
  std::memset(static_cast<void*>(&n), 0, sizeof n);
  string_init(n.key);
  string_init(n.name);
  string_init(n.version);
  string_init(n.platform);
  string_init(n.endpoint);
  n.status = GRIDNODESTATUS_Disconnected;
  // A new record counts as a network peer, so grid_send_to_node holds it to the Ready status until
  // this flag is changed.
  n.is_network = true;
  n.log_attempts = true;
  n.network_mode = GRIDNETWORKMODE_Unknown;
  n.start_time = clock_epoch_ms();
  array_init(n.cameras);
  array_init(n.photos);
  array_init(n.pending_requests);
  timer_init(n.retry_timer);
  timer_init(n.timeout_timer);
  loglimit_init(n.log_limit);
  msgsocket_init(n.socket);
}

// Releases what the members hold but not the node's own memory; find_or_create frees that as a
// separate step.
void gridnode_free(gridnode_t& n) {
  string_free(n.key);
  string_free(n.name);
  string_free(n.version);
  string_free(n.platform);
  string_free(n.endpoint);
  array_free(n.cameras);
  array_free(n.photos);
  array_free(n.pending_requests);
  msgsocket_free(n.socket);
}

void gridcamera_init(gridcamera_t& c) {
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  camera_init(c.camera);
  buffer_init(c.info.bytes);
  buffer_set_tag(c.info.bytes, tag_make("cin"));
  version_init(c.info.metadata_version);
  // Starts true so that grid_on_camera_info attaches the camera's photos the first time it is
  // Ready on a node; that function sets it again when the camera is Absent or Lost.
  c.relink_pending = true;
  string_init(c.battery_text);
  version_init(c.liveview.decoded_version);
  decodedimage_init(c.liveview.slots[0]);
  decodedimage_init(c.liveview.slots[1]);
  // Live view drops a frame whose tick equals this one. The zero left by the memset would match a
  // change counter still at 0, while -1 does not.
  c.liveview.taken_tick = -1;
  array_init(c.photos);
}

void gridcamera_free(gridcamera_t& c) {
  camera_free(c.camera);
  buffer_free(c.info.bytes);
  version_free(c.info.metadata_version);
  string_free(c.battery_text);
  version_free(c.liveview.decoded_version);
  decodedimage_free(c.liveview.slots[0]);
  decodedimage_free(c.liveview.slots[1]);
  array_free(c.photos);
}

void gridphoto_init(gridphoto_t& p) {
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  photo_init(p.photo);
  string_init(p.added_time);
  string_init(p.local_hash);
  path_init(p.record_path);
  p.transfer.status = GRIDTRANSFERSTATUS_None;
  // Stamps the creation time; it has to follow the string_init of the same member.
  grid_now_text(p.added_time);
}

void gridphoto_free(gridphoto_t& p) {
  photo_free(p.photo);
  string_free(p.added_time);
  string_free(p.local_hash);
  path_free(p.record_path);
  gridphoto_transfer_free(p);
}

// Gathers the photo's own texts and three of the grid's into one list for string_pack. The key is
// among the packed texts, so a successful pack must be followed by a rekey of the table entry.
void gridphoto_pack(grid_t& grid, gridphoto_t& p) {
  // Room for the photo's texts plus the three added in the loop below; a fourth one there needs a
  // larger size here.
  string_t* texts[PHOTO_NumTexts + 3];
  u32 n = photo_texts(p.photo, texts);
  for (string_t* t : {&p.added_time, &p.local_hash, &p.record_path.path}) texts[n++] = t;
  // The table holds the key's text by pointer: the old text stays readable until
  // the entry has the new one.
  const string_t& key = p.photo.key;
  void* old_key = buffer_pin_source(key.buffer, key.buffer.data);
  photo_share(p.photo);
  if (string_pack(texts, n, tag_make("pho"))) gridtable_rekey(grid.photo_table, key);
  // Runs whether or not the pack succeeded, and only after the rekey has finished with the old
  // text.
  memory_free(old_key);
}

void gridbarcode_init(gridbarcode_t& b) {
  std::memset(static_cast<void*>(&b), 0, sizeof b);
  string_init(b.key);
  string_init(b.text);
  string_init(b.display_text);
  string_init(b.added_time);
  grid_now_text(b.added_time);
}

void gridbarcode_free(gridbarcode_t& b) {
  string_free(b.key);
  string_free(b.text);
  string_free(b.display_text);
  string_free(b.added_time);
}

// Find-or-create ----------------------------------------------------------------------

namespace {

// The table keeps untyped pointers and gets at a record's key through these readers. Camera and
// photo keys sit one level down, in the nested camera or photo.
const string_t& node_key(const void* o) { return static_cast<const gridnode_t*>(o)->key; }
const string_t& camera_key(const void* o) { return static_cast<const gridcamera_t*>(o)->camera.key; }
const string_t& photo_key(const void* o) { return static_cast<const gridphoto_t*>(o)->photo.key; }
const string_t& barcode_key(const void* o) { return static_cast<const gridbarcode_t*>(o)->key; }

// One body for the four kinds: allocate, initialise, key, index, insert, append.
template <class T>
T* find_or_create(grid_t& grid, gridtable_t& table, array_t<T*>& list, const string_t& key, bool create,
                  gridkey_fn key_of, u32 tag, void (*init)(T&), void (*fini)(T&), string_t& (*key_slot)(T&)) {
  if (string_is_empty(key)) return nullptr;
  if (T* found = static_cast<T*>(gridtable_find(table, key))) return found;
  if (!create) return nullptr;
  T* obj = static_cast<T*>(memory_alloc(sizeof(T), alignof(T), tag, 0));
  if (!obj) return nullptr;
  // The init function zeroes the object, so key, index and grid pointer can only be set after it.
  init(*obj);
  string_set(key_slot(*obj), key);
  // This is the slot the append below will fill: with 3 records in the list, the new one gets
  // index 3.
  obj->index = array_size(list);
  if constexpr (requires { obj->grid; }) obj->grid = &grid;
  bool ok = gridtable_insert(table, obj, key_of);
  // If the append fails, the table entry must go too, or it would point at the object freed below.
  if (ok && !array_append(list, obj)) {
    gridtable_remove(table, key);
    ok = false;
  }
  if (!ok) {
    fini(*obj);
    memory_free(obj);
    return nullptr;
  }
  return obj;
}

// These give the shared body a writable key. They are used once, between init and insertion; after
// that the table relies on the key's text.
string_t& node_slot(gridnode_t& n) { return n.key; }
string_t& camera_slot(gridcamera_t& c) { return c.camera.key; }
string_t& photo_slot(gridphoto_t& p) { return p.photo.key; }
string_t& barcode_slot(gridbarcode_t& b) { return b.key; }

}  // namespace

gridnode_t* grid_find_node(grid_t& grid, const string_t& key, bool create) {
  if (string_is_empty(key)) return nullptr;
  // Messages name this computer by its network address, so that address leads to the local node.
  // Without this step, a call with create set could make a second node for the same computer.
  if (grid.local_node && string_not_empty(grid.local_address) && string_eq(key, grid.local_address))
    return grid.local_node;
  u64 before = array_size(grid.node_list);
  gridnode_t* n = find_or_create(grid, grid.node_table, grid.node_list, key, create, node_key, tag_make("nod"),
                                 gridnode_init, gridnode_free, node_slot);
  if (n && array_size(grid.node_list) > before) GRID_NOTIFY(grid, on_node_added, n);
  return n;
}

gridcamera_t* grid_find_camera(grid_t& grid, const string_t& key, bool create) {
  u64 before = array_size(grid.camera_list);
  gridcamera_t* c = find_or_create(grid, grid.camera_table, grid.camera_list, key, create, camera_key, tag_make("cam"),
                                   gridcamera_init, gridcamera_free, camera_slot);
  if (c && array_size(grid.camera_list) > before) {
    // Needs the key that find_or_create has just set, and comes before the notice so that
    // listeners meet a camera whose metadata record is open.
    camerametadatarecord_open(c->camera.metadata, c->camera.key);
    GRID_NOTIFY(grid, on_camera_added, c);
  }
  return c;
}

gridphoto_t* grid_find_photo(grid_t& grid, const string_t& key, bool create) {
  u64 before = array_size(grid.photo_list);
  gridphoto_t* p = find_or_create(grid, grid.photo_table, grid.photo_list, key, create, photo_key, tag_make("pho"),
                                  gridphoto_init, gridphoto_free, photo_slot);
  if (p && array_size(grid.photo_list) > before) GRID_NOTIFY(grid, on_photo_added, p);
  return p;
}

gridbarcode_t* grid_find_barcode(grid_t& grid, const string_t& key, bool create) {
  u64 before = array_size(grid.barcode_list);
  gridbarcode_t* b = find_or_create(grid, grid.barcode_table, grid.barcode_list, key, create, barcode_key,
                                    tag_make("bar"), gridbarcode_init, gridbarcode_free, barcode_slot);
  if (b && array_size(grid.barcode_list) > before) GRID_NOTIFY(grid, on_barcode_added, b);
  return b;
}

// Barcodes --------------------------------------------------------------------------------

void gridbarcode_display_text(const string_t& text, string_t& out) {
  vcard_t card;
  vcard_init(card);
  if (!vcard_parse(card, text)) {
    string_set(out, text);
    vcard_free(card);
    return;
  }
  static const string_t version = ZU_STR("VERSION");
  string_set_cstr(out, "VCARD");
  for (u64 i = 0; i < stringarray_size(card.names); ++i) {
    if (string_eq(stringarray_get(card.names, i), version)) continue;
    // Names and values are read as parallel arrays, so one index fits both.
    string_appendf(out, ", %s", string_cstr(stringarray_get(card.values, i)));
    // Tested after the append, so the text can pass 50: "VCARD" is 5 long, and a first value of 60
    // makes 5 + 2 + 60 = 67 before the loop ends.
    if (string_length(out) > 50) break;
  }
  vcard_free(card);
}

// Has to be called after each change of the text, since the display text is stored and not worked
// out on reading.
void gridbarcode_update_text(grid_t& grid, gridbarcode_t* b) {
  if (!b) return;
  gridbarcode_display_text(b->text, b->display_text);
  GRID_NOTIFY(grid, on_barcode_updated, b);
}

gridbarcode_t* grid_add_barcode(grid_t& grid, gridcamera_t* camera, const string_t& text) {
  if (string_is_empty(text)) return nullptr;
  string_t key;
  string_init(key);
  string_set_uuid(key);
  // The key is a fresh UUID, so this creates a record each time; the same text added twice gives
  // two records.
  gridbarcode_t* b = grid_find_barcode(grid, key, true);
  string_free(key);
  if (!b) return nullptr;
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_Camera, "created barcode record");
  // The added notice has already gone out with an empty text; listeners get the text and camera
  // with the updated notice below.
  string_set(b->text, text);
  b->camera = camera;
  gridbarcode_update_text(grid, b);
  return b;
}

}  // namespace zu
