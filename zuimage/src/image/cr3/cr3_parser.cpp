/*
 * Finds a JPEG embedded in an ISO base media file by walking its boxes. cr3_parse reads the
 * top-level boxes in turn, and read_box calls itself for the children of containers. Offset and
 * size pairs gather in parser.traks, either from the co64 and stsz boxes of a trak or from a PRVW
 * box. While a trak is open, parser.current holds its index, so that boxes nested below it know
 * which pair to fill; otherwise it is -1. cr3_find_jpeg then takes the first pair that lies inside
 * the data and is detected as JPEG.
 */
#include <cstring>

#include "cr3_uuids.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_cr3.h"

namespace zu {
namespace {

// Big-endian reads that never pass `end` (the end of the enclosing box or data).
struct cr3cursor_t {
  const u8* data;
  u64 num_bytes;
  u64 pos;
};

bool read_bytes(cr3cursor_t& c, u64 end, void* out, u64 n) {
  // Subtracting instead of adding n to the position keeps a huge n from wrapping past the test. A
  // failed read leaves the cursor where it was.
  if (c.pos > end || end - c.pos < n) return false;
  std::memcpy(out, c.data + c.pos, n);
  c.pos += n;
  return true;
}

bool read_u16(cr3cursor_t& c, u64 end, u16& v) {
  u8 b[2];
  if (!read_bytes(c, end, b, 2)) return false;
  v = u16(u16(b[0]) << 8 | b[1]);
  return true;
}

bool read_u32(cr3cursor_t& c, u64 end, u32& v) {
  u8 b[4];
  if (!read_bytes(c, end, b, 4)) return false;
  v = u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | u32(b[3]);
  return true;
}

bool read_u64(cr3cursor_t& c, u64 end, u64& v) {
  u32 hi = 0, lo = 0;
  if (!read_u32(c, end, hi) || !read_u32(c, end, lo)) return false;
  v = u64(hi) << 32 | lo;
  return true;
}

// The fifth byte compared is the NUL: read_box fills four bytes of the type and relies on the
// zeroed box for the last.
bool type_is(const cr3box_t& box, const char* type) { return std::memcmp(box.type, type, 5) == 0; }

bool is_container(const cr3box_t& box) {
  return type_is(box, "moov") || type_is(box, "trak") || type_is(box, "mdia") || type_is(box, "minf") ||
         type_is(box, "dinf") || type_is(box, "stbl") || std::memcmp(box.uuid, CR3_UUID_CONTAINER, 16) == 0 ||
         std::memcmp(box.uuid, CR3_UUID_PREVIEW, 16) == 0;
}

cr3track_t* current_track(cr3parser_t& p) {
  return p.current < 0 ? nullptr : array_get(p.traks, u64(p.current));
}

bool read_stsz(cr3parser_t& p, cr3cursor_t& c, u64 end) {
  u32 version = 0, sample_size = 0, count = 0;
  if (!read_u32(c, end, version) || !read_u32(c, end, sample_size) || !read_u32(c, end, count)) return false;
  // Only the common sample size is kept; the cursor stops after the count, and read_box skips the
  // rest.
  if (cr3track_t* t = current_track(p)) t->size = sample_size;
  return true;
}

bool read_co64(cr3parser_t& p, cr3cursor_t& c, u64 end) {
  u32 version = 0, count = 0;
  if (!read_u32(c, end, version) || !read_u32(c, end, count)) return false;
  cr3track_t* t = current_track(p);
  if (!t || count == 0) return true;
  // The width of an entry is worked out from the bytes left: 8 bytes for a count of 1 mean one
  // 64-bit offset, 8 bytes for a count of 2 mean 32-bit ones. Only the first offset is kept, and
  // another width leaves the track's offset as it is.
  u64 width = (end - c.pos) / count;
  if (width == 4) {
    u32 v = 0;
    if (read_u32(c, end, v)) t->offset = v;
  } else if (width == 8) {
    u64 v = 0;
    if (read_u64(c, end, v)) t->offset = v;
  }
  return true;
}

bool read_prvw(cr3parser_t& p, cr3cursor_t& c, u64 end) {
  u32 skip32 = 0, length = 0;
  u16 skip16 = 0;
  if (!read_u32(c, end, skip32)) return false;
  for (int i = 0; i < 4; ++i)
    if (!read_u16(c, end, skip16)) return false;
  if (!read_u32(c, end, length)) return false;
  // The data starts right behind the 16 bytes read here (4 + 4 * 2 + 4). The length is not checked
  // against the box; cr3_find_jpeg checks the pair against the whole data.
  return array_append(p.traks, cr3track_t{c.pos, length});
}

// Reads one box at the cursor; `end` is where the enclosing box (or the data) ends.
bool read_box(cr3parser_t& p, cr3cursor_t& c, u32 depth, u64 end) {
  if (depth > CR3_MAX_DEPTH) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF box nesting too deep");
    return false;
  }
  u64 start = c.pos;
  cr3box_t box{};
  u32 size32 = 0;
  // Fewer than 8 bytes left make this fail, which is also how the loop in cr3_parse ends.
  if (!read_u32(c, c.num_bytes, size32) || !read_bytes(c, c.num_bytes, box.type, 4)) return false;
  u64 size = size32;
  // The size counts from the start of the box, header included: a box at 100 with size 24 ends at
  // 124 and has its contents from 108. Size 0 means up to the end of the data, size 1 that a
  // 64-bit size follows the type.
  if (size32 == 0) size = c.num_bytes - start;
  if (size32 == 1 && !read_u64(c, c.num_bytes, size)) return false;
  if (size > c.num_bytes - start) {
    // Before a first box has been stored this fails without a warning, so data of another kind
    // adds no noise to the log.
    if (array_not_empty(p.boxes)) log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF box overflow");
    return false;
  }
  u64 box_end = start + size;
  if (type_is(box, "uuid") && !read_bytes(c, box_end, box.uuid, 16)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF box smaller than its header");
    return false;
  }
  // A size below the header would move the walk backwards or read past the box.
  if (c.pos > box_end) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF box smaller than its header");
    return false;
  }
  if (box_end > end) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF box outside its parent");
    return false;
  }
  box.size = size;
  box.depth = depth;

  bool ok = true;
  if (type_is(box, "stsz") && p.current != -1) ok = read_stsz(p, c, box_end);
  if (type_is(box, "co64") && p.current != -1) ok = read_co64(p, c, box_end);
  if (type_is(box, "trak")) ok = array_append(p.traks, cr3track_t{0, 0});
  if (type_is(box, "PRVW")) ok = read_prvw(p, c, box_end);
  // Two 32-bit fields stand before the children of this box; left unread, they would be taken for
  // the header of the first child.
  if (std::memcmp(box.uuid, CR3_UUID_PREVIEW, 16) == 0) {
    u32 skip = 0;
    ok = read_u32(c, box_end, skip) && read_u32(c, box_end, skip);
  }
  // Stored ahead of its children, so the array keeps file order and its first element is the first
  // top-level box, which cr3_parse tests for ftyp.
  if (!ok || !array_append(p.boxes, box)) return false;

  bool is_trak = type_is(box, "trak");
  if (is_trak) {
    if (!zu_ASSERT_TEXT(array_not_empty(p.traks), "array_not_empty(obj.traks)")) return false;
    p.current = s32(array_size(p.traks) - 1);
  }
  if (is_container(box)) {
    // A child that fails ends this loop but not the parse: the cursor moves to box_end below, and
    // the boxes after this one are still read.
    while (c.pos < box_end && read_box(p, c, depth + 1, box_end)) {
    }
  }
  if (is_trak) {
    const cr3track_t* t = current_track(p);
    if (t && (t->offset > c.num_bytes || t->size > c.num_bytes - t->offset))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF trak overflow");
    p.current = -1;
  }
  c.pos = box_end;
  return true;
}

}  // namespace

void cr3parser_init(cr3parser_t& parser) {
  array_init(parser.boxes);
  array_init(parser.traks);
  array_set_tag(parser.boxes, tag_make("dec"));
  array_set_tag(parser.traks, tag_make("dec"));
  parser.current = -1;
}

void cr3parser_free(cr3parser_t& parser) {
  array_free(parser.boxes);
  array_free(parser.traks);
  parser.current = -1;
}

bool cr3_parse(cr3parser_t& parser, const buffer_t& bytes) {
  array_clear(parser.boxes);
  array_clear(parser.traks);
  parser.current = -1;
  cr3cursor_t c{buffer_bytes(bytes), buffer_num_bytes(bytes), 0};
  if (!c.data) return false;
  if (!read_box(parser, c, 0, c.num_bytes)) return false;
  if (array_is_empty(parser.boxes) || !type_is(*array_get(parser.boxes, 0), "ftyp")) return false;
  // A broken box after the first ends the walk, yet the tracks found so far still count.
  while (read_box(parser, c, 0, c.num_bytes)) {
  }
  return true;
}

bool cr3_find_jpeg(cr3parser_t& parser, const buffer_t& bytes, u64& offset, u64& length) {
  if (!cr3_parse(parser, bytes)) return false;
  u64 n = buffer_num_bytes(bytes);
  for (const cr3track_t* t = array_cbegin(parser.traks); t != array_cend(parser.traks); ++t) {
    // The offset is tested first, so the subtraction can't wrap.
    if (t->offset > n || t->size > n - t->offset) continue;
    buffer_t view;
    buffer_init_const(view, buffer_bytes(bytes) + t->offset, t->size);
    if (codec_detect(view) == CODEC_JPEG) {
      offset = t->offset;
      length = t->size;
      return true;
    }
  }
  return false;
}

}  // namespace zu
