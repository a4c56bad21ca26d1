#pragma once
// The per-thread codec context: three JPEG codecs (plain files, raw previews, CR3
// previews), the LibRaw processor, the CR3 box parser and the thread's scratch image.
#include <libraw/libraw.h>

#include "jpeg/jpeg_codec.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_cr3.h"

namespace zu {

struct rawdecoder_t {
  jpegcodec_t jpeg;
  libraw_data_t* processor;
};

struct cr3decoder_t {
  jpegcodec_t jpeg;
  cr3parser_t parser;
};

// The scratch image a thread keeps between photos, up to this size (a full-size
// 24-megapixel RGBA decode); a larger one is let go of after its use.
constexpr u64 CODEC_SCRATCH_KEEP_BYTES = u64(128) << 20;

struct codeccontext_t {
  jpegcodec_t jpeg;
  rawdecoder_t raw;
  cr3decoder_t cr3;
  image_t scratch;
};

codeccontext_t* codeccontext_get();

bool rawdecoder_decode(rawdecoder_t& raw, const buffer_t& bytes, const decodeneed_t* need, image_t& image,
                       u32& photo_width, u32& photo_height);
bool rawdecoder_read_info(rawdecoder_t& raw, const buffer_t& bytes, imageinfo_t& info, exifinfo_t& exif);
bool cr3decoder_decode(cr3decoder_t& cr3, const buffer_t& bytes, const decodeneed_t* need, image_t& image,
                       u32& photo_width, u32& photo_height);
bool cr3decoder_read_info(cr3decoder_t& cr3, const buffer_t& bytes, imageinfo_t& info);

}  // namespace zu
