/*
 * Checks the device's transactions against a queue of steps of which only the front one can match.
 * The expect calls fill the queue; the execute, read and write callbacks pass their arguments to
 * take, which compares them and either moves the step out or notes the call.
 */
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

mtpio_t FakeTransport::io() {
  return mtpio_t{this, &on_execute, &on_read, &on_write, &on_has_event, &on_pop_event, &on_set_latch};
}

u32 FakeTransport::take(Kind kind, u32 protocol, u32 operation, const u32* params, u32 count, Step& step) {
  protocols.push_back(protocol);
  std::vector<u32> got(params, params + count);
  static const char* kinds[] = {"execute", "read", "write"};
  // Parameters must agree in number and value: a step with {1} does not match a call with {1, 0}.
  // On a mismatch the step stays in front, so a later correct call can still take it.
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
  // After a mismatch step.data is empty, so the buffer comes back reset and the response is the
  // 0x2002 from take.
  return self->deliver(buffer, step.data) ? response : 0x2002;
}

u32 FakeTransport::on_write(u32 protocol, u32 operation, const u32* params, u32 count, const mtpbuffer_t& buffer,
                            void* userctx) {
  FakeTransport* self = static_cast<FakeTransport*>(userctx);
  Step step;
  u32 response = self->take(Kind::Write, protocol, operation, params, count, step);
  // Kept even when the call did not match the script.
  self->written.push_back(mtpbuffer_bytes(buffer));
  return response;
}

}  // namespace zu::test
