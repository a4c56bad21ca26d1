#pragma once
// One libjpeg compressor and decompressor pair sharing an error manager. A fatal
// libjpeg error logs, clears `ok` and leaves the library through longjmp to the
// guard that started the operation; the guarded code keeps only plain data in its
// frames, so nothing is skipped that would need destroying. Every operation resets
// its libjpeg object first, so the pair stays usable after a corrupt file.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "zu/image/image_codec.h"

namespace zu {

// A growing output block for the compressor, released after every encode.
struct jpegdest_t {
  jpeg_destination_mgr pub;  // first: libjpeg hands back a pointer to it
  u8* block;
  u64 capacity;
};

struct jpegcodec_t {
  bool ok;
  bool created;
  std::jmp_buf jump;
  jpeg_error_mgr err;
  jpeg_compress_struct enc;
  jpeg_decompress_struct jdec;
  jpegdest_t dest;
};

bool jpegcodec_init(jpegcodec_t& jc);
void jpegcodec_free(jpegcodec_t& jc);
// Decodes into an RGBA image, scaled down by the DCT as far as `need` (null: full
// size) allows; the photo's own size comes back too. A stream that ends early fails.
// On failure the image is left empty.
bool jpegcodec_decode(jpegcodec_t& jc, const u8* data, u64 num_bytes, const decodeneed_t* need, image_t& image,
                      u32& photo_width, u32& photo_height);
bool jpegcodec_read_header(jpegcodec_t& jc, const u8* data, u64 num_bytes, u32& width, u32& height);
bool jpegcodec_encode(jpegcodec_t& jc, const image_t& image, buffer_t& out);

}  // namespace zu
