/*
 * Holds a reference to each checked-out device under a number, the pin, which a message can carry
 * in place of the device. A pin is an index into one array; entry 0 is a filler, so 0 can mean
 * failure. A device is pinned before its request goes out, can be looked up by pin meanwhile, and
 * is unpinned by the answer or by a failed check-out. One mutex guards the array in all of these
 * steps.
 */
#include "zu/transport/transport_pins.h"

#include <utility>

#include "zu/camera/camera_ag.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// The caller must hold the lock. Entries freed in the middle of the array stay as empty devices,
// so the range test alone is not enough.
bool pin_in_use(const trpins_t& obj, u64 pin) {
  return pin != 0 && pin < array_size(obj.devices) && trdevice_is_valid(*array_get(obj.devices, pin));
}

}  // namespace

void trpins_init(trpins_t& obj) { array_init(obj.devices); }

void trpins_free(trpins_t& obj) {
  std::lock_guard<std::mutex> guard(obj.lock);
  for (u64 i = 0; i < array_size(obj.devices); ++i) trdevice_release(*array_get(obj.devices, i));
  array_free(obj.devices);
}

u64 trpins_pin(trpins_t& obj, const trdevice_t& device) {
  std::lock_guard<std::mutex> guard(obj.lock);
  // The first pin appends twice, the filler at 0 and the device at 1, and so returns 1.
  if (array_is_empty(obj.devices) && !array_append(obj.devices, trdevice_t{nullptr})) return 0;
  if (!array_append(obj.devices, trdevice_t{nullptr})) return 0;
  u64 pin = array_size(obj.devices) - 1;
  trdevice_set(*array_get(obj.devices, pin), device);
  return pin;
}

bool trpins_pinned(trpins_t& obj, u64 pin, trdevice_t& out) {
  std::lock_guard<std::mutex> guard(obj.lock);
  if (!pin_in_use(obj, pin)) return false;
  trdevice_set(out, *array_get(obj.devices, pin));
  return true;
}

bool trpins_unpin(trpins_t& obj, u64 pin, trdevice_t& out) {
  std::lock_guard<std::mutex> guard(obj.lock);
  if (!pin_in_use(obj, pin)) return false;
  trdevice_t& slot = *array_get(obj.devices, pin);
  trdevice_release(out);
  out = slot;  // the slot's reference moves to the caller
  slot.record = nullptr;
  // Only the tail is trimmed, as removing a middle entry would shift the pins behind it. With pins
  // 1, 2 and 3, unpinning 2 leaves a hole and the next pin is 4; unpinning 3 instead of pinning
  // again drops both 3 and 2, and the next pin is 2.
  while (array_size(obj.devices) > 1 && !trdevice_is_valid(*array_get(obj.devices, array_size(obj.devices) - 1)))
    array_remove(obj.devices, array_size(obj.devices) - 1);
  return true;
}

u64 trpins_count(trpins_t& obj) {
  std::lock_guard<std::mutex> guard(obj.lock);
  u64 n = 0;
  for (u64 i = 0; i < array_size(obj.devices); ++i) n += trdevice_is_valid(*array_get(std::as_const(obj.devices), i)) ? 1 : 0;
  return n;
}

bool trpins_answer(trpins_t& obj, const msg_t* answer) {
  zu_ASSERT(answer != nullptr);
  if (!answer || msg_type(answer) != MSGTYPE_Reply) return false;
  // Whatever was asked, an answer carrying a pin ends that check-out: a device
  // must never stay checked out because its request went wrong.
  u16 id = msg_id(answer);
  u64 pin = 0;
  if (!msgdata_get_u64(msg_data(answer), nullptr, CAMERAFIELD_InternalPinID, pin)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "transport thread answer without pin: %s",
               string_cstr(transportmsg_name(id)));
    return false;
  }
  trdevice_t device;
  trdevice_init(device);
  if (!trpins_unpin(obj, pin, device)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "transport thread answer for unknown pin: %llu",
               static_cast<unsigned long long>(pin));
    return false;
  }
  // Done while this handle still holds the device, as the pin's own reference is already gone.
  trdevice_set_available(device, true);
  trdevice_release(device);
  return true;
}

}  // namespace zu
