// A transport's life: open, flags, poll, close. The four flags change as one group
// only at an open; after that lost and hung are each set once, by the detection
// and by the hung check.
#include "zu/transport/transport.h"

#include <thread>

#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"

namespace zu {

void transport_init(transport_t& obj, trlatches_t* latches) {
  obj.is_open = false;
  obj.is_lost.store(false, std::memory_order_relaxed);
  obj.has_hung = false;
  obj.has_failed = false;
  obj.latch_index = -1;
  transportid_init(obj.id);
  array_init(obj.events);
  obj.latches = latches;
  obj.kind = nullptr;
  obj.part = nullptr;
}

void transport_free(transport_t& obj) {
  if (obj.kind && obj.kind->free) obj.kind->free(obj);
  obj.part = nullptr;
  obj.kind = nullptr;
  transportid_free(obj.id);
  array_free(obj.events);
}

bool transport_open(transport_t& obj, const transportid_t& id, mtpdevice_t& mtp) {
  zu_ASSERT_TEXT(obj.is_open == false, "obj.is_open == false");
  // Open before the part runs: the device set-up below already sends commands.
  obj.is_open = true;
  obj.is_lost.store(false, std::memory_order_release);
  obj.has_hung = false;
  obj.has_failed = false;
  obj.latch_index = -1;
  // Events of an earlier session of the same camera mean nothing to the new one.
  array_clear(obj.events);
  transportid_set(obj.id, id);

  bool result = false;
  if (id.kind >= TRANSPORTTYPE_Unknown) {
    zu_ASSERT_TEXT(false, "false");
  } else {
    // A part left by an earlier open of another kind goes first.
    const transportkind_t* kind = transportkind_get(id.kind);
    if (obj.kind != kind && obj.kind && obj.kind->free) obj.kind->free(obj);
    obj.kind = kind;
    result = kind && kind->open && kind->open(obj);
  }
  if (result)
    result = mtpdevice_setup(mtp, transport_execute, transport_read, transport_write, transport_has_event,
                             transport_pop_event, transport_set_latch, &obj);
  obj.is_open = result;
  return result;
}

void transport_close(transport_t& obj) {
  // Not gated on is_open: a part that opened under a failed set-up holds a device.
  bool skip = transport_is_lost(obj) || obj.has_hung;
  if (obj.kind && obj.kind->close) obj.kind->close(obj, skip);
  obj.is_open = false;
}

u32 transport_poll(transport_t& obj) {
  zu_ASSERT(!transport_is_lost(obj));
  if (obj.has_hung || obj.has_failed) return TRANSPORTPOLL_Broken;
  if (!obj.is_open) return 0;
  return obj.kind && obj.kind->poll ? obj.kind->poll(obj) : 0;
}

void transport_set_lost(transport_t& obj) {
  bool was = obj.is_lost.exchange(true, std::memory_order_acq_rel);
  zu_ASSERT(!was);
}

void transport_set_hung(transport_t& obj) {
  zu_ASSERT(!obj.has_hung);
  obj.has_hung = true;
}

void transport_set_failed(transport_t& obj) { obj.has_failed = true; }

void transport_check_hung(transport_t& obj, u32 response) {
  if (response == TRANSPORT_ResponseOK || obj.has_hung) return;
  if (!obj.kind || !obj.kind->has_hung || !obj.kind->has_hung(obj)) return;
  transport_set_hung(obj);
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "detected possible hung device: %s", string_cstr(obj.id.id));
}

bool transport_push_event(transport_t& obj, u32 code, u32 param) {
  return array_append(obj.events, mtpevent_t{code, param});
}

bool transport_wait_latch(transport_t& obj, s32 latch) {
  if (latch < 0) return true;
  zu_ASSERT(obj.latches != nullptr);
  return obj.latches && trlatches_wait(*obj.latches, latch);
}

void transport_log_latch_released(u64 released_at) {
  std::this_thread::yield();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "latch released at %lld us",
             static_cast<long long>(timeunit_from_ticks(s64(released_at), TIMEUNIT_Microseconds)));
}

}  // namespace zu
