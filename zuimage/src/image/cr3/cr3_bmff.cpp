// The check an ISO base media file passes before LibRaw opens it. LibRaw walks the
// boxes of such files with its own reader, which trusts each box's size: a box that
// claims more than its parent holds (a 64-bit size of 2^63) makes it walk a range
// far past the end of the file, and a size below the header (a 64-bit size of 0)
// stops it moving on, for ever. This walk visits every box LibRaw would descend into, at the same header
// offsets, and passes the file only when each of them lies inside its parent.
#include <cstring>

#include "cr3_uuids.h"
#include "zu/image/image_cr3.h"

namespace zu {
namespace {

// Box types whose contents are boxes, for LibRaw's reader or for ours.
constexpr char CONTAINERS[][5] = {"dinf", "edts", "fiin", "ipro", "iprp", "mdia", "meco", "mere", "mfra",
                                  "minf", "moof", "moov", "mvex", "paen", "schi", "sinf", "skip", "stbl",
                                  "stsd", "strk", "tapt", "traf", "trak", "CCTP", "CRAW"};

// Boxes whose children start after fixed fields, by the path of types from the top.
struct offsetbox_t {
  const char* path;
  u64 skip;
};
constexpr offsetbox_t OFFSET_BOXES[] = {
    {"moovuuidCCTP", 12},
    {"moovtrakmdiaminfstblstsd", 8},
    {"moovtrakmdiaminfstblstsdCRAW", 82},
};

u32 read_be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }

struct bmffwalk_t {
  const u8* data;
  char path[4 * (BMFF_MAX_DEPTH + 1)];  // the types from the top down to the box being read
};

bool is_container(const u8* type) {
  for (const char* c : CONTAINERS)
    if (std::memcmp(type, c, 4) == 0) return true;
  return false;
}

// Where the children of the box at `depth` (its type already in the path) start,
// counted from the end of its header; false when its contents are no boxes.
bool children_skip(const bmffwalk_t& w, u32 depth, const u8* contents, u64 num_contents, u64& skip) {
  skip = 0;
  const u8* type = reinterpret_cast<const u8*>(w.path) + 4 * depth;
  if (std::memcmp(type, "uuid", 4) == 0) {
    if (num_contents < 16) return false;
    if (std::memcmp(contents, CR3_UUID_CONTAINER, 16) == 0) skip = 16;
    else if (std::memcmp(contents, CR3_UUID_PREVIEW, 16) == 0) skip = 16 + 8;
    return skip != 0;
  }
  if (!is_container(type)) return false;
  u64 path_len = 4 * u64(depth + 1);
  for (const offsetbox_t& o : OFFSET_BOXES)
    if (std::strlen(o.path) == path_len && std::memcmp(o.path, w.path, path_len) == 0) skip = o.skip;
  return true;
}

// The boxes in [pos, end) at `depth`; a tail shorter than a box header is never read.
bool walk(bmffwalk_t& w, u64 pos, u64 end, u32 depth) {
  if (depth > BMFF_MAX_DEPTH) return false;
  while (end - pos >= 8) {
    const u8* p = w.data + pos;
    u64 size = read_be32(p);
    u64 header = 8;
    if (size == 0) {
      // Running to the end of the data is for the last top-level box only.
      if (depth != 0) return false;
      size = end - pos;
    } else if (size == 1) {
      if (end - pos < 16) return false;
      size = u64(read_be32(p + 8)) << 32 | read_be32(p + 12);
      header = 16;
    }
    if (size < header || size > end - pos) return false;
    std::memcpy(w.path + 4 * depth, p + 4, 4);
    u64 skip = 0;
    if (children_skip(w, depth, p + header, size - header, skip)) {
      if (skip > size - header || !walk(w, pos + header + skip, pos + size, depth + 1)) return false;
    }
    pos += size;
  }
  return true;
}

}  // namespace

bool bmff_looks_like(const buffer_t& bytes) {
  return buffer_num_bytes(bytes) >= 8 && std::memcmp(buffer_bytes(bytes) + 4, "ftyp", 4) == 0;
}

bool bmff_holds_together(const buffer_t& bytes) {
  if (!bmff_looks_like(bytes)) return false;
  bmffwalk_t w{};
  w.data = buffer_bytes(bytes);
  return walk(w, 0, buffer_num_bytes(bytes), 0);
}

}  // namespace zu
