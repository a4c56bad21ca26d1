#pragma once
// Encoded photo bytes to images and back: codec sniffing, JPEG decode and encode,
// the JPEG previews embedded in camera raw and CR3 files, header reads and the
// length of a JPEG stream. Each thread that decodes owns one codec context, made on
// first use in its ImageCodec slot; nothing here is shared between threads.
#include "zu/image/image_exif.h"
#include "zu/image/image_image.h"

namespace zu {

struct codeccontext_t;

// A handle on the calling thread's codec context; dropping it frees nothing.
struct imagecodec_t {
  codeccontext_t* impl;
};

// What a caller will use of a photo of `width` x `height`: the smallest size it needs,
// so a decode can stop at a DCT scale (1/2, 1/4, 1/8) that still covers it.
struct decodeneed_t {
  void (*fn)(const void* user, u32 width, u32 height, u32& need_width, u32& need_height);
  const void* user;
};

struct decodedimage_t {
  codec_t codec;  // CODEC_Unknown until decoded
  image_t image;
};

// The codec the first bytes announce.
codec_t codec_detect(const buffer_t& bytes);
// The codec a file extension (with its dot) names; CR3 files are not named by extension.
codec_t codec_from_extension(const string_t& extension);

void imagecodec_init(imagecodec_t& codec);
codec_t imagecodec_detect(const imagecodec_t& codec, const buffer_t& bytes);
// JPEG, then the raw file's embedded preview, then the CR3 preview. On failure the
// image is left empty (not valid) and the codec Unknown.
bool imagecodec_decode(imagecodec_t& codec, const buffer_t& bytes, codec_t& out_codec, image_t& out);
// As imagecodec_decode, at the smallest DCT scale whose output still covers what
// `need` asks of the photo's size (memory and time follow the output, not the
// photo); the photo's own size comes back in photo_width x photo_height.
bool imagecodec_decode_scaled(imagecodec_t& codec, const buffer_t& bytes, const decodeneed_t& need,
                              codec_t& out_codec, image_t& out, u32& photo_width, u32& photo_height);
// An image the calling thread keeps from one photo to the next, for decodes whose
// result is not kept (a pyramid's source): its memory is reused, and the next use
// on this thread overwrites it. Null for an unbound handle.
image_t* imagecodec_scratch(imagecodec_t& codec);
// Lets go of the scratch image's memory when it is larger than a thread should hold,
// or when another holder shares it.
void imagecodec_scratch_trim(imagecodec_t& codec);
bool imagecodec_read_info(imagecodec_t& codec, const buffer_t& bytes, codec_t& out_codec, imageinfo_t& info,
                          exifinfo_t& exif);
// Only CODEC_JPEG encodes (quality 92).
bool imagecodec_encode(imagecodec_t& codec, codec_t format, const image_t& image, buffer_t& out);
// Length of the JPEG stream at the start of the bytes, up to and including its end
// marker; 0 when the bytes do not start a JPEG stream or it has no end.
u64 imagecodec_jpeg_num_bytes(const imagecodec_t& codec, const buffer_t& bytes);
u64 jpeg_stream_num_bytes(const u8* data, u64 num_bytes);

void decodedimage_init(decodedimage_t& decoded);
void decodedimage_clear(decodedimage_t& decoded);
void decodedimage_free(decodedimage_t& decoded);
void decodedimage_set(decodedimage_t& decoded, codec_t codec, const image_t& image);
bool decodedimage_is_valid(const decodedimage_t& decoded);
const imageinfo_t& decodedimage_info(const decodedimage_t& decoded);
bool decodedimage_decode(decodedimage_t& decoded, const buffer_t& bytes);
bool decodedimage_encode(const decodedimage_t& decoded, buffer_t& out);

}  // namespace zu
