#pragma once
// transport_t: the channel through which one PTP device talks to one attached
// camera. It hands the device six callbacks (execute, read, write, has-event,
// pop-event, set-latch) and keeps the flags the manager steers by: open, lost,
// hung and failed. Each kind of transport (USB, Test) brings its own part behind
// transportkind_t; a kind without a part never opens.
//
// One thread at a time uses a transport: the camera thread while its device is
// available, or the one worker the device is checked out to. Nothing here locks;
// only the lost flag, which an unplug sets at any time, is atomic.
#include <atomic>

#include "zu/core/inline/core_array.h"
#include "zu/mtp/mtp_device.h"
#include "zu/transport/transport_id.h"
#include "zu/transport/transport_latch.h"

namespace zu {

struct transport_t;

// Poll bits shared by transports and drivers.
constexpr u32 TRANSPORTPOLL_Arrived = 1;
constexpr u32 TRANSPORTPOLL_Removed = 2;
constexpr u32 TRANSPORTPOLL_Broken = 4;  // a transport has hung or failed

constexpr u32 TRANSPORT_ResponseOK = 0x2001;
constexpr u32 TRANSPORT_ResponseGeneralError = 0x2002;
// Answer of a command whose trigger latch was called off: nothing was sent.
constexpr u32 TRANSPORT_ResponseLatchCancelled = 0x0001;

// A kind's part. `latch` is the trigger latch armed for this command (-1: none);
// the part decides where in the command it waits (transport_wait_latch).
struct transportkind_t {
  bool (*open)(transport_t& obj);              // may leave state in obj.part
  void (*close)(transport_t& obj, bool skip);  // skip: lost or hung, ask the device nothing
  void (*free)(transport_t& obj);              // releases obj.part
  u32 (*poll)(transport_t& obj);               // queues events; TRANSPORTPOLL_ bits
  u32 (*execute)(transport_t& obj, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count);
  u32 (*read)(transport_t& obj, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count,
              mtpbuffer_t& buffer);
  u32 (*write)(transport_t& obj, s32 latch, u32 protocol, u32 operation, const u32* params, u32 count,
               const mtpbuffer_t& buffer);
  // Whether the platform error of the most recent failing call means that the
  // device handle is hung or gone.
  bool (*has_hung)(transport_t& obj);
};

// The part of a kind, null when the kind has none (USB, until its part exists).
const transportkind_t* transportkind_get(u32 kind);
// Installs another part for a kind (tests script a camera this way); returns the
// previous one. Not while a transport of that kind is open.
const transportkind_t* transportkind_set(u32 kind, const transportkind_t* part);

struct transport_t {
  bool is_open;
  // Set by the camera thread when a listing no longer has the device, which may
  // be while a worker holds it: the worker's next command reads it.
  std::atomic<bool> is_lost;
  bool has_hung;
  bool has_failed;
  s32 latch_index;  // applies to the next command, -1 = none
  transportid_t id;
  array_t<mtpevent_t> events;  // oldest first
  trlatches_t* latches;        // where an armed latch is waited on
  const transportkind_t* kind;  // the part chosen at the open
  void* part;                   // the part's own state
};

void transport_init(transport_t& obj, trlatches_t* latches);
void transport_free(transport_t& obj);
// Opens the kind's part for the id and sets the PTP device up on it.
bool transport_open(transport_t& obj, const transportid_t& id, mtpdevice_t& mtp);
void transport_close(transport_t& obj);
u32 transport_poll(transport_t& obj);

inline bool transport_is_open(const transport_t& obj) { return obj.is_open; }
inline bool transport_is_lost(const transport_t& obj) { return obj.is_lost.load(std::memory_order_acquire); }
inline bool transport_has_failed(const transport_t& obj) { return obj.has_failed; }
inline bool transport_has_hung(const transport_t& obj) { return obj.has_hung; }
void transport_set_lost(transport_t& obj);
void transport_set_hung(transport_t& obj);
void transport_set_failed(transport_t& obj);
void transport_check_hung(transport_t& obj, u32 response);

// For the kinds' parts: queue an event from the camera; wait on an armed latch
// (true: go on; also true when none is armed).
bool transport_push_event(transport_t& obj, u32 code, u32 param);
bool transport_wait_latch(transport_t& obj, s32 latch);
// After a released latch let its command go: yields once, so the command is on
// its way, then logs when the latch let it go (clock ticks).
void transport_log_latch_released(u64 released_at);

// The six callbacks, in the order the PTP device takes them; userctx is the
// transport.
u32 transport_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx);
u32 transport_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer, void* userctx);
u32 transport_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                    void* userctx);
bool transport_has_event(void* userctx);
bool transport_pop_event(mtpevent_t& event, void* userctx);
void transport_set_latch(u32 latch_index, void* userctx);

}  // namespace zu
