// Small outside files -> the decode chain (JPEG, raw preview, CR3 preview) into an
// RGBA image. Inputs where any JPEG frame header claims more than a small budget of
// pixels are skipped, so one input stays quick; a decoded image holds all its pixels,
// and a JPEG decodes at the size its header gives.
#include <cstdlib>

#include "fuzz_image_support.h"
#include "zu/image/image_exif.h"

using namespace zu;

namespace {

constexpr u64 PIXEL_BUDGET = u64(1) << 20;
constexpr size_t INPUT_LIMIT = 64 * 1024;

// Every byte pair that could start a frame header (SOF0-SOF15 but DHT, JPG, DAC),
// wherever it stands: the decoders may find a JPEG stream anywhere in a raw file.
bool within_budget(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 9 <= size; ++i) {
    if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF) continue;
    if (data[i + 1] == 0xC4 || data[i + 1] == 0xC8 || data[i + 1] == 0xCC) continue;
    u64 height = u64(data[i + 5]) << 8 | data[i + 6];
    u64 width = u64(data[i + 7]) << 8 | data[i + 8];
    if (width * height > PIXEL_BUDGET) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_LIMIT || !within_budget(data, size)) return -1;  // not added to the corpus
  fuzz::image_warm_up();
  fuzz::round_t round = fuzz::round_begin();
  buffer_t bytes = fuzz::input_view(data, size);
  imagecodec_t codec;
  imagecodec_init(codec);
  image_t image;
  image_init(image);
  codec_t decoded = CODEC_Unknown;
  if (imagecodec_decode(codec, bytes, decoded, image)) {
    u64 n = 0;
    if (!image_is_valid(image) || image.info.format != PIXELFORMAT_RGBA_8888 || decoded == CODEC_Unknown ||
        !imageinfo_num_bytes(image.info, n) || image_num_bytes(image) != n)
      abort();
    if (decoded == CODEC_JPEG) {
      codec_t header = CODEC_Unknown;
      imageinfo_t info;
      exifinfo_t exif;
      exifinfo_init(exif);
      if (!imagecodec_read_info(codec, bytes, header, info, exif) || header != CODEC_JPEG ||
          info.width != image.info.width || info.height != image.info.height)
        abort();
      exifinfo_free(exif);
    }
  } else if (decoded != CODEC_Unknown || image_is_valid(image)) {
    abort();
  }
  image_free(image);
  fuzz::round_end(round);
  return 0;
}
