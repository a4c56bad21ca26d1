#pragma once
// Decoded images and histograms of files, shared through the resource cache under
// the file's path: every thread that asks for the same unchanged file gets the one
// decode (or histogram) made for it, and a rewritten file is decoded again.
#include "zu/core/core_fileresource.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_histogram.h"

namespace zu {

// The file a slot's data was made from. The slot's value keeps its last write in
// whole seconds; size and nanoseconds tell a rewrite within the same second.
struct sourcestamp_t {
  u64 size;
  s64 modified_ns;
};

// What the Image slot holds.
struct imageholder_t {
  decodedimage_t decoded;
  sourcestamp_t source;
};

// What the Histogram slot holds.
struct histogramholder_t {
  histogram_t histogram;
  sourcestamp_t source;
};

// Free a slot object and its block.
void imageresource_atfree(void* ptr, void* userctx);
void histogramresource_atfree(void* ptr, void* userctx);

struct imageresource_kind_t {
  using object_t = imageholder_t;
  static constexpr u32 slot = RESOURCESLOT_Image;
  static constexpr memory_atfree_fn atfree = imageresource_atfree;
  static void init(imageholder_t& h) {
    decodedimage_init(h.decoded);
    h.source = sourcestamp_t{0, 0};
  }
};

struct histogramresource_kind_t {
  using object_t = histogramholder_t;
  static constexpr u32 slot = RESOURCESLOT_Histogram;
  static constexpr memory_atfree_fn atfree = histogramresource_atfree;
  static void init(histogramholder_t& h) {
    histogram_init(h.histogram);
    h.source = sourcestamp_t{0, 0};
  }
};

ZU_TYPEDRESOURCE(imageresource, imageresource_kind_t)
ZU_TYPEDRESOURCE(histogramresource, histogramresource_kind_t)

// The decoded image of the file, decoded again only when the file changed. On true
// the handle holds shared access: imageresource_get(h)->decoded.
bool imageresource_load(imageresource_t& h, const path_t& path);
bool imageresource_load_str(imageresource_t& h, const string_t& path);
// Encodes the image with the codec (only CODEC_JPEG writes), saves it and makes it
// the cached image of that file. False when nothing was written: the slot then
// keeps what it had, so it never holds an image the file does not.
bool imageresource_save(imageresource_t& h, const path_t& path, u32 flags, codec_t codec, const image_t& image);
bool imageresource_save_str(imageresource_t& h, const string_t& path, u32 flags, codec_t codec,
                            const image_t& image);
// The histogram of the file's image, computed again only when the file changed.
bool histogramresource_load(histogramresource_t& h, const path_t& path);
bool histogramresource_load_str(histogramresource_t& h, const string_t& path);

}  // namespace zu
