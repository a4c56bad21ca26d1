#include "jpeg_codec.h"

#include <jerror.h>

#include <cstring>

#include "zu/core/core_memory.h"

namespace zu {
namespace {

constexpr int JPEG_QUALITY = 92;
constexpr u64 DEST_MIN_BYTES = 64 * 1024;
// The output block a thread keeps for its next encode, up to the size of a large
// thumbnail level's file.
constexpr u64 DEST_KEEP_BYTES = u64(16) << 20;

jpegcodec_t& codec_of(j_common_ptr cinfo) { return *static_cast<jpegcodec_t*>(cinfo->client_data); }

void on_output_message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX] = {};
  (*cinfo->err->format_message)(cinfo, text);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Image, "JPEG: %s", text);
}

[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
  jpegcodec_t& jc = codec_of(cinfo);
  (*cinfo->err->output_message)(cinfo);
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "JPEG decoder error");
  jc.ok = false;
  std::longjmp(jc.jump, 1);
}

// libjpeg's own rule for warnings and traces, except that running out of data (of
// the file, or of a scan before its last block) is fatal: the library would go on
// with grey filler, so a cut-off download would pass for a photo and a forged size
// would be decoded in full from a few bytes.
void on_emit_message(j_common_ptr cinfo, int level) {
  jpeg_error_mgr& err = *cinfo->err;
  if (level < 0 && (err.msg_code == JWRN_JPEG_EOF || err.msg_code == JWRN_HIT_MARKER)) on_error_exit(cinfo);
  if (level < 0) {
    if (err.num_warnings == 0 || err.trace_level >= 3) (*err.output_message)(cinfo);
    err.num_warnings++;
  } else if (err.trace_level >= level) {
    (*err.output_message)(cinfo);
  }
}

// Runs fn under the codec's error guard. fn and everything it calls inside libjpeg
// hold only plain data, since a fatal error jumps straight back here.
template <class Args>
bool guarded(jpegcodec_t& jc, bool (*fn)(jpegcodec_t&, Args&), Args& args) {
  jc.ok = true;
  if (setjmp(jc.jump)) return false;
  bool ok = fn(jc, args);
  return ok && jc.ok;
}

void dest_release(jpegdest_t& d) {
  memory_free(d.block);
  d.block = nullptr;
  d.capacity = 0;
}

jpegdest_t& dest_of(j_compress_ptr cinfo) { return *reinterpret_cast<jpegdest_t*>(cinfo->dest); }

void dest_init(j_compress_ptr cinfo) {
  jpegdest_t& d = dest_of(cinfo);
  d.pub.next_output_byte = d.block;
  d.pub.free_in_buffer = d.capacity;
}

boolean dest_grow(j_compress_ptr cinfo) {
  jpegdest_t& d = dest_of(cinfo);
  u64 capacity = d.capacity * 2;
  u8* block = static_cast<u8*>(memory_alloc(capacity, 16, tag_make("dec"), 0));
  if (!block) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  std::memcpy(block, d.block, d.capacity);
  memory_free(d.block);
  d.block = block;
  d.pub.next_output_byte = block + d.capacity;
  d.pub.free_in_buffer = capacity - d.capacity;
  d.capacity = capacity;
  return TRUE;
}

void dest_term(j_compress_ptr) {}

struct createargs_t {};

bool create_objects(jpegcodec_t& jc, createargs_t&) {
  jpeg_create_compress(&jc.enc);
  jpeg_create_decompress(&jc.jdec);
  jc.enc.client_data = &jc;
  jc.jdec.client_data = &jc;
  return true;
}

struct decodeargs_t {
  const u8* data;
  u64 num_bytes;
  const decodeneed_t* need;
  image_t* image;
  u32 width;
  u32 height;
};

// The largest DCT scale-down (1/8, 1/4, 1/2, else none) whose output still covers
// what the caller needs of a photo of this size; libjpeg rounds scaled sides up.
u32 scale_denominator(const decodeneed_t* need, u32 width, u32 height) {
  if (!need || !need->fn) return 1;
  u32 need_width = width, need_height = height;
  need->fn(need->user, width, height, need_width, need_height);
  for (u32 denom = 8; denom > 1; denom /= 2)
    if ((width + denom - 1) / denom >= need_width && (height + denom - 1) / denom >= need_height) return denom;
  return 1;
}

bool read_header(jpegcodec_t& jc, decodeargs_t& a) {
  jpeg_abort(reinterpret_cast<j_common_ptr>(&jc.jdec));
  jpeg_mem_src(&jc.jdec, a.data, static_cast<unsigned long>(a.num_bytes));
  if (jpeg_read_header(&jc.jdec, FALSE) != JPEG_HEADER_OK || !jc.ok) return false;
  a.width = jc.jdec.image_width;
  a.height = jc.jdec.image_height;
  return true;
}

// Rows handed to libjpeg per call: enough for a whole MCU row of output, so the
// upsampler writes straight into the image instead of through its spare row.
constexpr u32 ROWS_PER_READ = 16;

bool decode(jpegcodec_t& jc, decodeargs_t& a) {
  if (!read_header(jc, a)) return false;
  jpeg_decompress_struct& d = jc.jdec;
  if (u64(d.image_width) * d.image_height > IMAGE_MAX_PIXELS) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "JPEG image too large: %ux%u", d.image_width, d.image_height);
    return false;
  }
  d.out_color_space = JCS_EXT_RGBA;
  d.scale_num = 1;
  d.scale_denom = scale_denominator(a.need, d.image_width, d.image_height);
  jpeg_calc_output_dimensions(&d);
  // Every row is written before the image counts as decoded, so its memory is not cleared first.
  if (!image_create_for_overwrite(*a.image, d.output_width, d.output_height, PIXELFORMAT_RGBA_8888,
                                  ORIENTATION_Unknown))
    return false;
  if (!jpeg_start_decompress(&d)) return false;
  if (d.scale_denom == 1 &&
      (!zu_ASSERT_TEXT(d.image_width == d.output_width, "obj.jdec.image_width == obj.jdec.output_width") ||
       !zu_ASSERT_TEXT(d.image_height == d.output_height, "obj.jdec.image_height == obj.jdec.output_height")))
    return false;
  if (!zu_ASSERT(d.output_width == a.image->info.width && d.output_height == a.image->info.height)) return false;
  u32 stride = 0;
  u8* base = nullptr;
  if (!image_lock(*a.image, nullptr, stride, base)) return false;
  bool lines_ok = true;
  JSAMPROW rows[ROWS_PER_READ];
  while (d.output_scanline < d.output_height) {
    u32 first = d.output_scanline;
    u32 count = d.output_height - first < ROWS_PER_READ ? d.output_height - first : ROWS_PER_READ;
    for (u32 i = 0; i < count; ++i) rows[i] = base + u64(first + i) * stride;
    if (jpeg_read_scanlines(&d, rows, count) == 0 || !jc.ok) {
      lines_ok = false;
      break;
    }
  }
  image_unlock(*a.image);
  return lines_ok && jpeg_finish_decompress(&d) && jc.ok;
}

struct encodeargs_t {
  const image_t* image;
  u64 num_bytes;
};

bool encode(jpegcodec_t& jc, encodeargs_t& a) {
  jpeg_compress_struct& c = jc.enc;
  jpeg_abort(reinterpret_cast<j_common_ptr>(&c));
  const image_t& image = *a.image;
  const u8* pixels = image_data(image, nullptr);
  if (!pixels) return false;
  switch (image.info.format) {
    case PIXELFORMAT_RGB_888: c.input_components = 3; c.in_color_space = JCS_EXT_RGB; break;
    case PIXELFORMAT_RGBA_8888: c.input_components = 4; c.in_color_space = JCS_EXT_RGBA; break;
    case PIXELFORMAT_ABGR_8888: c.input_components = 4; c.in_color_space = JCS_EXT_ABGR; break;
    case PIXELFORMAT_L_8: c.input_components = 1; c.in_color_space = JCS_GRAYSCALE; break;
    default: zu_ASSERT(false); return false;
  }
  c.image_width = image.info.width;
  c.image_height = image.info.height;
  // Start near a tenth of the raw size; the block doubles when that is not enough.
  // A block kept from an earlier encode on this thread serves when it is big enough.
  u64 raw = u64(image_stride(image)) * image.info.height;
  u64 wanted = raw / 10 > DEST_MIN_BYTES ? raw / 10 : DEST_MIN_BYTES;
  if (jc.dest.capacity < wanted) {
    dest_release(jc.dest);
    jc.dest.block = static_cast<u8*>(memory_alloc(wanted, 16, tag_make("dec"), 0));
    if (!jc.dest.block) return false;
    jc.dest.capacity = wanted;
  }
  c.dest = &jc.dest.pub;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, JPEG_QUALITY, TRUE);
  jpeg_start_compress(&c, TRUE);
  u32 stride = image_stride(image);
  while (c.next_scanline < c.image_height && jc.ok) {
    JSAMPROW rows[1] = {const_cast<u8*>(pixels + u64(c.next_scanline) * stride)};
    if (jpeg_write_scanlines(&c, rows, 1) == 0) return false;
  }
  jpeg_finish_compress(&c);
  a.num_bytes = jc.dest.capacity - jc.dest.pub.free_in_buffer;
  return jc.ok;
}

}  // namespace

bool jpegcodec_init(jpegcodec_t& jc) {
  std::memset(static_cast<void*>(&jc), 0, sizeof(jc));
  jc.enc.err = jpeg_std_error(&jc.err);
  jc.jdec.err = &jc.err;
  jc.err.error_exit = on_error_exit;
  jc.err.output_message = on_output_message;
  jc.err.emit_message = on_emit_message;
  jc.enc.client_data = &jc;
  jc.jdec.client_data = &jc;
  jc.dest.pub.init_destination = dest_init;
  jc.dest.pub.empty_output_buffer = dest_grow;
  jc.dest.pub.term_destination = dest_term;
  createargs_t args{};
  jc.created = guarded(jc, create_objects, args);
  return jc.created;
}

void jpegcodec_free(jpegcodec_t& jc) {
  if (jc.created) {
    jpeg_destroy_compress(&jc.enc);
    jpeg_destroy_decompress(&jc.jdec);
  }
  dest_release(jc.dest);
  jc.created = false;
}

bool jpegcodec_read_header(jpegcodec_t& jc, const u8* data, u64 num_bytes, u32& width, u32& height) {
  width = 0;
  height = 0;
  if (!jc.created || !data || num_bytes == 0) return false;
  decodeargs_t args{data, num_bytes, nullptr, nullptr, 0, 0};
  bool ok = guarded(jc, read_header, args);
  jpeg_abort(reinterpret_cast<j_common_ptr>(&jc.jdec));
  if (!ok) return false;
  width = args.width;
  height = args.height;
  return true;
}

bool jpegcodec_decode(jpegcodec_t& jc, const u8* data, u64 num_bytes, const decodeneed_t* need, image_t& image,
                      u32& photo_width, u32& photo_height) {
  photo_width = 0;
  photo_height = 0;
  bool ok = jc.created && data && num_bytes != 0;
  if (ok) {
    decodeargs_t args{data, num_bytes, need, &image, 0, 0};
    ok = guarded(jc, decode, args);
    jpeg_abort(reinterpret_cast<j_common_ptr>(&jc.jdec));
    if (ok) {
      photo_width = args.width;
      photo_height = args.height;
    }
  }
  // A failed decode must not leave pixels that pass for an image.
  if (!ok) image_clear(image);
  return ok;
}

bool jpegcodec_encode(jpegcodec_t& jc, const image_t& image, buffer_t& out) {
  if (!jc.created) return false;
  encodeargs_t args{&image, 0};
  bool ok = guarded(jc, encode, args);
  jpeg_abort(reinterpret_cast<j_common_ptr>(&jc.enc));
  if (ok && args.num_bytes > 0) {
    void* p = nullptr;
    ok = buffer_lock_discard(out, args.num_bytes, p);
    if (ok) {
      std::memcpy(p, jc.dest.block, args.num_bytes);
      buffer_set_num_bytes(out, args.num_bytes);
    }
  } else {
    ok = false;
  }
  if (jc.dest.capacity > DEST_KEEP_BYTES) dest_release(jc.dest);
  return ok;
}

}  // namespace zu
