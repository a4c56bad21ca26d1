// The six callbacks a PTP device talks through. A closed, lost or hung transport
// answers General_Error at once and touches nothing: no part, no latch, no hung
// check. Calling a closed one is a broken invariant of the caller, so it is
// asserted first, but it is answered all the same.
#include "zu/core/core_log.h"
#include "zu/transport/transport.h"

namespace zu {

namespace {

transport_t& transport_of(void* userctx) { return *static_cast<transport_t*>(userctx); }

bool transport_ready(transport_t& obj) {
  // Lost is no broken invariant: an unplug can come between any two commands of
  // a worker that holds the device.
  zu_ASSERT(obj.is_open);
  return obj.is_open && !transport_is_lost(obj) && !obj.has_hung;
}

// The armed latch goes with the very next command, whatever becomes of it.
s32 transport_take_latch(transport_t& obj) {
  s32 latch = obj.latch_index;
  obj.latch_index = -1;
  return latch;
}

template <class Run>
u32 transport_command(transport_t& obj, Run run) {
  if (!transport_ready(obj)) return TRANSPORT_ResponseGeneralError;
  s32 latch = transport_take_latch(obj);
  u32 response = obj.kind ? run(*obj.kind, latch) : TRANSPORT_ResponseGeneralError;
  transport_check_hung(obj, response);
  return response;
}

}  // namespace

u32 transport_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx) {
  transport_t& obj = transport_of(userctx);
  return transport_command(obj, [&](const transportkind_t& kind, s32 latch) {
    return kind.execute ? kind.execute(obj, latch, protocol, operation, params, count)
                        : TRANSPORT_ResponseGeneralError;
  });
}

u32 transport_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer, void* userctx) {
  transport_t& obj = transport_of(userctx);
  return transport_command(obj, [&](const transportkind_t& kind, s32 latch) {
    return kind.read ? kind.read(obj, latch, protocol, operation, params, count, buffer)
                     : TRANSPORT_ResponseGeneralError;
  });
}

u32 transport_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                    void* userctx) {
  transport_t& obj = transport_of(userctx);
  return transport_command(obj, [&](const transportkind_t& kind, s32 latch) {
    return kind.write ? kind.write(obj, latch, protocol, operation, params, count, buffer)
                      : TRANSPORT_ResponseGeneralError;
  });
}

bool transport_has_event(void* userctx) {
  transport_t& obj = transport_of(userctx);
  return transport_ready(obj) && array_not_empty(obj.events);
}

bool transport_pop_event(mtpevent_t& event, void* userctx) {
  transport_t& obj = transport_of(userctx);
  if (!transport_ready(obj) || array_is_empty(obj.events)) return false;
  event = *array_get(obj.events, 0);
  array_remove(obj.events, 0);
  return true;
}

void transport_set_latch(u32 latch_index, void* userctx) {
  transport_t& obj = transport_of(userctx);
  if (!transport_ready(obj) || !obj.kind) return;
  obj.latch_index = s32(latch_index);
}

}  // namespace zu
