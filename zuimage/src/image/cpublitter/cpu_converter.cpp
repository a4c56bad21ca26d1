/*
 * Copies a rectangle of one image into a rectangle of another on the CPU, scaling and changing the
 * pixel format in the same pass. cpu_convert picks a function from a table by the two formats,
 * describes the work in a convertjob_t and runs it while the destination is locked. The functions
 * in the table share one loop, instantiated with the bytes per pixel of both sides and a lambda
 * that writes a single pixel.
 */
#include <cstring>

#include "../image_pixelengine.h"
#include "zu/image/image_colour.h"

namespace zu {
namespace {

struct convertjob_t {
  const u8* src;  // top-left pixel of the source rectangle
  u32 src_stride;
  u32 src_rows;  // rows and columns readable from there
  u32 src_cols;
  u8* dst;  // top-left pixel of the destination rectangle
  u32 dst_stride;
  u32 width;  // destination pixels written per row and rows written
  u32 height;
  f32 sx;  // source pixels per destination pixel
  f32 sy;
};

// Nearest sampling without a half-pixel offset: the top-left source pixel of each block.
template <u32 SB, u32 DB, class F>
void convert(const convertjob_t& j, F pixel) {
  for (u32 i = 0; i < j.height; ++i) {
    // Four source rows onto two give sy = 2 and read rows 0 and 2; two onto four give 0.5 and read
    // rows 0, 0, 1, 1.
    u32 row = u32(f32(i) * j.sy);
    if (row >= j.src_rows) row = j.src_rows - 1;  // float rounding never reads past the rectangle
    // Widened before the multiplication, so the offset into a large image doesn't wrap at 32 bits.
    const u8* s = j.src + u64(row) * j.src_stride;
    u8* d = j.dst + u64(i) * j.dst_stride;
    for (u32 k = 0; k < j.width; ++k) {
      u32 col = u32(f32(k) * j.sx);
      if (col >= j.src_cols) col = j.src_cols - 1;
      pixel(s + u64(col) * SB, d + u64(k) * DB);
    }
  }
}

using convertfn_t = void (*)(const convertjob_t&);

void rgb_to_rgb(const convertjob_t& j) { convert<3, 3>(j, [](const u8* s, u8* d) { std::memcpy(d, s, 3); }); }
void rgb_to_rgba(const convertjob_t& j) {
  convert<3, 4>(j, [](const u8* s, u8* d) {
    std::memcpy(d, s, 3);
    d[3] = 255;
  });
}
void rgb_to_l(const convertjob_t& j) { convert<3, 1>(j, [](const u8* s, u8* d) { d[0] = pixel_grey(s[0], s[1], s[2]); }); }
void rgba_to_rgb(const convertjob_t& j) { convert<4, 3>(j, [](const u8* s, u8* d) { std::memcpy(d, s, 3); }); }
void rgba_to_rgba(const convertjob_t& j) { convert<4, 4>(j, [](const u8* s, u8* d) { std::memcpy(d, s, 4); }); }
void rgba_to_l(const convertjob_t& j) { convert<4, 1>(j, [](const u8* s, u8* d) { d[0] = pixel_grey(s[0], s[1], s[2]); }); }
void l_to_rgb(const convertjob_t& j) { convert<1, 3>(j, [](const u8* s, u8* d) { d[0] = d[1] = d[2] = s[0]; }); }
void l_to_rgba(const convertjob_t& j) {
  convert<1, 4>(j, [](const u8* s, u8* d) {
    d[0] = d[1] = d[2] = s[0];
    d[3] = 255;
  });
}
void l_to_l(const convertjob_t& j) { convert<1, 1>(j, [](const u8* s, u8* d) { d[0] = s[0]; }); }

// Rows: source format; columns: destination format (RGB_888, RGBA_8888, L_8).
// ABGR_8888 has no conversion.
convertfn_t conversion(pixelformat_t from, pixelformat_t to) {
  static constexpr convertfn_t TABLE[3][3] = {
      {rgb_to_rgb, rgb_to_rgba, rgb_to_l},
      {rgba_to_rgb, rgba_to_rgba, rgba_to_l},
      {l_to_rgb, l_to_rgba, l_to_l},
  };
  auto index = [](pixelformat_t f) -> int {
    switch (f) {
      case PIXELFORMAT_RGB_888: return 0;
      case PIXELFORMAT_RGBA_8888: return 1;
      case PIXELFORMAT_L_8: return 2;
      default: return -1;
    }
  };
  // A format without a place in the table must not index it; the null makes cpu_convert refuse the
  // job before it locks anything.
  int a = index(from), b = index(to);
  return a < 0 || b < 0 ? nullptr : TABLE[a][b];
}

}  // namespace

bool cpu_convert(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                 filtermode_t filter) {
  if (!zu_ASSERT_TEXT(filter == FILTERMODE_Nearest, "filter == FILTERMODE_Nearest")) return false;
  convertfn_t fn = conversion(src.info.format, dst.info.format);
  if (!fn) return false;
  // The source is checked before the destination is locked, so no early return leaves a lock
  // behind.
  const u8* sp = image_data(src, &src_rect);
  if (!sp) return false;
  convertjob_t job{};
  u8* dp = nullptr;
  if (!image_lock(dst, &dst_rect, job.dst_stride, dp)) return false;
  job.src = sp;
  job.src_stride = image_stride(src);
  // The limits convert clamps to run from the rectangle's corner to the edge of the image: 100
  // rows and a min.y of 30 leave 70.
  job.src_rows = src.info.height - u32(src_rect.min.y);
  job.src_cols = src.info.width - u32(src_rect.min.x);
  job.dst = dp;
  job.width = rect_pixels_x(dst_rect);
  job.height = rect_pixels_y(dst_rect);
  // The scale comes from the rectangles alone, each axis for itself, so the copy may stretch the
  // picture.
  job.sx = rect_width(src_rect) / rect_width(dst_rect);
  job.sy = rect_height(src_rect) / rect_height(dst_rect);
  fn(job);
  image_unlock(dst);
  return true;
}

}  // namespace zu
