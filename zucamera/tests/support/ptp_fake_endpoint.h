#pragma once
// What the scripted transport and the fake camera share: the queue of device
// events, the trigger latches the device armed, and data-in phases delivered in
// pieces the way a USB transfer brings them.
#include <deque>
#include <vector>

#include "ptp_bytes.h"
#include "zu/mtp/mtp_io.h"

namespace zu::test {

class FakeEndpoint {
 public:
  void queue_event(u32 code, u32 param) { events_.push_back(mtpevent_t{code, param}); }
  // Read data arrives in pieces of at most this many bytes (default: 4096).
  void set_piece_size(size_t bytes) { piece_size_ = bytes ? bytes : 1; }

  std::vector<u32> latches;  // every latch index that was armed

 protected:
  // Resets `buffer` and appends `data` to it in pieces; false when the buffer
  // cannot grow.
  bool deliver(mtpbuffer_t& buffer, const bytes_t& data) const;

  // The event and latch callbacks; userctx is the endpoint.
  static bool on_has_event(void* userctx);
  static bool on_pop_event(mtpevent_t& event, void* userctx);
  static void on_set_latch(u32 latch_index, void* userctx);

 private:
  std::deque<mtpevent_t> events_;
  size_t piece_size_ = 4096;
};

}  // namespace zu::test
