#pragma once
// The per-thread codec context: three JPEG codecs (plain files, raw previews, CR3
// previews), the LibRaw processor and the CR3 box parser.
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

struct codeccontext_t {
  jpegcodec_t jpeg;
  rawdecoder_t raw;
  cr3decoder_t cr3;
};

codeccontext_t* codeccontext_get();

bool rawdecoder_decode(rawdecoder_t& raw, const buffer_t& bytes, image_t& image);
bool rawdecoder_read_info(rawdecoder_t& raw, const buffer_t& bytes, imageinfo_t& info, exifinfo_t& exif);
bool cr3decoder_decode(cr3decoder_t& cr3, const buffer_t& bytes, image_t& image);
bool cr3decoder_read_info(cr3decoder_t& cr3, const buffer_t& bytes, imageinfo_t& info);

}  // namespace zu
