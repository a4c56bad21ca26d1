#pragma once
// The six callbacks through which a transport carries every PTP transaction of a
// device, with the transport's own context that each callback gets back.
//
// execute: an operation without a data phase. read: the data-in phase lands in the
// given buffer (reset, then appended in reserve/commit pieces; the payload is then
// exactly the data phase). write: sends the buffer's payload (the header is local).
// Each returns the PTP response code: 0x2001 OK, 0x2002 when the transport is not
// open, lost or hung, and 0x0001 when an armed trigger latch was called off.
#include "zu/mtp/mtp_buffer.h"

namespace zu {

struct mtpevent_t {
  u32 code;
  u32 param;  // the event's first parameter
};

using mtpio_execute_fn = u32 (*)(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx);
using mtpio_read_fn = u32 (*)(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer,
                              void* userctx);
using mtpio_write_fn = u32 (*)(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                               void* userctx);
using mtpio_has_event_fn = bool (*)(void* userctx);
// Takes the oldest queued device event; false when none is queued.
using mtpio_pop_event_fn = bool (*)(mtpevent_t& event, void* userctx);
// The next command waits on that trigger latch before it is sent.
using mtpio_set_latch_fn = void (*)(u32 latch_index, void* userctx);

struct mtpio_t {
  void* userctx;
  mtpio_execute_fn execute;
  mtpio_read_fn read;
  mtpio_write_fn write;
  mtpio_has_event_fn has_event;
  mtpio_pop_event_fn pop_event;
  mtpio_set_latch_fn set_latch;
};

}  // namespace zu
