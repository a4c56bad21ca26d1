/*
 * Scales a rectangle of one image into a rectangle of another through cv::resize, after two
 * helpers turn the pixel format and filter into OpenCV constants. Format and source checks come
 * before the destination lock, so their early returns have nothing to unlock.
 */
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "../image_pixelengine.h"

namespace zu {
namespace {

int mat_type(pixelformat_t format) {
  switch (format) {
    case PIXELFORMAT_RGB_888: return CV_8UC3;
    case PIXELFORMAT_RGBA_8888:
    // Channels are resampled independently, so their order does not matter and both four-channel
    // formats share a type.
    case PIXELFORMAT_ABGR_8888: return CV_8UC4;
    case PIXELFORMAT_L_8: return CV_8UC1;
    default: zu_ASSERT(false); return -1;
  }
}

int interpolation(filtermode_t filter) {
  switch (filter) {
    case FILTERMODE_Nearest: return cv::INTER_NEAREST;
    case FILTERMODE_Bilinear: return cv::INTER_LINEAR;
    case FILTERMODE_Lanczos: return cv::INTER_LANCZOS4;
    case FILTERMODE_Adaptive: return cv::INTER_AREA;
    default: zu_ASSERT(false); return cv::INTER_LINEAR;
  }
}

}  // namespace

bool opencv_resize(const image_t& src, const rect_t& src_rect, image_t& dst, const rect_t& dst_rect,
                   filtermode_t filter) {
  if (src.info.format != dst.info.format) return false;
  const u8* sp = image_data(src, &src_rect);
  if (!sp) return false;
  int type = mat_type(src.info.format);
  if (type < 0) return false;
  u32 dst_stride = 0;
  u8* dp = nullptr;
  if (!image_lock(dst, &dst_rect, dst_stride, dp)) return false;
  int sw = int(rect_pixels_x(src_rect)), sh = int(rect_pixels_y(src_rect));
  int dw = int(rect_pixels_x(dst_rect)), dh = int(rect_pixels_y(dst_rect));
  bool ok = true;
  try {
    // Headers over the pixels in place: OpenCV reads the source rows and writes the
    // destination rows directly.
    cv::Mat s(sh, sw, type, const_cast<u8*>(sp), size_t(image_stride(src)));
    cv::Mat d(dh, dw, type, dp, size_t(dst_stride));
    // Zero factors make OpenCV derive the scale from the sizes: 400 to 100 pixels wide gives 0.25.
    cv::resize(s, d, cv::Size(dw, dh), 0, 0, interpolation(filter));
    // OpenCV reallocates a destination whose size or type does not fit; an unchanged pointer
    // proves the rows landed in dst.
    ok = d.data == dp;
  } catch (const std::exception& e) {
    // Catching here lets a throwing resize still reach the unlock below.
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "OpenCV resize failed: %s", e.what());
    ok = false;
  }
  image_unlock(dst);
  return ok;
}

}  // namespace zu
