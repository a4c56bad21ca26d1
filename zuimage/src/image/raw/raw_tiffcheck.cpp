// LibRaw reads a TIFF entry's values wherever its offset points and takes the end
// of the data for bytes of 0xFF; a file whose entries point past its end (a count
// of millions, an offset beyond the file) made it index with those and read far
// outside its tables. Entries of the IFDs it starts from must point inside the file.
#include "raw_tiffcheck.h"

#include <cstring>

namespace zu {
namespace {

// More IFDs than any camera writes; every one is walked at most once.
constexpr u32 MAX_IFDS = 64;

struct tiffwalk_t {
  const u8* data;
  u64 num_bytes;
  bool big_endian;
  u32 ifds_left;
};

u32 read_u16(const tiffwalk_t& w, u64 at) {
  const u8* p = w.data + at;
  return w.big_endian ? u32(p[0]) << 8 | p[1] : u32(p[1]) << 8 | p[0];
}

u32 read_u32(const tiffwalk_t& w, u64 at) {
  const u8* p = w.data + at;
  return w.big_endian ? u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]
                      : u32(p[3]) << 24 | u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
}

// Bytes a value of the type takes, as LibRaw counts them (unknown types: 1).
u64 type_size(u32 type) {
  switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
  }
}

bool walk_ifd(tiffwalk_t& w, u64 at);

// The IFDs an entry's values name (SubIFDs, EXIF IFD), each walked in turn.
bool walk_linked(tiffwalk_t& w, u64 values_at, u32 count, u32 type) {
  if (type != 4 && type != 13) return true;
  for (u32 i = 0; i < count; ++i)
    if (!walk_ifd(w, read_u32(w, values_at + 4 * u64(i)))) return false;
  return true;
}

bool walk_ifd(tiffwalk_t& w, u64 at) {
  while (at != 0) {
    if (w.ifds_left == 0) return false;
    --w.ifds_left;
    if (at > w.num_bytes || w.num_bytes - at < 2) return false;
    u32 n = read_u16(w, at);
    if ((w.num_bytes - at - 2) / 12 < n) return false;
    for (u32 i = 0; i < n; ++i) {
      u64 e = at + 2 + 12 * u64(i);
      u32 tag = read_u16(w, e), type = read_u16(w, e + 2), count = read_u32(w, e + 4);
      u64 bytes = type_size(type) * count;
      u64 values_at = e + 8;
      if (bytes > 4) {
        values_at = read_u32(w, e + 8);
        if (values_at > w.num_bytes || bytes > w.num_bytes - values_at) return false;
      }
      if ((tag == 330 || tag == 34665) && !walk_linked(w, values_at, count, type)) return false;
    }
    u64 next = at + 2 + 12 * u64(n);
    if (w.num_bytes - next < 4) return false;
    at = read_u32(w, next);
  }
  return true;
}

}  // namespace

bool tiff_looks_like(const buffer_t& bytes) {
  const u8* d = buffer_bytes(bytes);
  return buffer_num_bytes(bytes) >= 8 &&
         (std::memcmp(d, "II\x2a\0", 4) == 0 || std::memcmp(d, "MM\0\x2a", 4) == 0);
}

bool tiff_holds_together(const buffer_t& bytes) {
  if (!tiff_looks_like(bytes)) return false;
  tiffwalk_t w{buffer_bytes(bytes), buffer_num_bytes(bytes), buffer_bytes(bytes)[0] == 'M', MAX_IFDS};
  return walk_ifd(w, read_u32(w, 4));
}

}  // namespace zu
