// The cameras or photos a request names, resolved to the transport manager's
// devices and objects. Cameras come out in trigger-index order, the order in which
// they are to fire. A checked-out camera drops silently out of a camera selection;
// a photo of a checked-out camera fails a photo selection.
#include "zu/camera/camera_context.h"
#include "server_private.h"

namespace zu {

namespace {

// Holds the key list of a Multiple selection. The destructor frees it on the early return as well
// as at the end, and the deleted copies keep two holders from freeing one array.
struct keys_holder_t {
  stringarray_t a;
  keys_holder_t() { stringarray_init(a); }
  ~keys_holder_t() { stringarray_free(a); }
  keys_holder_t(const keys_holder_t&) = delete;
  keys_holder_t& operator=(const keys_holder_t&) = delete;
};

// Before every element of a greater index, after every one of a smaller index; an
// equal index goes in front of the first equal element the search meets.
u64 trigger_position(const array_t<trdevice_t>& list, s32 index) {
  // Binary search over [lo, hi), which relies on the list already being in index order; add_camera
  // keeps it so by placing each camera here. With indices 1, 2, 4 and a new 3, mid is 1 and its 2
  // is smaller, so lo becomes 2; then 4 is greater, hi becomes 2 and position 2 is returned. An
  // empty list gives 0.
  u64 lo = 0, hi = array_size(list);
  while (lo < hi) {
    u64 mid = lo + (hi - lo) / 2;
    s32 at = trdevice_trigger_index(*array_get(list, mid));
    if (at < index)
      lo = mid + 1;
    else if (at > index)
      hi = mid;
    else
      return mid;
  }
  return lo;
}

// Returns false only when the insert fails. A skipped camera counts as success, so the result does
// not tell whether the list grew. Nothing looks for duplicates: a key named twice puts its camera
// in twice.
bool add_camera(array_t<trdevice_t>& list, trdevice_t& device, bool available_only) {
  if (available_only && !trdevice_is_available(device)) return true;
  // Refreshed before the search, or the camera would be placed by an old value. For a checked-out
  // camera, let in when available_only is false, the refresh does nothing and the last known index
  // decides.
  trdevice_refresh_trigger_index(device);
  trdevice_t held;
  trdevice_init(held);
  trdevice_set(held, device);
  // On success the list takes over the reference in held, which cameraserver_release_cameras gives
  // back; only a failed insert releases it here.
  if (array_insert(list, held, trigger_position(list, trdevice_trigger_index(held)))) return true;
  trdevice_release(held);
  return false;
}

// Photos are appended in the order they are met, without sorting. Validity is tested first, before
// the object is asked for its device.
bool add_photo(array_t<trobject_t>& list, trobject_t& object, bool available_only) {
  if (!trobject_is_valid(object)) return false;
  if (available_only && !trdevice_is_available(trobject_device(object))) return false;
  trobject_t held;
  trobject_init(held);
  trobject_set(held, object);
  if (array_append(list, held)) return true;
  trobject_release(held);
  return false;
}

// The group is read under the camera context's lock: a download thread may be
// reading the same camera's metadata to name a photo.
bool in_group(trdevice_t& device, const string_t& group) {
  cameracontext_t ctx;
  // Without the context the group cannot be read, and the camera counts as no member.
  if (!cameracontext_init(ctx)) return false;
  camerametadata_t metadata;
  camerametadata_init(metadata);
  cameracontext_camera_metadata(ctx, device.record->mtp.camera, metadata);
  bool member = string_eq(metadata.group, group);
  camerametadata_free(metadata);
  return member;
}

// The result and found answer separate questions: an unknown key leaves found false and still
// returns true, so a Multiple selection passes over it while Single turns it into a failure. The
// local handle has its own reference, released whether or not the list took another.
bool add_camera_by_key(trmanager_t& manager, array_t<trdevice_t>& list, const string_t& key, bool available_only,
                       bool& found) {
  trdevice_t device;
  trdevice_init(device);
  found = trmanager_find_device(manager, key, device);
  bool ok = !found || add_camera(list, device, available_only);
  trdevice_release(device);
  return ok;
}

bool add_photo_by_key(trmanager_t& manager, array_t<trobject_t>& list, const string_t& key, bool available_only,
                      bool& found) {
  trobject_t object;
  trobject_init(object);
  found = trmanager_find_object(manager, key, object);
  bool ok = !found || add_photo(list, object, available_only);
  trobject_release(object);
  return ok;
}

}  // namespace

bool cameraserver_select_cameras(trmanager_t& manager, array_t<trdevice_t>& list, const msg_t* request,
                                 bool available_only) {
  const msgdata_t* body = msg_data(request);
  servertext_t text;
  if (!body || !msgdata_get_str(body, nullptr, CAMERAFIELD_CameraSelection, text.s)) return false;
  bool found = false;
  switch (cameraselectionmode_from_name(text.s)) {
    case CAMERASELECTION_None:
      return true;
    case CAMERASELECTION_Single:
      if (!msgdata_get_str(body, nullptr, CAMERAFIELD_CameraKey, text.s)) return false;
      // The && reads found only after the call has set it. A known but checked-out camera under
      // available_only gives true with an empty list.
      return add_camera_by_key(manager, list, text.s, available_only, found) && found;
    case CAMERASELECTION_Group: {
      if (!msgdata_get_str(body, nullptr, CAMERAFIELD_CameraGroup, text.s)) return false;
      bool ok = true;
      hashtable_t<trdeviceentry_t>& devices = trmanager_devices(manager);
      for (u64 b = 0; b < array_size(devices.buckets); ++b) {
        array_t<trdeviceentry_t>& bucket = *array_get(devices.buckets, b);
        for (u64 i = 0; i < array_size(bucket); ++i) {
          trdevice_t& device = array_get(bucket, i)->device;
          // A checked-out camera is skipped before its group is read.
          if (available_only && !trdevice_is_available(device)) continue;
          if (in_group(device, text.s) && !add_camera(list, device, available_only)) ok = false;
        }
      }
      return ok;
    }
    case CAMERASELECTION_Multiple: {
      keys_holder_t keys;
      if (!msgdata_copy_astr(body, nullptr, CAMERAFIELD_CameraKeys, keys.a)) return false;
      // One failure does not end the loop: the remaining keys are still tried, so the list may be
      // partly filled when false is returned and its references still have to be released.
      bool ok = true;
      for (u64 i = 0; i < stringarray_size(keys.a); ++i)
        if (!add_camera_by_key(manager, list, stringarray_get(keys.a, i), available_only, found)) ok = false;
      return ok;
    }
    case CAMERASELECTION_All: {
      bool ok = true;
      hashtable_t<trdeviceentry_t>& devices = trmanager_devices(manager);
      for (u64 b = 0; b < array_size(devices.buckets); ++b) {
        array_t<trdeviceentry_t>& bucket = *array_get(devices.buckets, b);
        for (u64 i = 0; i < array_size(bucket); ++i)
          if (!add_camera(list, array_get(bucket, i)->device, available_only)) ok = false;
      }
      return ok;
    }
    default:
      return false;
  }
}

bool cameraserver_select_photos(trmanager_t& manager, array_t<trobject_t>& list, const msg_t* request,
                                bool available_only) {
  const msgdata_t* body = msg_data(request);
  servertext_t text;
  if (!body || !msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoSelection, text.s)) return false;
  bool found = false;
  switch (photoselectionmode_from_name(text.s)) {
    case PHOTOSELECTION_None:
      return true;
    case PHOTOSELECTION_Single:
      if (!msgdata_get_str(body, nullptr, CAMERAFIELD_PhotoKey, text.s)) return false;
      return add_photo_by_key(manager, list, text.s, available_only, found) && found;
    case PHOTOSELECTION_Multiple: {
      keys_holder_t keys;
      if (!msgdata_copy_astr(body, nullptr, CAMERAFIELD_PhotoKeys, keys.a)) return false;
      bool ok = true;
      for (u64 i = 0; i < stringarray_size(keys.a); ++i)
        if (!add_photo_by_key(manager, list, stringarray_get(keys.a, i), available_only, found)) ok = false;
      return ok;
    }
    case PHOTOSELECTION_All: {
      bool ok = true;
      hashtable_t<trobjectentry_t>& objects = trmanager_objects(manager);
      for (u64 b = 0; b < array_size(objects.buckets); ++b) {
        array_t<trobjectentry_t>& bucket = *array_get(objects.buckets, b);
        for (u64 i = 0; i < array_size(bucket); ++i)
          if (!add_photo(list, array_get(bucket, i)->object, available_only)) ok = false;
      }
      return ok;
    }
    default:
      return false;
  }
}

// Each element holds a reference of its own, so these go back first, while the elements can still
// be reached; then the storage is freed.
void cameraserver_release_cameras(array_t<trdevice_t>& list) {
  for (u64 i = 0; i < array_size(list); ++i) trdevice_release(*array_get(list, i));
  array_free(list);
}

void cameraserver_release_photos(array_t<trobject_t>& list) {
  for (u64 i = 0; i < array_size(list); ++i) trobject_release(*array_get(list, i));
  array_free(list);
}

}  // namespace zu
