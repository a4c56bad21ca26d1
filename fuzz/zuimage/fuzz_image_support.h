#pragma once
// What the image targets share: the input as a constant buffer, and a first round
// that makes the storage a thread keeps between files (its codec context, the CR3
// parser's arrays), so later rounds see only what an input leaves behind.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_cr3.h"

namespace zu::fuzz {

inline buffer_t input_view(const uint8_t* data, size_t size) {
  buffer_t b;
  buffer_init_const(b, data, size);
  return b;
}

// A small CR3 file with a preview box, read once through every reader.
inline void image_warm_up() {
  static bool done = [] {
    static const u8 jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    u8 file[256] = {};
    u64 n = 0;
    auto put32 = [&](u32 v) {
      for (int i = 3; i >= 0; --i) file[n++] = u8(v >> (8 * i));
    };
    auto put = [&](const char* s, u64 len) {
      for (u64 i = 0; i < len; ++i) file[n++] = u8(s[i]);
    };
    put32(24);
    put("ftypcrx \0\0\0\1crx isom", 20);
    put32(u32(24 + 8 + 8 + 16 + sizeof jpeg));
    put("uuid\xea\xf4\xb2\x5e\x1c\x98\x4b\x88\xb9\xfb\xb7\xdc\x40\x6e\x4d\x16\0\0\0\0\0\0\0\0", 28);
    put32(u32(8 + 16 + sizeof jpeg));
    put("PRVW\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    put32(sizeof jpeg);
    for (u8 b : jpeg) file[n++] = b;
    buffer_t bytes = input_view(file, n);
    imagecodec_t codec;
    imagecodec_init(codec);
    image_t image;
    image_init(image);
    codec_t c = CODEC_Unknown;
    imagecodec_decode(codec, bytes, c, image);
    imageinfo_t info;
    exifinfo_t exif;
    exifinfo_init(exif);
    imagecodec_read_info(codec, bytes, c, info, exif);
    exifinfo_free(exif);
    image_free(image);
    return true;
  }();
  (void)done;
}

}  // namespace zu::fuzz
