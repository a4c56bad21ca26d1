// Transport objects: a photo of a camera in the manager's store. An object keeps
// its device alive; once orphaned (its camera was untracked) it no longer counts
// as a photo that can be downloaded.
#include <new>

#include "transport_handle.h"
#include "zu/core/core_log.h"
#include "zu/transport/transport_device.h"

namespace zu {

namespace {

// Namespace scope, because trobject_key returns a reference that has to outlive the call.
const string_t k_no_key = ZU_STR("");

// Lets go of the device and runs the destructor by hand, since the record was built with placement
// new. The mtp object is not freed here: the record only points to it.
void object_record_atfree(void* ptr, void*) {
  trobjectrecord_t& r = *static_cast<trobjectrecord_t*>(ptr);
  trdevice_release(r.device);
  r.~trobjectrecord_t();
}

}  // namespace

bool trobject_is_valid(const trobject_t& obj) {
  const trobjectrecord_t* r = obj.record;
  return r && !r->is_orphan && r->mtp && trdevice_is_valid(r->device);
}

void trobject_set(trobject_t& dst, const trobject_t& src) { handle_set(dst, src); }
void trobject_release(trobject_t& obj) { handle_release(obj); }

// Needs a valid device. Whatever out held is released before the allocation, so a failed call does
// not keep the old object.
bool trobject_create(trobject_t& out, const trdevice_t& device, mtpobject_t* mtp) {
  zu_ASSERT(trdevice_is_valid(device));
  trobject_release(out);
  void* mem = memory_alloc(sizeof(trobjectrecord_t), alignof(trobjectrecord_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
  if (!mem) return false;
  trobjectrecord_t* r = new (mem) trobjectrecord_t{};
  trdevice_set(r->device, device);
  r->mtp = mtp;
  memory_set_atfree(r, object_record_atfree, nullptr);
  out.record = r;
  return true;
}

const trdevice_t& trobject_device(const trobject_t& obj) {
  zu_ASSERT(trobject_is_valid(obj));
  return obj.record->device;
}

// Falls back to the empty key when there is no record, no mtp object or no object_key operation,
// so the reference can be used in each case.
const string_t& trobject_key(const trobject_t& obj) {
  zu_ASSERT(trobject_is_valid(obj));
  const trmtpops_t& ops = trmtpops_get();
  const string_t* key = obj.record && obj.record->mtp && ops.object_key ? ops.object_key(obj.record->mtp) : nullptr;
  return key ? *key : k_no_key;
}

mtpobject_t* trobject_mtp(const trobject_t& obj) {
  zu_ASSERT(trobject_is_valid(obj));
  return obj.record ? obj.record->mtp : nullptr;
}

// The flag sits in the record, so all handles that point to it turn invalid together. The device
// reference stays until the record is freed. Orphaning the same record twice trips the assertion.
void trobject_orphan(trobject_t& obj) {
  zu_ASSERT(obj.record && !obj.record->is_orphan);
  if (!obj.record) return;
  obj.record->mtp = nullptr;
  obj.record->is_orphan = true;
}

}  // namespace zu
