/*
 * Counts how often each 8-bit value occurs in the red, green, blue and grey of an image and notes
 * the tallest bin of each channel. The locked block is zeroed first, because the pass over the
 * pixels only adds to it, and set_peak comes last, because it needs the finished bins.
 */
#include <algorithm>
#include <cstring>

#include "../image_pixelengine.h"
#include "zu/image/image_colour.h"

namespace zu {
namespace {

void set_peak(histogramchannel_t& c) { c.peak = *std::max_element(c.bins, c.bins + HISTOGRAM_NUM_BINS); }

}  // namespace

bool cpu_histogram(const image_t& image, histogram_t& histogram) {
  const u8* pixels = image_data(image, nullptr);
  histogramblock_t* h = nullptr;
  if (!pixels || !histogram_lock(histogram, h)) return false;
  std::memset(static_cast<void*>(h), 0, sizeof(*h));
  const pixelformat_t format = image.info.format;
  if (format != PIXELFORMAT_L_8 && format != PIXELFORMAT_RGB_888 && format != PIXELFORMAT_RGBA_8888) return false;
  const u32 bpp = pixelformat_bpp(format);
  const u32 stride = image_stride(image);
  for (u32 y = 0; y < image.info.height; ++y) {
    // Every row starts from the stride, so padding at the end of a row is not counted.
    const u8* p = pixels + u64(y) * stride;
    if (format == PIXELFORMAT_L_8) {
      for (u32 x = 0; x < image.info.width; ++x) {
        // A grey pixel counts alike in all four channels, which end up equal.
        u8 g = p[x];
        h->luminance.bins[g] += 1;
        h->red.bins[g] += 1;
        h->green.bins[g] += 1;
        h->blue.bins[g] += 1;
      }
    } else {
      for (u32 x = 0; x < image.info.width; ++x, p += bpp) {
        h->luminance.bins[pixel_grey(p[0], p[1], p[2])] += 1;
        h->red.bins[p[0]] += 1;
        h->green.bins[p[1]] += 1;
        h->blue.bins[p[2]] += 1;
      }
    }
  }
  set_peak(h->luminance);
  set_peak(h->red);
  set_peak(h->green);
  set_peak(h->blue);
  return true;
}

}  // namespace zu
