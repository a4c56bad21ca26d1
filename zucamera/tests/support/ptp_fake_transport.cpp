#include "ptp_fake_transport.h"

#include <algorithm>
#include <cstdio>

namespace zu::test {

void FakeTransport::expect_execute(u32 operation, std::vector<u32> params, u32 response) {
  steps_.push_back(Step{Kind::Execute, operation, std::move(params), response, {}});
}

void FakeTransport::expect_read(u32 operation, std::vector<u32> params, bytes_t data, u32 response) {
  steps_.push_back(Step{Kind::Read, operation, std::move(params), response, std::move(data)});
}

void FakeTransport::expect_write(u32 operation, std::vector<u32> params, u32 response) {
  steps_.push_back(Step{Kind::Write, operation, std::move(params), response, {}});
}

void FakeTransport::queue_event(u32 code, u32 param) { events_.push_back(mtpevent_t{code, param}); }

mtpio_t FakeTransport::io() {
  return mtpio_t{this, &on_execute, &on_read, &on_write, &on_has_event, &on_pop_event, &on_set_latch};
}

u32 FakeTransport::take(Kind kind, u32 protocol, u32 operation, const u32* params, u32 count, Step& step) {
  protocols.push_back(protocol);
  std::vector<u32> got(params, params + count);
  static const char* kinds[] = {"execute", "read", "write"};
  if (steps_.empty() || steps_.front().kind != kind || steps_.front().operation != operation ||
      steps_.front().params != got) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s 0x%04X with %u parameters", kinds[int(kind)], operation, count);
    unexpected.push_back(text);
    return 0x2002;
  }
  step = std::move(steps_.front());
  steps_.pop_front();
  return step.response;
}

u32 FakeTransport::on_execute(u32 protocol, u32 operation, const u32* params, u32 count, void* userctx) {
  Step step;
  return static_cast<FakeTransport*>(userctx)->take(Kind::Execute, protocol, operation, params, count, step);
}

u32 FakeTransport::on_read(u32 protocol, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer,
                           void* userctx) {
  FakeTransport* self = static_cast<FakeTransport*>(userctx);
  Step step;
  u32 response = self->take(Kind::Read, protocol, operation, params, count, step);
  mtpbuffer_reset(buffer);
  // The data phase arrives the way a USB transfer delivers it: in pieces.
  for (size_t at = 0; at < step.data.size(); at += self->piece_size_) {
    size_t n = std::min(self->piece_size_, step.data.size() - at);
    u8* p = nullptr;
    if (!mtpbuffer_reserve(buffer, n, p)) return 0x2002;
    std::copy(step.data.begin() + long(at), step.data.begin() + long(at + n), p);
    mtpbuffer_commit(buffer, n);
  }
  return response;
}

u32 FakeTransport::on_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                            void* userctx) {
  FakeTransport* self = static_cast<FakeTransport*>(userctx);
  Step step;
  u32 response = self->take(Kind::Write, protocol, operation, params, count, step);
  self->written.push_back(mtpbuffer_bytes(buffer));
  return response;
}

bool FakeTransport::on_has_event(void* userctx) { return !static_cast<FakeTransport*>(userctx)->events_.empty(); }

bool FakeTransport::on_pop_event(mtpevent_t& event, void* userctx) {
  FakeTransport* self = static_cast<FakeTransport*>(userctx);
  if (self->events_.empty()) return false;
  event = self->events_.front();
  self->events_.pop_front();
  return true;
}

void FakeTransport::on_set_latch(u32 latch_index, void* userctx) {
  static_cast<FakeTransport*>(userctx)->latches.push_back(latch_index);
}

}  // namespace zu::test
