#pragma once
// How the eight orientations compose.
#include "zu/image/image_ag.h"

namespace zu {

// The orientation that results from applying a and then b.
orientation_t orientation_combine(orientation_t a, orientation_t b);
orientation_t orientation_flip_x(orientation_t o);
orientation_t orientation_rotate_90(orientation_t o);
// True when the shown width and height are exchanged.
bool orientation_swaps_size(orientation_t o);

}  // namespace zu
