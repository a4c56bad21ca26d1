/*
 * Plays queued device events and read data back to the device under test and notes the latches it
 * arms. The static callbacks recover the endpoint from userctx.
 */
#include "ptp_fake_endpoint.h"

#include <algorithm>

namespace zu::test {

bool FakeEndpoint::deliver(mtpbuffer_t& buffer, const bytes_t& data) const {
  mtpbuffer_reset(buffer);
  // 10000 bytes in pieces of 4096 go as 4096, 4096 and 1808; empty data leaves just the reset
  // buffer.
  for (size_t at = 0; at < data.size(); at += piece_size_) {
    size_t n = std::min(piece_size_, data.size() - at);
    u8* p = nullptr;
    if (!mtpbuffer_reserve(buffer, n, p)) return false;
    std::copy(data.begin() + long(at), data.begin() + long(at + n), p);
    mtpbuffer_commit(buffer, n);
  }
  return true;
}

bool FakeEndpoint::on_has_event(void* userctx) { return !static_cast<FakeEndpoint*>(userctx)->events_.empty(); }

bool FakeEndpoint::on_pop_event(mtpevent_t& event, void* userctx) {
  FakeEndpoint* self = static_cast<FakeEndpoint*>(userctx);
  if (self->events_.empty()) return false;
  event = self->events_.front();
  self->events_.pop_front();
  return true;
}

void FakeEndpoint::on_set_latch(u32 latch_index, void* userctx) {
  static_cast<FakeEndpoint*>(userctx)->latches.push_back(latch_index);
}

}  // namespace zu::test
