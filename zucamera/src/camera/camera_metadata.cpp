// Camera metadata and the shared record that holds it per camera key. The stored
// value and every holder's copy own their texts privately, so no string storage is
// shared between the threads that hold the same camera.
#include "zu/camera/camera_metadata.h"

#include "zu/core/core_clock.h"

namespace zu {

namespace {

// Copies the characters of src, so dst keeps no tie to its storage. Copying a text onto itself
// returns early, because the clear below would wipe the source before it was read.
void text_copy(string_t& dst, const string_t& src) {
  if (&dst == &src) return;
  string_clear(dst);
  string_set_n(dst, string_cstr(src), string_length(src));
}

// Handed to record_unlock with the value, for the record to release it later. The texts are freed
// first, since they sit inside the block that memory_free gives back.
void stored_atfree(void* ptr, void*) {
  camerametadata_free(*static_cast<camerametadata_t*>(ptr));
  memory_free(ptr);
}

camerametadata_t* stored_create() {
  void* mem = memory_alloc(sizeof(camerametadata_t), alignof(camerametadata_t), tag_make("cam"), 0);
  if (!mem) return nullptr;
  camerametadata_t* m = static_cast<camerametadata_t*>(mem);
  // The block is raw memory, so its texts need string_init before text_copy may clear them. The
  // fresh value has timestamp 0, so a differing merge with timestamp 0 or later can replace it.
  camerametadata_init(*m);
  return m;
}

// Stores `value` when `accept` judges the stored value replaceable; either way the
// holder's copy ends up equal to the stored value. True when stored.
template <class Accept>
bool store_if(camerametadatarecord_t& h, const camerametadata_t& value, Accept accept) {
  void* data = nullptr;
  if (!record_lock(h.record, data)) return false;
  camerametadata_t* stored = data ? static_cast<camerametadata_t*>(data) : stored_create();
  if (!stored) {
    // The lock is held at this point and must be given back even with no value to hand over.
    // h.cache keeps what it had.
    record_unlock(h.record, nullptr, nullptr, nullptr, false);
    return false;
  }
  // The judgement runs under the lock, so no other holder can change the value between the test
  // and the copy.
  const bool store = accept(*stored);
  if (store) camerametadata_copy(*stored, value);
  camerametadata_copy(h.cache, *stored);
  // A value just made by stored_create is handed over even when accept refused it, as nothing else
  // would keep or free it. The last argument is true only when the value was replaced.
  record_unlock(h.record, stored, stored_atfree, nullptr, store);
  return store;
}

// An operator edit: the current value with one member changed and a new timestamp.
template <class Edit>
bool edit(camerametadatarecord_t& h, Edit change) {
  if (!zu_ASSERT_TEXT(camerametadatarecord_is_open(h), "record_is_valid(obj.record)")) return false;
  camerametadata_t value;
  camerametadata_init(value);
  // Works on a copy, because camerametadatarecord_get returns a reference to h.cache and a change
  // made there would show before anything was stored.
  camerametadata_copy(value, camerametadatarecord_get(h));
  change(value);
  value.timestamp = clock_wall_us();
  // Unlike camerametadatarecord_merge, this does not ask which timestamp is later, so an edit
  // replaces even a stored value with a later one. The timestamp counts as a difference, so
  // setting the same name again is normally stored too.
  bool stored = store_if(h, value, [&](const camerametadata_t& s) { return camerametadata_differs(value, s); });
  camerametadata_free(value);
  return stored;
}

}  // namespace

void camerametadata_init(camerametadata_t& m) {
  m.timestamp = 0;
  string_init(m.name);
  string_init(m.group);
  m.orientation = ORIENTATION_None;
  m.trigger_index = 0;
}

void camerametadata_free(camerametadata_t& m) {
  string_free(m.name);
  string_free(m.group);
}

void camerametadata_copy(camerametadata_t& dst, const camerametadata_t& src) {
  if (&dst == &src) return;
  dst.timestamp = src.timestamp;
  text_copy(dst.name, src.name);
  text_copy(dst.group, src.group);
  dst.orientation = src.orientation;
  dst.trigger_index = src.trigger_index;
}

bool camerametadata_differs(const camerametadata_t& a, const camerametadata_t& b) {
  return a.timestamp != b.timestamp || string_ne(a.name, b.name) || string_ne(a.group, b.group) ||
         a.orientation != b.orientation || a.trigger_index != b.trigger_index;
}

void camerametadatarecord_init(camerametadatarecord_t& h) {
  record_init(h.record);
  camerametadata_init(h.cache);
}

// Closes first, so a holder can move to another camera without keeping the old camera's texts in
// its cache. The holder must have been through camerametadatarecord_init, since the close frees
// those texts.
bool camerametadatarecord_open(camerametadatarecord_t& h, const string_t& camera_key) {
  camerametadatarecord_close(h);
  return record_open(h.record, RECORDSLOT_Slot0, camera_key);
}

bool camerametadatarecord_open_default(camerametadatarecord_t& h, const string_t& camera_key,
                                       const string_t& default_name) {
  if (!camerametadatarecord_open(h, camera_key)) return false;
  camerametadata_t value;
  camerametadata_init(value);
  camerametadata_copy(value, camerametadatarecord_get(h));
  // Timestamp 0 makes the default name give way to an edited one. On a new record 0 >= 0 holds and
  // a non-empty name differs, so it is stored; against a stored timestamp of 5000 the test 0 >=
  // 5000 fails and the stored name stays.
  value.timestamp = 0;
  text_copy(value.name, default_name);
  camerametadatarecord_merge(h, value);
  camerametadata_free(value);
  return true;
}

void camerametadatarecord_close(camerametadatarecord_t& h) {
  record_close(h.record);
  camerametadata_free(h.cache);
  camerametadata_init(h.cache);
}

// The reference is to h.cache, so a later get, set, merge or close on this holder can change what
// it shows. On a closed holder, or when the lock fails, it is the cache as it stands.
const camerametadata_t& camerametadatarecord_get(camerametadatarecord_t& h) {
  if (!camerametadatarecord_is_open(h) || !record_changed(h.record)) return h.cache;
  void* data = nullptr;
  if (record_lock(h.record, data)) {
    if (data) camerametadata_copy(h.cache, *static_cast<const camerametadata_t*>(data));
    record_unlock(h.record, data, data ? stored_atfree : nullptr, nullptr, false);
  }
  return h.cache;
}

bool camerametadatarecord_set_name(camerametadatarecord_t& h, const string_t& name) {
  return edit(h, [&](camerametadata_t& m) { text_copy(m.name, name); });
}

bool camerametadatarecord_set_group(camerametadatarecord_t& h, const string_t& group) {
  return edit(h, [&](camerametadata_t& m) { text_copy(m.group, group); });
}

bool camerametadatarecord_set_orientation(camerametadatarecord_t& h, orientation_t orientation) {
  return edit(h, [&](camerametadata_t& m) { m.orientation = orientation; });
}

bool camerametadatarecord_set_trigger_index(camerametadatarecord_t& h, s32 trigger_index) {
  return edit(h, [&](camerametadata_t& m) { m.trigger_index = trigger_index; });
}

bool camerametadatarecord_merge(camerametadatarecord_t& h, const camerametadata_t& value) {
  if (!zu_ASSERT_TEXT(camerametadatarecord_is_open(h), "record_is_valid(obj.record)")) return false;
  // A tie goes to the incoming value: with 100 stored, a different value at 100 replaces it, one
  // at 99 does not, and an identical one is not stored again.
  return store_if(h, value, [&](const camerametadata_t& stored) {
    return value.timestamp >= stored.timestamp && camerametadata_differs(value, stored);
  });
}

bool camerametadatarecord_write(camerametadatarecord_t& h, msgwriter_t& w) {
  const camerametadata_t& m = camerametadatarecord_get(h);
  return msgwriter_add_s64(w, CAMERAFIELD_CameraMetadataTimestamp, m.timestamp) &&
         msgwriter_add_str(w, CAMERAFIELD_CameraName, m.name) &&
         msgwriter_add_str(w, CAMERAFIELD_CameraGroup, m.group) &&
         msgwriter_add_str(w, CAMERAFIELD_CameraOrientation, orientation_name(m.orientation)) &&
         msgwriter_add_s32(w, CAMERAFIELD_CameraTriggerIndex, m.trigger_index);
}

bool camerametadatarecord_read(camerametadatarecord_t& h, const msgdata_t* fields) {
  camerametadata_t value;
  camerametadata_init(value);
  string_t orientation;
  string_init(orientation);
  // All five fields must be there. The chain stops at the first one missing, and then nothing is
  // merged.
  bool present = msgdata_get_s64(fields, nullptr, CAMERAFIELD_CameraMetadataTimestamp, value.timestamp) &&
                 msgdata_copy_str(fields, nullptr, CAMERAFIELD_CameraName, value.name) &&
                 msgdata_copy_str(fields, nullptr, CAMERAFIELD_CameraGroup, value.group) &&
                 msgdata_get_str(fields, nullptr, CAMERAFIELD_CameraOrientation, orientation) &&
                 msgdata_get_s32(fields, nullptr, CAMERAFIELD_CameraTriggerIndex, value.trigger_index);
  bool stored = false;
  if (present) {
    // An orientation name this side does not know leaves the orientation as it is.
    const orientation_t o = orientation_from_name(orientation);
    value.orientation = o != ORIENTATION_Unknown ? o : camerametadatarecord_get(h).orientation;
    stored = camerametadatarecord_merge(h, value);
  }
  string_free(orientation);
  camerametadata_free(value);
  return stored;
}

}  // namespace zu
