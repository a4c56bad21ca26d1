// What a USB camera (or a broken one) may answer on its bulk and interrupt
// pipes: the input is a run of transfers, each a 16-bit length and its bytes
// (length 0xFFFF: a library error), read through one data-in transaction, one
// command, the event parser and the event reader. The event reader takes the
// same transfers as interrupt reads, the top bit of each length saying whether
// the read timed out, so containers arrive split across reads, ended early
// (Get Extended Event Data then answers from the control request) or longer
// than a read. The payload never holds more than arrived.
#include <deque>
#include <vector>

#include "fuzz_support.h"
#include "zu/transport/transport_usbptp.h"

namespace {

struct script_t {
  std::deque<std::vector<uint8_t>> in;
  size_t arrived = 0;
};

int32_t bulk_out(void*, const uint8_t*, uint32_t size) { return int32_t(size); }
int32_t bulk_in(void* ctx, uint8_t* data, uint32_t size) {
  auto& s = *static_cast<script_t*>(ctx);
  if (s.in.empty()) return -7;  // timed out
  std::vector<uint8_t> t = s.in.front();
  s.in.pop_front();
  if (t.size() == 1 && t[0] == 0xEE) return -9;  // a stall
  if (t.size() > size) return -8;
  std::copy(t.begin(), t.end(), data);
  return int32_t(t.size());
}
int32_t clear_halt(void*, bool) { return 0; }
int32_t control(void*, uint8_t, uint8_t, uint8_t* data, uint16_t size) {
  for (uint16_t i = 0; i < size; ++i) data[i] = uint8_t(i == 0 ? 4 : 0x20 - i);
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zu;
  fuzz::checks_begin();
  {
    script_t s;
    static usbevents_t events;  // large: kept off the stack
    usbevents_init(events, usbpipe_t{&s, bulk_out, bulk_in, clear_halt, control, nullptr, 64});
    size_t at = 1;
    while (at + 2 <= size) {
      size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
      at += 2;
      if (n == 0xFFFF) {
        s.in.push_back({0xEE});
        continue;
      }
      const bool timed_out = n & 0x8000;
      n &= 0x7FFF;
      if (n > size - at) n = size - at;
      std::vector<mtpevent_t> read;
      const u32 piece = n > USBPTP_EventRead ? USBPTP_EventRead : u32(n);
      usbevents_take(events, data + at, piece, !timed_out && piece < USBPTP_EventRead, read);
      if (events.length != 0 && events.have >= events.length) abort();  // a whole container is never kept
      s.in.emplace_back(data + at, data + at + n);
      s.arrived += n;
      mtpevent_t e{};
      if (usbptp_event_parse(data + at, u32(n), e)) usbptp_event_filter(e);
      at += n;
    }
    static usbptp_t ptp;  // large: its stage is kept off the stack
    const u32 packets[] = {8, 64, 512, 1024};
    usbptp_init(ptp,
                usbpipe_t{&s, bulk_out, bulk_in, clear_halt, control, nullptr, size ? packets[data[0] % 4] : 512});
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    usbptp_transact(ptp, 0x1009, nullptr, 0, usbphase_t::In, &buf);
    if (mtpbuffer_payload_size(buf) > s.arrived) abort();
    usbptp_transact(ptp, 0x1001, nullptr, 0, usbphase_t::None, nullptr);
    mtpbuffer_free(buf);
  }
  fuzz::checks_end();
  return 0;
}
