/*
 * Combines image orientations by arithmetic on their enum values and tells which ones exchange
 * width and height. The code depends on the numbering: the low two bits hold quarter turns and bit
 * 4 a mirror.
 */
#include "zu/image/image_orientation.h"

#include "zu/core/core_log.h"

namespace zu {
namespace {
constexpr u32 FLIP_BIT = 4;
constexpr u32 ROTATION_MASK = 3;

bool is_none_or_unknown(orientation_t o) { return o == ORIENTATION_None || o == ORIENTATION_Unknown; }
}  // namespace

orientation_t orientation_combine(orientation_t a, orientation_t b) {
  // Unknown counts as no change, so two inputs without an effect give None.
  if (is_none_or_unknown(a)) return b == ORIENTATION_Unknown ? ORIENTATION_None : b;
  if (is_none_or_unknown(b)) return a;
  u32 flip = (u32(a) ^ u32(b)) & FLIP_BIT;
  u32 ra = u32(a) & ROTATION_MASK;
  u32 rb = u32(b) & ROTATION_MASK;
  // A flip in b mirrors the rotation that a applied before it.
  u32 rotation = (u32(b) & FLIP_BIT) ? (rb - ra) : (rb + ra);
  // The mask brings a wrapped difference back to 0..3: turn 1 followed by a flip with turn 0 gives
  // 0 - 1, masked to 3, with the flip bit set.
  return orientation_t((rotation & ROTATION_MASK) | flip);
}

orientation_t orientation_flip_x(orientation_t o) { return orientation_combine(o, ORIENTATION_FlipX); }
orientation_t orientation_rotate_90(orientation_t o) { return orientation_combine(o, ORIENTATION_Rotate90); }

bool orientation_swaps_size(orientation_t o) {
  switch (o) {
    case ORIENTATION_Rotate270:
    case ORIENTATION_Rotate90:
    case ORIENTATION_InverseTranspose:
    case ORIENTATION_Transpose: return true;
    case ORIENTATION_None:
    case ORIENTATION_Rotate180:
    case ORIENTATION_FlipY:
    case ORIENTATION_FlipX: return false;
    // ORIENTATION_Unknown has no case above and ends here, so callers resolve it first.
    default: zu_ASSERT(false); return false;
  }
}

}  // namespace zu
