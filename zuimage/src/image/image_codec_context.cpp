#include "image_codec_context.h"

#include <cstring>
#include <new>

#include "raw/raw_tiffcheck.h"
#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"

namespace zu {
namespace {

void* codeccontext_alloc() {
  void* block = memory_alloc(sizeof(codeccontext_t), alignof(codeccontext_t), tag_make("dec"), 0);
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(codeccontext_t));
  auto* ctx = static_cast<codeccontext_t*>(block);
  jpegcodec_init(ctx->jpeg);
  jpegcodec_init(ctx->raw.jpeg);
  jpegcodec_init(ctx->cr3.jpeg);
  cr3parser_init(ctx->cr3.parser);
  image_init(ctx->scratch);
  return ctx;
}

void codeccontext_free(void* obj) {
  auto* ctx = static_cast<codeccontext_t*>(obj);
  jpegcodec_free(ctx->jpeg);
  jpegcodec_free(ctx->raw.jpeg);
  jpegcodec_free(ctx->cr3.jpeg);
  if (ctx->raw.processor) libraw_close(ctx->raw.processor);
  cr3parser_free(ctx->cr3.parser);
  image_free(ctx->scratch);
  memory_free(ctx);
}

orientation_t flip_to_orientation(int flip) {
  switch (flip) {
    case 3: return ORIENTATION_Rotate180;
    case 5: return ORIENTATION_Rotate270;
    case 6: return ORIENTATION_Rotate90;
    default: return ORIENTATION_None;
  }
}

bool raw_open(rawdecoder_t& raw, const buffer_t& bytes) {
  if (buffer_is_empty(bytes)) return false;
  // Made by the thread's first file that is not a JPEG: LibRaw's processor keeps
  // about 1 MB, and a download thread of a camera shooting JPEG never needs it.
  if (!raw.processor) raw.processor = libraw_init(0);
  if (!raw.processor) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "LibRaw processor could not be made");
    return false;
  }
  // LibRaw's own box reader trusts box sizes and walks for ever on one that claims
  // more than the file holds: it sees only box trees that hold together.
  if (bmff_looks_like(bytes) && !bmff_holds_together(bytes)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "BMFF boxes do not hold together: not for the raw decoder");
    return false;
  }
  if (tiff_looks_like(bytes) && !tiff_holds_together(bytes)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "TIFF entries point past the end of the file: not for the raw decoder");
    return false;
  }
  // LibRaw only reads the buffer, whatever its signature says.
  void* data = const_cast<u8*>(buffer_bytes(bytes));
  return libraw_open_buffer(raw.processor, data, size_t(buffer_num_bytes(bytes))) == LIBRAW_SUCCESS;
}

// Which thumbnail writer LibRaw chose when it opened a file, seen through the
// protected members a derived class may name (no object of it is ever made).
struct librawpeek_t : LibRaw {
  static bool thumb_is_jpeg(const libraw_data_t& data) {
    const LibRaw& raw = *static_cast<const LibRaw*>(data.parent_class);
    constexpr auto writer = &librawpeek_t::write_thumb;
    return raw.*writer == &librawpeek_t::jpeg_thumb;
  }
};

bool cr3_locate(cr3decoder_t& cr3, const buffer_t& bytes, u64& offset, u64& length) {
  if (!cr3_find_jpeg(cr3.parser, bytes, offset, length)) return false;
  u64 n = buffer_num_bytes(bytes);
  return zu_ASSERT_TEXT(offset <= n && length <= n - offset,
                        "jpeg_offset + jpeg_num_bytes <= buffer_num_bytes(src)");
}

}  // namespace

codeccontext_t* codeccontext_get() {
  return static_cast<codeccontext_t*>(get_usertls(TLSSLOT_ImageCodec, codeccontext_alloc, codeccontext_free));
}

bool rawdecoder_decode(rawdecoder_t& raw, const buffer_t& bytes, const decodeneed_t* need, image_t& image,
                       u32& photo_width, u32& photo_height) {
  if (!raw_open(raw, bytes)) return false;
  const libraw_thumbnail_t& thumb = raw.processor->thumbnail;
  // Only JPEG thumbnails are of use, and only those are unpacked: LibRaw 0.20
  // unpacks some bitmap thumbnails past the end of its own buffer when a file's
  // thumbnail tags disagree with its length.
  bool ok = librawpeek_t::thumb_is_jpeg(*raw.processor) && libraw_unpack_thumb(raw.processor) == LIBRAW_SUCCESS &&
            thumb.tformat == LIBRAW_THUMBNAIL_JPEG && thumb.thumb && thumb.tlength > 0;
  if (ok)
    ok = jpegcodec_decode(raw.jpeg, reinterpret_cast<const u8*>(thumb.thumb), thumb.tlength, need, image,
                          photo_width, photo_height);
  if (ok) image.info.orientation = flip_to_orientation(raw.processor->sizes.flip);
  // Drop the file's data now rather than holding it until this thread's next raw file.
  libraw_recycle(raw.processor);
  return ok;
}

bool rawdecoder_read_info(rawdecoder_t& raw, const buffer_t& bytes, imageinfo_t& info, exifinfo_t& exif) {
  if (!raw_open(raw, bytes)) return false;
  const libraw_data_t& d = *raw.processor;
  u32 width = d.sizes.width, height = d.sizes.height;
  if (d.sizes.raw_inset_crop.cwidth != 0 && d.sizes.raw_inset_crop.cheight != 0) {
    width = d.sizes.raw_inset_crop.cwidth;
    height = d.sizes.raw_inset_crop.cheight;
  }
  orientation_t orientation = flip_to_orientation(d.sizes.flip);
  imageinfo_set(info, width, height, PIXELFORMAT_RGBA_8888, orientation);
  exifinfo_set(exif, width, height, orientation, s64(d.other.timestamp), d.other.aperture, d.other.shutter,
               d.other.iso_speed, d.other.focal_len);
  libraw_recycle(raw.processor);
  return true;
}

bool cr3decoder_decode(cr3decoder_t& cr3, const buffer_t& bytes, const decodeneed_t* need, image_t& image,
                       u32& photo_width, u32& photo_height) {
  u64 offset = 0, length = 0;
  if (!cr3_locate(cr3, bytes, offset, length)) return false;
  return jpegcodec_decode(cr3.jpeg, buffer_bytes(bytes) + offset, length, need, image, photo_width, photo_height);
}

bool cr3decoder_read_info(cr3decoder_t& cr3, const buffer_t& bytes, imageinfo_t& info) {
  u64 offset = 0, length = 0;
  u32 width = 0, height = 0;
  if (!cr3_locate(cr3, bytes, offset, length) ||
      !jpegcodec_read_header(cr3.jpeg, buffer_bytes(bytes) + offset, length, width, height))
    return false;
  imageinfo_set(info, width, height, PIXELFORMAT_RGBA_8888, ORIENTATION_Unknown);
  return true;
}

}  // namespace zu
