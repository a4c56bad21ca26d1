#pragma once
// The box reader that finds the JPEG preview of a CR3 raw file (ISO base media boxes).
#include "zu/core/inline/core_array.h"

namespace zu {

struct cr3box_t {
  u64 size;  // whole box, header included
  char type[5];
  u8 uuid[16];  // all zero unless a uuid box
  u32 depth;    // 0 for top-level boxes
};

struct cr3track_t {
  u64 offset;
  u64 size;
};

// Arrays keep records in file order; these keys only serve the container's interface.
inline u64 element_key(const cr3box_t& b) { return b.size; }
inline u64 element_key(const cr3track_t& t) { return t.offset; }

struct cr3parser_t {
  array_t<cr3box_t> boxes;   // in file order, children after their parent
  array_t<cr3track_t> traks; // one per trak box and one per PRVW box
  s32 current;               // index into traks of the trak being read, -1 when none
};

// Deeper than any CR3 file nests (six levels); a deeper box is refused.
constexpr u32 CR3_MAX_DEPTH = 16;

void cr3parser_init(cr3parser_t& parser);
void cr3parser_free(cr3parser_t& parser);
// True when the first box of the file is ftyp.
bool cr3_parse(cr3parser_t& parser, const buffer_t& bytes);
// The first track whose bytes start like a JPEG stream.
bool cr3_find_jpeg(cr3parser_t& parser, const buffer_t& bytes, u64& offset, u64& length);

// Deeper than LibRaw's box reader descends; a deeper box fails the check below.
constexpr u32 BMFF_MAX_DEPTH = 32;

// True when the bytes start like an ISO base media file (CR3 among them): a box of
// type ftyp first.
bool bmff_looks_like(const buffer_t& bytes);
// True for such a file whose boxes hold together: every box that LibRaw's reader
// descends into (and ours) lies inside its parent and is no smaller than its header,
// and only a top-level box runs to the end of the data. LibRaw sees no other one.
bool bmff_holds_together(const buffer_t& bytes);

}  // namespace zu
