// The Canon image-format value (the quality of ImageFormat and its per-card
// siblings): its wire form, its packed form in a UINT64, and its text.
#include "zu/mtp/mtp_canon.h"

namespace zu {
namespace {

constexpr u32 MAX_PARTS = 2;
constexpr u32 PART_SIZE = 16;

u8 byte_at(u64 packed, u32 i) { return u8(packed >> (8 * i)); }

// Byte 0 holds the part count, bytes 1-2 the kinds, 3-4 the sizes, 5-6 the compressions, and byte
// 7 stays zero. Kinds 1 and 6, both with size 0 and compression 3, pack to 0x0003030000060102. A
// count of 0 is refused, so an empty value is handled as unpacked.
bool is_packed(const mtpvalue_t& value) {
  if (value.type != MTPDATATYPE_UINT64) return false;
  u32 parts = byte_at(value.scalar, 0);
  return parts >= 1 && parts <= MAX_PARTS && byte_at(value.scalar, 7) == 0;
}

// An unlisted JPEG size or compression just drops its word, while an unlisted kind prints
// "unknown". For kind 6, compression 3 decides before the size is looked at.
void part_str(string_t& out, u32 kind, u32 size, u32 compression) {
  if (kind == 1) {
    static const char* const COMPRESSIONS[] = {"", " Basic", " Normal", " Fine"};
    const char* c = compression <= 3 ? COMPRESSIONS[compression] : "";
    const char* s = "";
    switch (size) {
      case 0: s = " Large"; break;
      case 1: s = " Medium"; break;
      case 2: s = " Small"; break;
      case 14: s = " Small1"; break;
      case 15: s = " Small2"; break;
      case 16: s = " Small3"; break;
      default: break;
    }
    string_appendf(out, "%s%s%s", "JPEG", c, s);
  } else if (kind == 6) {
    if (compression == 3) {
      string_append_cstr(out, "CRAW");
    } else {
      static const char* const SIZES[] = {"RAW", "MRAW", "SRAW"};
      string_append_cstr(out, size <= 2 ? SIZES[size] : "unknown");
    }
  } else {
    string_append_cstr(out, "unknown");
  }
}

}  // namespace

// Reading goes through a copy of the cursor, so a failed read leaves both cursor and out as they
// were.
bool mtpcanon_read_imageformat(const mtpbuffer_t& buf, u64& cursor, mtpvalue_t& out) {
  u64 at = cursor;
  u32 parts = 0;
  if (!mtpbuffer_read_uint32(buf, at, parts)) return false;
  u64 packed = 0;
  u32 kept = 0;
  for (u32 i = 0; i < parts; ++i) {
    // A count beyond the bytes sent ends at the last whole part.
    u32 length = 0, kind = 0, size = 0, compression = 0;
    if (!mtpbuffer_read_uint32(buf, at, length) || !mtpbuffer_read_uint32(buf, at, kind) ||
        !mtpbuffer_read_uint32(buf, at, size) || !mtpbuffer_read_uint32(buf, at, compression))
      return false;
    // Parts past the second are still read, so that the cursor ends behind the whole value, but
    // they are dropped.
    if (kept < MAX_PARTS) {
      // Narrowing to u8 keeps a large field from spilling into its neighbour's byte.
      packed |= u64(u8(kind)) << (8 * (1 + kept));
      packed |= u64(u8(size)) << (8 * (3 + kept));
      packed |= u64(u8(compression)) << (8 * (5 + kept));
      ++kept;
    }
  }
  // The kept count goes in, not the one sent: with three parts sent, byte 0 is 2 and is_packed
  // still accepts the value.
  packed |= kept;
  mtpvalue_set_int(out, MTPDATATYPE_UINT64, s64(packed));
  cursor = at;
  return true;
}

u32 mtpcanon_imageformat_count(const mtpvalue_t& value) { return is_packed(value) ? byte_at(value.scalar, 0) : 1; }

// Must agree with what mtpcanon_write_imageformat emits: 4 bytes for an unpacked value, 20 for one
// part, 36 for two.
u32 mtpcanon_imageformat_size(const mtpvalue_t& value) {
  return 4 + PART_SIZE * (is_packed(value) ? byte_at(value.scalar, 0) : 0);
}

bool mtpcanon_write_imageformat(mtpbuffer_t& buf, const mtpvalue_t& value) {
  u32 parts = is_packed(value) ? byte_at(value.scalar, 0) : 0;
  if (!mtpbuffer_write_uint32(buf, parts)) return false;
  for (u32 i = 0; i < parts; ++i) {
    u64 p = value.scalar;
    // The length word counts itself: four words of 4 bytes make PART_SIZE.
    if (!mtpbuffer_write_uint32(buf, PART_SIZE) || !mtpbuffer_write_uint32(buf, byte_at(p, 1 + i)) ||
        !mtpbuffer_write_uint32(buf, byte_at(p, 3 + i)) || !mtpbuffer_write_uint32(buf, byte_at(p, 5 + i)))
      return false;
  }
  return true;
}

void mtpcanon_imageformat_str(string_t& out, const mtpvalue_t& value) {
  string_clear(out);
  if (!is_packed(value)) {
    string_set_const(out, "unknown");
    return;
  }
  u64 p = value.scalar;
  for (u32 i = 0; i < byte_at(p, 0); ++i) {
    if (i > 0) string_append_cstr(out, " + ");
    part_str(out, byte_at(p, 1 + i), byte_at(p, 3 + i), byte_at(p, 5 + i));
  }
}

}  // namespace zu
