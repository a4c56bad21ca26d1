#pragma once
// What the OpenGL back end asks of Qt windows, and its test seams.
#include <QSurfaceFormat>
#include <vector>

#include "zu/core/core_types.h"

namespace zu {

// The format every display window and context is made with (OpenGL 3.3 core).
QSurfaceFormat gfx_surface_format();

// A window's pixels as drawn in one frame, read before its swap (tests).
struct gfxcapture_t {
  void* window;
  u16 width;
  u16 height;
  std::vector<u8> rgba;  // top row first
};
// On: every window drawn by the following frames is read back into the captures.
void gfx_gl_capture(bool on);
const std::vector<gfxcapture_t>& gfx_gl_captures();

}  // namespace zu
