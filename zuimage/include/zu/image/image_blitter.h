#pragma once
// Copies a rectangle of one image into a rectangle of another, resizing with a
// filter and converting pixel formats. Equal formats resize through OpenCV; format
// changes go through the nearest-pixel CPU converter. Each thread has its own pixel
// engine in its PixelEngine slot; nothing is locked.
#include "zu/image/image_image.h"

namespace zu {

struct pixelengine_t;
struct histogram_t;

// A handle on the calling thread's pixel engine; dropping it frees nothing.
struct blitter_t {
  pixelengine_t* impl;
};

void blitter_init(blitter_t& blitter);
// A missing rectangle means the whole image; a given one must lie inside its image
// and cover at least one whole pixel.
bool blitter_blit(blitter_t& blitter, const image_t& src, image_t& dst, filtermode_t filter, const rect_t* src_rect,
                  const rect_t* dst_rect);
// Creates dst (src's orientation) and fills it with the whole of src, bilinear.
bool image_resample(const image_t& src, image_t& dst, u32 width, u32 height, pixelformat_t format);
// Fills dst (already made, in src's format: L, RGB or four channels) with the whole
// of src through a Lanczos-3 filter widened by the reduction, so detail finer than
// dst's pixels averages out instead of turning into moiré; plain Lanczos-3 along a
// side that grows. Bands of rows run on a thread per processor.
bool image_reduce(const image_t& src, image_t& dst);
// Fills dst (already made at half src's size, sides rounded down, in src's format)
// with the rounded mean of each 2 x 2 block of src; an odd last row or column is left
// out. On the calling thread alone.
bool image_halve(const image_t& src, image_t& dst);
bool blitter_histogram(blitter_t& blitter, const image_t& image, histogram_t& histogram);

}  // namespace zu
