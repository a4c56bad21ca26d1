/*
 * Names an image format from its first bytes or its file extension, and measures a JPEG stream by
 * walking its markers. The byte check never answers CODEC_Raw; only the extension lookup does, so
 * a caller holding just bytes has to try the raw decoders.
 */
#include <cstring>

#include "zu/core/core_context.h"
#include "zu/image/image_codec.h"

namespace zu {

codec_t codec_detect(const buffer_t& bytes) {
  const u8* b = buffer_bytes(bytes);
  u64 n = buffer_num_bytes(bytes);
  if (!b || n == 0) return CODEC_Unknown;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return CODEC_JPEG;
  if (n >= 8) {
    static constexpr u8 PNG[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(b, PNG, 8) == 0) return CODEC_PNG;
    // Raw formats built on TIFF, such as NEF and DNG, also match here.
    static constexpr u8 TIFF_LE[4] = {0x49, 0x49, 0x2A, 0x00};
    static constexpr u8 TIFF_BE[4] = {0x4D, 0x4D, 0x00, 0x2A};
    if (std::memcmp(b, TIFF_LE, 4) == 0 || std::memcmp(b, TIFF_BE, 4) == 0) return CODEC_TIFF;
  }
  // A colour-mapped Targa header: colour-map type 1 with one of these image types.
  if (n >= 4 && b[1] == 1) {
    switch (b[2]) {
      case 1: case 2: case 3: case 9: case 10: case 11: return CODEC_TGA;
      default: break;
    }
  }
  return CODEC_Unknown;
}

// Case does not matter but the leading dot does: ".jpg" gives CODEC_JPEG, "jpg" CODEC_Unknown.
codec_t codec_from_extension(const string_t& extension) {
  struct extcodec_t {
    const char* text;
    codec_t codec;
  };
  static constexpr extcodec_t TABLE[] = {
      {".NEF", CODEC_Raw},  {".CR2", CODEC_Raw},  {".CR1", CODEC_Raw},   {".CRW", CODEC_Raw},
      {".RAW", CODEC_Raw},  {".DNG", CODEC_Raw},  {".JPG", CODEC_JPEG},  {".JPEG", CODEC_JPEG},
      {".PNG", CODEC_PNG},  {".TIF", CODEC_TIFF}, {".TIFF", CODEC_TIFF}, {".TGA", CODEC_TGA},
      {".TARGA", CODEC_TGA},
  };
  if (string_is_empty(extension)) return CODEC_Unknown;
  string_t* upper = string_push_temp();
  string_set(*upper, extension);
  string_map(*upper, utf8_toupper);
  codec_t codec = CODEC_Unknown;
  for (const extcodec_t& e : TABLE) {
    if (std::strcmp(string_cstr(*upper), e.text) == 0) {
      codec = e.codec;
      break;
    }
  }
  string_pop_temp();
  return codec;
}

// Counts from the start marker through the end marker, ignoring what follows; 0 means not a JPEG
// or cut short.
u64 jpeg_stream_num_bytes(const u8* d, u64 n) {
  if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) return 0;
  u64 p = 2;  // at the FF of the next marker
  for (;;) {
    if (p >= n || d[p] != 0xFF) return 0;
    while (p + 1 < n && d[p + 1] == 0xFF) ++p;  // fill bytes: the last FF starts the marker
    if (p + 1 >= n) return 0;
    u8 m = d[p + 1];
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += 2;
    } else if (m == 0xD9) {
      return p + 2;
    } else if (m == 0xDA) {
      // Entropy-coded data stuffs every FF, so the next FF D9 ends the image.
      u64 q = p + 2;
      while (q + 1 < n && !(d[q] == 0xFF && d[q + 1] == 0xD9)) ++q;
      if (q + 1 >= n) return 0;
      // Now at the end marker, so the next pass returns.
      p = q;
    } else {
      // The length bytes must be present before they are read. The length counts itself but not
      // the marker: 00 10 is 16, so p moves 18. A length running past the end is caught at the top
      // of the loop.
      if (n - p < 4) return 0;
      u64 length = u64(d[p + 2]) << 8 | d[p + 3];
      p += 2 + length;
    }
  }
}

}  // namespace zu
