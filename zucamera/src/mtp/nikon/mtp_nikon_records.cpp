// Readers of the payloads Nikon cameras answer in their own layouts: GetEvent
// records and the live-view header. Each is bounded by the bytes it is given.
#include <bit>
#include <cstring>

#include "zu/mtp/mtp_nikon.h"

namespace zu {
namespace {

constexpr u64 EVENT_COUNT_SIZE = 2;
constexpr u64 EVENT_RECORD_SIZE = 6;

u16 read_le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 read_le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

}  // namespace

mtpnikonevents_t mtpnikon_event_count(const u8* data, u64 size) {
  mtpnikonevents_t out{0, 0, 0};
  if (!data || size < EVENT_COUNT_SIZE) return out;
  out.announced = read_le16(data);
  u64 expected = (size - EVENT_COUNT_SIZE) / EVENT_RECORD_SIZE;
  out.expected = expected > 0xFFFFFFFF ? 0xFFFFFFFF : u32(expected);
  out.count = out.announced < out.expected ? out.announced : out.expected;
  return out;
}

bool mtpnikon_event_record(const u8* data, u64 size, u32 index, mtpevent_t& out) {
  if (!data || size < EVENT_COUNT_SIZE) return false;
  u64 at = EVENT_COUNT_SIZE + u64(index) * EVENT_RECORD_SIZE;
  if (at > size || size - at < EVENT_RECORD_SIZE) return false;
  out.code = read_le16(data + at);
  out.param = read_le32(data + at + 2);
  return true;
}

void mtpnikon_swap16(u8* field) {
  u8 t = field[0];
  field[0] = field[1];
  field[1] = t;
}

bool mtpnikon_read_liveview_header(const u8* data, u64 size, s32 offset, u8 (&header)[MTPNIKON_LIVEVIEW_HEADER_SIZE]) {
  if (!data || offset < 0 || u64(offset) > size || size - u64(offset) < MTPNIKON_LIVEVIEW_HEADER_SIZE) return false;
  std::memcpy(header, data + offset, MTPNIKON_LIVEVIEW_HEADER_SIZE);
  // The camera sends its fields big-endian; a big-endian host keeps them as they are.
  if constexpr (std::endian::native == std::endian::little)
    for (u32 i = 0; i < MTPNIKON_LIVEVIEW_HEADER_FIELDS; ++i) mtpnikon_swap16(header + 2 * i);
  return true;
}

u16 mtpnikon_header_field(const u8 (&header)[MTPNIKON_LIVEVIEW_HEADER_SIZE], u32 index) {
  if (index >= MTPNIKON_LIVEVIEW_HEADER_FIELDS) return 0;
  u16 v;
  std::memcpy(&v, header + 2 * index, sizeof(v));
  return v;
}

}  // namespace zu
