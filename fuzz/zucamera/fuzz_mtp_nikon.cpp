// Nikon's own payloads: the first byte picks the reader. Even: GetEvent records,
// whose count must never pass what the bytes hold and whose every counted record
// must be readable. Odd: the live-view header at the offset the second byte gives,
// read only when the bytes hold it whole, its fields the big-endian ones sent.
#include <vector>

#include "fuzz_support.h"
#include "zu/mtp/mtp_nikon.h"

namespace {

using namespace zu;

void check_events(const u8* data, size_t size) {
  mtpnikonevents_t events = mtpnikon_event_count(data, size);
  if (events.count > events.expected || events.count > events.announced) abort();
  if (size >= 2 && u64(events.expected) * 6 + 2 > size) abort();
  mtpevent_t event;
  for (u32 i = 0; i < events.count; ++i)
    if (!mtpnikon_event_record(data, size, i, event)) abort();
  if (mtpnikon_event_record(data, size, events.expected, event)) abort();
}

void check_header(const u8* data, size_t size, s32 offset) {
  u8 header[MTPNIKON_LIVEVIEW_HEADER_SIZE];
  bool whole = offset >= 0 && u64(offset) + MTPNIKON_LIVEVIEW_HEADER_SIZE <= size;
  if (mtpnikon_read_liveview_header(data, size, offset, header) != whole) abort();
  if (!whole) return;
  for (u32 i = 0; i < MTPNIKON_LIVEVIEW_HEADER_FIELDS; ++i) {
    const u8* p = data + offset + 2 * i;
    if (mtpnikon_header_field(header, i) != u16((p[0] << 8) | p[1])) abort();
  }
  for (u32 i = 2 * MTPNIKON_LIVEVIEW_HEADER_FIELDS; i < MTPNIKON_LIVEVIEW_HEADER_SIZE; ++i)
    if (header[i] != data[offset + i]) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const fuzz::round_t round = fuzz::round_begin();
  // A copy of exactly the payload, so that any read past it is caught.
  std::vector<u8> payload(data + 2, data + size);
  if (data[0] % 2 == 0)
    check_events(payload.data(), payload.size());
  else
    check_header(payload.data(), payload.size(), s32(data[1]) - 8);
  fuzz::round_end(round);
  return 0;
}
