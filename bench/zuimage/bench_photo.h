#pragma once
// The 24-megapixel test photo the image benchmarks share: smooth shading with fine
// noise, RGBA and as the JPEG our encoder makes of it (about the size of a camera's).
#include "zu/image/image_codec.h"

namespace zu {

constexpr u32 PHOTO_W = 6000;
constexpr u32 PHOTO_H = 4000;

struct benchphoto_t {
  image_t rgba;
  buffer_t jpeg;
};

benchphoto_t& bench_photo();

}  // namespace zu
