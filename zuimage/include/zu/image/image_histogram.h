#pragma once
// The histogram block the photo views draw from: four channels (luminance, red,
// green, blue), each a peak followed by 256 bins, 1028 floats without gaps. The
// block is a shared, reference-counted allocation.
#include "zu/image/image_image.h"

namespace zu {

constexpr u32 HISTOGRAM_NUM_CHANNELS = 4;
constexpr u32 HISTOGRAM_NUM_BINS = 256;

struct histogramchannel_t {
  f32 peak;  // the largest of the bins
  f32 bins[HISTOGRAM_NUM_BINS];
};

struct histogramblock_t {
  histogramchannel_t luminance;
  histogramchannel_t red;
  histogramchannel_t green;
  histogramchannel_t blue;
};
static_assert(sizeof(histogramblock_t) == 4112, "the views read the block as 1028 packed floats");

struct histogram_t {
  histogramblock_t* block;  // null when there is none
};

inline void histogram_init(histogram_t& h) { h.block = nullptr; }
inline bool histogram_is_valid(const histogram_t& h) { return h.block != nullptr; }
// The handle's block, allocated on first use.
bool histogram_lock(histogram_t& h, histogramblock_t*& out);
const histogramblock_t* histogram_data(const histogram_t& h);
void histogram_copy(histogram_t& dst, const histogram_t& src);
void histogram_free(histogram_t& h);
bool histogram_compute(histogram_t& h, const image_t& image);

}  // namespace zu
