// Outside bytes -> codec signature, image header (JPEG, raw, CR3, each in turn) and
// JPEG stream length. A header that reads gives a size, a JPEG one the codec JPEG;
// a stream length lies inside the input and ends on the end-of-image marker.
#include <cstdlib>
#include <cstring>

#include "fuzz_image_support.h"
#include "zu/core/core_utf8.h"
#include "zu/image/image_exif.h"

using namespace zu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::image_warm_up();
  fuzz::round_t round = fuzz::round_begin();
  buffer_t bytes = fuzz::input_view(data, size);
  imagecodec_t codec;
  imagecodec_init(codec);
  codec_t detected = imagecodec_detect(codec, bytes);
  if (detected == CODEC_JPEG && (size < 2 || data[0] != 0xFF || data[1] != 0xD8)) abort();

  codec_t header = CODEC_Unknown;
  imageinfo_t info;
  exifinfo_t exif;
  exifinfo_init(exif);
  if (imagecodec_read_info(codec, bytes, header, info, exif)) {
    if (info.width == 0 || info.height == 0 || (header != CODEC_JPEG && header != CODEC_Raw)) abort();
    if (header == CODEC_JPEG && detected != CODEC_JPEG) abort();
  } else if (header != CODEC_Unknown || info.width != 0 || exif.is_valid) {
    abort();
  }
  exifinfo_free(exif);

  u64 n = imagecodec_jpeg_num_bytes(codec, bytes);
  if (n > size || (n != 0 && (n < 4 || data[n - 2] != 0xFF || data[n - 1] != 0xD9))) abort();

  // The leading bytes as a file extension, when they are text.
  u64 ext_len = strnlen(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
  if (utf8_is_valid(reinterpret_cast<const char*>(data), ext_len)) {
    string_t ext;
    string_init(ext);
    string_set_n(ext, data, ext_len);
    if (codec_from_extension(ext) != CODEC_Unknown && data[0] != '.') abort();
    string_free(ext);
  }
  fuzz::round_end(round);
  return 0;
}
