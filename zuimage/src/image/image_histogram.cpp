/*
 * Manages a reference-counted histogram block behind a small handle and fills it from an image
 * through a temporary blitter. The block is allocated on the first lock, and copied handles share
 * it.
 */
#include "zu/image/image_histogram.h"

#include "zu/core/core_memory.h"
#include "zu/image/image_blitter.h"

namespace zu {

bool histogram_lock(histogram_t& h, histogramblock_t*& out) {
  if (!h.block)
    h.block = static_cast<histogramblock_t*>(memory_alloc(sizeof(histogramblock_t), 4, tag_make("hst"), 0));
  // A block already held is handed out again with its old contents.
  out = h.block;
  return out != nullptr;
}

const histogramblock_t* histogram_data(const histogram_t& h) {
  zu_ASSERT_TEXT(histogram_is_valid(h), "histogram_is_valid(obj)");
  return h.block;
}

void histogram_copy(histogram_t& dst, const histogram_t& src) {
  // The new reference first, so copying a handle onto itself keeps the block alive.
  if (src.block) memory_addref(src.block);
  if (dst.block) memory_free(dst.block);
  dst.block = src.block;
}

void histogram_free(histogram_t& h) {
  if (h.block) memory_free(h.block);
  h.block = nullptr;
}

bool histogram_compute(histogram_t& h, const image_t& image) {
  // Letting go of the old block first keeps the counts of handles that still share it.
  histogram_free(h);
  blitter_t blitter{};
  blitter_init(blitter);
  return blitter_histogram(blitter, image, h);
}

}  // namespace zu
