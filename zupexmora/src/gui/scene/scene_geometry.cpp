// Display geometry: fitting, loupe scales and rectangles, orientation mapping.
#include "gui/scene/scene_geometry.h"

#include <algorithm>
#include <cmath>

#include "zu/camera/camera_metadata.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_orientation.h"

namespace zu {
namespace {

// (u, v) = (u0 + ux x + uy y, v0 + vx x + vy y) for a displayed point (x, y).
struct orientationmap_t {
  // Each row of the table has one coefficient of 1 or -1 for u and one for v, on different axes,
  // with the others 0. The inverse in orientation_unmap_point relies on this.
  f32 u0, ux, uy;
  f32 v0, vx, vy;
};

// Indexed by the orientation's value, so the rows must keep the order of the enumeration. By the
// Rotate90 row, the displayed point (0.25, 0.1) lies at (0.1, 0.75) in the texture.
constexpr orientationmap_t kMaps[8] = {
    {0, 1, 0, 0, 0, 1},    // None: (x, y)
    {1, 0, -1, 0, 1, 0},   // Rotate270: (1 - y, x)
    {1, -1, 0, 1, 0, -1},  // Rotate180: (1 - x, 1 - y)
    {0, 0, 1, 1, -1, 0},   // Rotate90: (y, 1 - x)
    {0, 1, 0, 1, 0, -1},   // FlipY: (x, 1 - y)
    {1, 0, -1, 1, -1, 0},  // InverseTranspose: (1 - y, 1 - x)
    {1, -1, 0, 0, 0, 1},   // FlipX: (1 - x, y)
    {0, 0, 1, 0, 1, 0},    // Transpose: (y, x)
};

// Values past the table, such as an unknown orientation, are treated as None here and as not
// swapping the sides below, so the two agree.
const orientationmap_t& map_of(orientation_t o) { return kMaps[o < 8 ? u32(o) : 0u]; }
bool swaps(orientation_t o) { return o < 8 && orientation_swaps_size(o); }

}  // namespace

int clamp_loupe_scale(int scale) { return std::clamp(scale, LOUPE_MinScale, LOUPE_MaxScale); }

rect_t surface_rect(const imageinfo_t& info) { return rect_make(0.0f, 0.0f, f32(info.width), f32(info.height)); }

vec2_t orientation_map_point(const vec2_t& p, orientation_t o) {
  const orientationmap_t& m = map_of(o);
  return vec2_make(m.u0 + m.ux * p.x + m.uy * p.y, m.v0 + m.vx * p.x + m.vy * p.y);
}

vec2_t orientation_unmap_point(const vec2_t& t, orientation_t o) {
  // The linear part is a signed permutation, so its inverse is its transpose.
  const orientationmap_t& m = map_of(o);
  // The offsets go first, then the transposed coefficients. For Rotate270 the texture point (0.9,
  // 0.25) gives du = -0.1 and dv = 0.25, and from these the displayed point (0.25, 0.1).
  const f32 du = t.x - m.u0, dv = t.y - m.v0;
  return vec2_make(m.ux * du + m.vx * dv, m.uy * du + m.vy * dv);
}

// A movement has no origin, so the offsets u0 and v0 are left out: under Rotate180, (0.1, 0)
// becomes (-0.1, 0). The result is built before it is stored, so out and d may be the same vector.
void orientation_map_vec2(vec2_t& out, const vec2_t& d, orientation_t o) {
  const orientationmap_t& m = map_of(o);
  out = vec2_make(m.ux * d.x + m.uy * d.y, m.vx * d.x + m.vy * d.y);
}

// Fits the image into the middle of the display rectangle with its proportions kept, enlarging
// small images too. A 600 x 400 image in a 300 x 300 area is limited by its width: the height is
// 300 / 600 * 400 = 200, leaving 50 pixels above and below. Both sides of the image must be above
// zero.
void compute_image_geometry(const imageinfo_t& info, const rect_t& image_lsrect, const rect_t& display_ssrect,
                            rect_t& image_ssrect, rect_t& image_uvrect) {
  zu_ASSERT(rect_is_valid(image_lsrect));
  zu_ASSERT(rect_is_valid(display_ssrect));
  f32 iw = rect_width(image_lsrect), ih = rect_height(image_lsrect);
  if (swaps(info.orientation)) std::swap(iw, ih);
  const f32 dw = rect_width(display_ssrect), dh = rect_height(display_ssrect);
  f32 w = dw, h = dh;
  if (dw / dh >= iw / ih)
    w = dh / ih * iw;
  else
    h = dw / iw * ih;
  const f32 cx = (rect_x0(display_ssrect) + rect_x1(display_ssrect)) * 0.5f;
  const f32 cy = (rect_y0(display_ssrect) + rect_y1(display_ssrect)) * 0.5f;
  image_ssrect = rect_make(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
  // The whole texture is always shown; turning it is left to the drawing, which gets the
  // orientation separately.
  image_uvrect = rect_make(0.0f, 0.0f, 1.0f, 1.0f);
  zu_ASSERT(rect_is_valid(image_ssrect));
  zu_ASSERT(rect_is_valid(image_uvrect));
}

// Finds the smallest scale, not below the given one, at which the loupe shows no more than the
// image holds. A loupe of 800 x 400 on a 400 x 400 image at 100 has ratios 2 and 1, so the limit
// is 0.5 and the scale 200. The image's sides are divisors and must not be zero.
int clamp_loupe_scale_to_image(const imageinfo_t& info, const rect_t& loupe_ssrect, int scale, bool clamp) {
  zu_ASSERT(rect_is_valid(loupe_ssrect));
  f32 w = rect_width(loupe_ssrect), h = rect_height(loupe_ssrect);
  if (swaps(info.orientation)) std::swap(w, h);
  const f32 u_ratio = w / f32(info.width);
  const f32 v_ratio = h / f32(info.height);
  const f32 limit = std::min({1.0f / v_ratio, 1.0f / u_ratio, 100.0f / f32(scale)});
  // Rounded up, as a scale rounded down would make the loupe reach a little past the image.
  int result = int(std::ceil(100.0f / limit));
  if (clamp) {
    const int clamped_scale = clamp_loupe_scale(result);
    // These hold only while the needed scale is within the loupe's range; a caller that may need
    // more passes clamp as false, as quick_loupe_scale does.
    zu_ASSERT(((100.0f / clamped_scale) * u_ratio) <= 1.0f);
    zu_ASSERT(((100.0f / clamped_scale) * v_ratio) <= 1.0f);
    result = clamped_scale;
  }
  return result;
}

void compute_loupe_uvrect(const imageinfo_t& info, const rect_t& loupe_ssrect, f32 u, f32 v, int scale,
                          rect_t& loupe_uvrect) {
  zu_ASSERT(rect_is_valid(loupe_ssrect));
  f32 w = rect_width(loupe_ssrect), h = rect_height(loupe_ssrect);
  // u and v are fractions of the displayed image, while the result is in texture space, so the
  // centre is mapped and the loupe's sides are swapped to match.
  const vec2_t c = orientation_map_point(vec2_make(u, v), info.orientation);
  if (swaps(info.orientation)) std::swap(w, h);
  const f32 zoom = 100.0f / f32(scale);
  f32 uv_width = zoom * w / f32(info.width);
  f32 uv_height = zoom * h / f32(info.height);
  // Dividing both sides by the larger one keeps the loupe's shape: 2.0 x 0.5 becomes 1.0 x 0.25.
  const f32 larger = std::max(uv_width, uv_height);
  if (larger > 1.0f) {
    uv_width /= larger;
    uv_height /= larger;
  }
  zu_ASSERT(uv_width <= 1.0f);
  zu_ASSERT(uv_height <= 1.0f);
  // The lower bound first, then the upper.
  const f32 cu = std::min(std::max(c.x, uv_width * 0.5f), 1.0f - uv_width * 0.5f);
  // The centre is moved so that the loupe stays inside the texture: with a height of 0.2, a centre
  // at 0.02 moves to 0.1 and the loupe starts at 0. At full height both bounds meet at 0.5.
  const f32 cv = std::min(std::max(c.y, uv_height * 0.5f), 1.0f - uv_height * 0.5f);
  loupe_uvrect = rect_make(cu - uv_width * 0.5f, cv - uv_height * 0.5f, cu + uv_width * 0.5f, cv + uv_height * 0.5f);
  zu_ASSERT(rect_is_valid(loupe_uvrect));
  zu_ASSERT(rect_contains(zu_RECT_MAKE(0.0f, 0.0f, 1.0f, 1.0f), loupe_uvrect));
}

// The way back from compute_loupe_uvrect: where on screen the loupe's part of the image lies. Only
// the centre goes through the map; the sides are just swapped, so a mirrored orientation cannot
// turn the rectangle inside out. A part of 0.1 x 0.2 on a 600 x 400 image covers 60 x 80 pixels,
// or 120 x 40 under Rotate90.
void project_loupe_uvrect(const imageinfo_t& info, const rect_t& image_ssrect, const rect_t& loupe_uvrect,
                          rect_t& loupe_ssrect) {
  zu_ASSERT(rect_is_valid(image_ssrect));
  zu_ASSERT(rect_is_valid(loupe_uvrect));
  const vec2_t c = vec2_make((rect_x0(loupe_uvrect) + rect_x1(loupe_uvrect)) * 0.5f,
                             (rect_y0(loupe_uvrect) + rect_y1(loupe_uvrect)) * 0.5f);
  f32 fw = rect_width(loupe_uvrect), fh = rect_height(loupe_uvrect);
  if (swaps(info.orientation)) std::swap(fw, fh);
  const vec2_t p = orientation_unmap_point(c, info.orientation);
  const f32 iw = rect_width(image_ssrect), ih = rect_height(image_ssrect);
  const f32 cx = rect_x0(image_ssrect) + p.x * iw, cy = rect_y0(image_ssrect) + p.y * ih;
  const f32 w = fw * iw, h = fh * ih;
  loupe_ssrect = rect_make(cx - w * 0.5f, cy - h * 0.5f, cx + w * 0.5f, cy + h * 0.5f);
  zu_ASSERT(rect_is_valid(loupe_ssrect));
}

// The result is not held to the loupe's range: 6000 pixels shown in a width of 300 give 5. Only an
// image of unknown size gets the plain 100.
int loupe_scale_fit_width(const imageinfo_t& info, const rect_t& rect) {
  const u32 shown = swaps(info.orientation) ? info.height : info.width;
  if (shown == 0) return clamp_loupe_scale(100);
  return int(rect_width(rect) * 100.0f / f32(shown));
}

// Goes to the next multiple of the step, 10 below 100 and 50 from there on: 95 gives 100, 100
// gives 150 and 120 gives 150.
int loupe_scale_up(int scale) {
  const int step = scale < 100 ? 10 : 50;
  return clamp_loupe_scale(scale - (scale + step) % step + step);
}

// At 100 the step is already 10, so 100 goes to 90, while 120 and 150 both go to 100. A remainder
// of zero means the scale is on a multiple and takes a full step.
int loupe_scale_down(int scale) {
  const int step = scale <= 100 ? 10 : 50;
  int r = (scale - step) % step;
  if (r <= 0) r = step;
  return clamp_loupe_scale(scale - r);
}

// The amount is a percentage of the present scale: 10 takes 200 to 220. Rounding can swallow small
// amounts, as 1 at a scale of 20 gives 20.2 and so 20 again.
int loupe_scale_zoom(int scale, f32 amount) {
  return clamp_loupe_scale(int(std::lround((amount * 0.01f + 1.0f) * f32(scale))));
}

int loupe_scale_zoom_coarse(int scale, f32 amount) {
  return clamp_loupe_scale(int(std::lround((amount * 0.1f + 1.0f) * f32(scale))));
}

namespace {
// The camera's orientation is combined after the photo's. The order matters, since a turn and a
// flip give different results when exchanged.
orientation_t with_camera(orientation_t o, const gridphoto_t* photo, bool apply_camera_rotation) {
  if (apply_camera_rotation && photo->camera) {
    const camerametadata_t& meta = camerametadatarecord_get(photo->camera->camera.metadata);
    o = orientation_combine(o, meta.orientation);
  }
  return o;
}
}  // namespace

orientation_t scene_photo_orientation(const gridphoto_t* photo, bool apply_photo_rotation,
                                      bool apply_camera_rotation) {
  if (!zu_ASSERT(photo != nullptr)) return ORIENTATION_None;
  orientation_t o = ORIENTATION_None;
  if (apply_photo_rotation) o = orientation_combine(o, photo->photo.orientation);
  return with_camera(o, photo, apply_camera_rotation);
}

orientation_t scene_texture_orientation(const imageinfo_t& info, const gridphoto_t* photo,
                                        bool apply_photo_rotation, bool apply_camera_rotation) {
  if (!zu_ASSERT(photo != nullptr)) return ORIENTATION_None;
  orientation_t o = ORIENTATION_None;
  // The texture's orientation replaces the photo's and is never added to it, or the image would be
  // turned twice.
  if (apply_photo_rotation)
    o = orientation_combine(o, info.orientation < ORIENTATION_Unknown ? info.orientation : photo->photo.orientation);
  return with_camera(o, photo, apply_camera_rotation);
}

// Compares the sides as displayed: 6000 x 4000 is portrait under Rotate90. Square photos and a
// null photo are not portrait.
bool scene_photo_is_portrait(const gridphoto_t* photo, bool apply_photo_rotation, bool apply_camera_rotation) {
  if (!photo) return false;
  const orientation_t o = scene_photo_orientation(photo, apply_photo_rotation, apply_camera_rotation);
  const u32 w = photo->photo.width, h = photo->photo.height;
  return swaps(o) ? h < w : w < h;
}

scenegridaxis_t scene_grid_axis(f32 from, f32 to, u32 cells) {
  scenegridaxis_t axis{from, 0.0f, 0};
  if (cells < 2 || !(to > from)) return axis;
  axis.step = std::round((to - from) / f32(cells));
  if (axis.step <= 0.0f) return axis;  // every line would lie on the outline
  // Counts the lines strictly before the end. From 0 to 8 in 5 cells the step rounds to 2, giving
  // lines at 2, 4 and 6, as the one at 8 would lie on the outline. From 0 to 100 in 3 cells the
  // lines are at 33 and 66, and the last cell is 34 wide.
  const u32 inside = u32(std::ceil((to - from) / axis.step)) - 1;
  axis.count = std::min(cells - 1, inside);
  return axis;
}

// In an area of 800 x 400, a 4000 x 3000 image gets 100, while a 100 x 100 image asks for 800 and
// is held to 400.
int quick_loupe_scale(const imageinfo_t& info, const rect_t& area) {
  // Unclamped first: a small photo in a large area asks for more than the range
  // holds, which is no broken invariant here.
  return clamp_loupe_scale(clamp_loupe_scale_to_image(info, area, 100, false));
}

}  // namespace zu
