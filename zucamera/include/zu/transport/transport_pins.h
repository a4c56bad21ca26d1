#pragma once
// The pin table: devices checked out to worker threads, by pin id. A worker
// request names its device by pin; the answer, whether a reply or a failure,
// carries the pin back, and taking that answer makes the device available to the
// camera thread again. The table's lock is taken by pin, look-up and unpin only,
// never while another lock is held.
#include <mutex>

#include "zu/core/core_msg.h"
#include "zu/transport/transport_device.h"

namespace zu {

struct trpins_t {
  std::mutex lock;
  array_t<trdevice_t> devices;  // slot 0 stays empty: pin 0 means none
};

void trpins_init(trpins_t& obj);
// Releases whatever is still pinned.
void trpins_free(trpins_t& obj);
// A shared handle in a new slot; the pin id, 0 when it could not be stored.
u64 trpins_pin(trpins_t& obj, const trdevice_t& device);
// Shares the pinned device into `out`; false for a pin not in use.
bool trpins_pinned(trpins_t& obj, u64 pin, trdevice_t& out);
// Takes the device out of its slot into `out`.
bool trpins_unpin(trpins_t& obj, u64 pin, trdevice_t& out);
// Devices pinned now.
u64 trpins_count(trpins_t& obj);
// The camera thread takes a worker's answer (a reply or a failure): its pin is
// unpinned and the device made available again. False for an answer that names
// no pinned device.
bool trpins_answer(trpins_t& obj, const msg_t* answer);

}  // namespace zu
