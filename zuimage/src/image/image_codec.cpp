/*
 * Routes image bytes to the decoder that can read them, using the calling thread's codec context,
 * which imagecodec_init must fetch first. Decoding and info reading both try JPEG, then the raw
 * decoder, then CR3, and turn to the file's EXIF data when the orientation is still unknown.
 * Encoding writes JPEG only. A decodedimage_t pairs pixels with the codec they came from and
 * fetches the context itself for each decode or encode.
 */
#include "image_codec_context.h"

#include "zu/core/core_memory.h"

namespace zu {

// Codecs initialised on one thread share one context, scratch image included, so a codec must stay
// on the thread that initialised it.
void imagecodec_init(imagecodec_t& codec) { codec.impl = codeccontext_get(); }

codec_t imagecodec_detect(const imagecodec_t&, const buffer_t& bytes) { return codec_detect(bytes); }

namespace {

bool decode_chain(imagecodec_t& codec, const buffer_t& bytes, const decodeneed_t* need, codec_t& out_codec,
                  image_t& out, u32& photo_width, u32& photo_height) {
  out_codec = CODEC_Unknown;
  if (!codec.impl) {
    image_clear(out);
    return false;
  }
  codeccontext_t& ctx = *codec.impl;
  const u8* data = buffer_bytes(bytes);
  u64 n = buffer_num_bytes(bytes);
  // Detection only gates the JPEG attempt. A JPEG that fails to decode, and bytes of any other
  // kind, still go to the raw and CR3 decoders, which report CODEC_Raw although their pixels come
  // from an embedded JPEG preview.
  if (codec_detect(bytes) == CODEC_JPEG && jpegcodec_decode(ctx.jpeg, data, n, need, out, photo_width, photo_height))
    out_codec = CODEC_JPEG;
  else if (rawdecoder_decode(ctx.raw, bytes, need, out, photo_width, photo_height))
    out_codec = CODEC_Raw;
  else if (cr3decoder_decode(ctx.cr3, bytes, need, out, photo_width, photo_height))
    out_codec = CODEC_Raw;
  else {
    image_clear(out);
    return false;
  }
  if (out.info.orientation != ORIENTATION_Unknown) return true;
  exifinfo_t exif;
  exifinfo_init(exif);
  // Reached when the decoder gave no orientation; the raw decoder sets one from LibRaw's flip. If
  // EXIF cannot be read the whole decode fails and the pixels are dropped.
  bool ok = exifinfo_read(exif, bytes);
  out.info.orientation = exif.orientation;
  exifinfo_free(exif);
  if (!ok) {
    image_clear(out);
    out_codec = CODEC_Unknown;
  }
  return ok;
}

}  // namespace

bool imagecodec_decode(imagecodec_t& codec, const buffer_t& bytes, codec_t& out_codec, image_t& out) {
  u32 width = 0, height = 0;
  return decode_chain(codec, bytes, nullptr, out_codec, out, width, height);
}

bool imagecodec_decode_scaled(imagecodec_t& codec, const buffer_t& bytes, const decodeneed_t& need,
                              codec_t& out_codec, image_t& out, u32& photo_width, u32& photo_height) {
  return decode_chain(codec, bytes, &need, out_codec, out, photo_width, photo_height);
}

image_t* imagecodec_scratch(imagecodec_t& codec) { return codec.impl ? &codec.impl->scratch : nullptr; }

// Call once the scratch image is no longer needed. A 6000x4000 RGBA decode takes 96,000,000 bytes
// and stays for the next photo; 8000x6000 takes 192,000,000, over the limit of 134,217,728, and is
// freed.
void imagecodec_scratch_trim(imagecodec_t& codec) {
  if (!codec.impl) return;
  image_t& scratch = codec.impl->scratch;
  // A block handed on (a pyramid level saved as decoded) is the holder's now: the
  // next decode could not write into it anyway.
  if (scratch.buffer.max_bytes > CODEC_SCRATCH_KEEP_BYTES || memory_refcount(scratch.buffer.mem) > 1)
    image_free(scratch);
}

bool imagecodec_read_info(imagecodec_t& codec, const buffer_t& bytes, codec_t& out_codec, imageinfo_t& info,
                          exifinfo_t& exif) {
  out_codec = CODEC_Unknown;
  imageinfo_clear(info);
  exifinfo_clear(exif);
  if (!codec.impl) return false;
  codeccontext_t& ctx = *codec.impl;
  u32 width = 0, height = 0;
  if (codec_detect(bytes) == CODEC_JPEG &&
      jpegcodec_read_header(ctx.jpeg, buffer_bytes(bytes), buffer_num_bytes(bytes), width, height)) {
    imageinfo_set(info, width, height, PIXELFORMAT_RGBA_8888, ORIENTATION_Unknown);
    out_codec = CODEC_JPEG;
  } else if (rawdecoder_read_info(ctx.raw, bytes, info, exif) || cr3decoder_read_info(ctx.cr3, bytes, info)) {
    out_codec = CODEC_Raw;
  } else {
    imageinfo_clear(info);
    exifinfo_clear(exif);
    return false;
  }
  // Only the raw decoder has filled exif by now. Unlike in decode_chain, a failed EXIF read is no
  // failure here: the size is still returned, with the orientation possibly unknown.
  if (!exif.is_valid) exifinfo_read(exif, bytes);
  if (info.orientation == ORIENTATION_Unknown && exif.is_valid) info.orientation = exif.orientation;
  return true;
}

bool imagecodec_encode(imagecodec_t& codec, codec_t format, const image_t& image, buffer_t& out) {
  if (!codec.impl || format != CODEC_JPEG) return false;
  return jpegcodec_encode(codec.impl->jpeg, image, out);
}

u64 imagecodec_jpeg_num_bytes(const imagecodec_t&, const buffer_t& bytes) {
  return jpeg_stream_num_bytes(buffer_bytes(bytes), buffer_num_bytes(bytes));
}

void decodedimage_init(decodedimage_t& decoded) {
  decoded.codec = CODEC_Unknown;
  image_init(decoded.image);
}

void decodedimage_clear(decodedimage_t& decoded) {
  decoded.codec = CODEC_Unknown;
  image_clear(decoded.image);
}

void decodedimage_free(decodedimage_t& decoded) {
  decoded.codec = CODEC_Unknown;
  image_free(decoded.image);
}

void decodedimage_set(decodedimage_t& decoded, codec_t codec, const image_t& image) {
  // Given its own image, only the codec changes: clearing first would empty the source before the
  // copy.
  if (&decoded.image == &image) {
    decoded.codec = codec;
    return;
  }
  decodedimage_clear(decoded);
  decoded.codec = codec;
  image_copy(decoded.image, image);
}

bool decodedimage_is_valid(const decodedimage_t& decoded) { return image_is_valid(decoded.image); }

const imageinfo_t& decodedimage_info(const decodedimage_t& decoded) { return decoded.image.info; }

bool decodedimage_decode(decodedimage_t& decoded, const buffer_t& bytes) {
  decodedimage_clear(decoded);
  imagecodec_t codec;
  imagecodec_init(codec);
  return imagecodec_decode(codec, bytes, decoded.codec, decoded.image);
}

// Encodes in the codec the image carries, so one decoded from a raw file is refused until
// decodedimage_set gives it CODEC_JPEG.
bool decodedimage_encode(const decodedimage_t& decoded, buffer_t& out) {
  imagecodec_t codec;
  imagecodec_init(codec);
  return imagecodec_encode(codec, decoded.codec, decoded.image, out);
}

}  // namespace zu
