/*
 * Turns a photo's numeric camera readings into display text. exifinfo_set clears the record,
 * stores size and orientation, then has one formatter per reading fill its string. Each formatter
 * replaces what its string held, so it also works alone, and takes a reading that is not finite as
 * 0.
 */
#include <cmath>
#include <numeric>

#include "../image_core_seams.h"
#include "zu/image/image_exif.h"

namespace zu {
namespace {

constexpr s64 SHUTTER_SCALE = 100000000;

// Not a number or infinite: no reading at all, shown as 0.
f32 finite_or_zero(f32 v) { return std::isfinite(v) ? v : 0.0f; }

// "%.1f" unless the value is within 0.09 of a whole number, which is then shown bare.
void append_rounded(string_t& out, f64 value) {
  f64 a = std::round(value);
  if (std::fabs(value - a) > 0.09)
    string_appendf(out, "%.1f", value);
  else
    string_appendf(out, "%.0f", a);
}

// Takes 0 <= seconds < 1 and writes it as 1/x. 0.004 s gives n = 400000, and dividing by the
// common divisor 400000 leaves exactly 1/250.
void append_fraction(string_t& out, f32 seconds) {
  s64 n = s64(seconds * f32(SHUTTER_SCALE));
  // Below one step of the scale the numerator is 0, and the division for q would be by zero.
  if (n == 0) {
    string_appendf(out, "0");
    return;
  }
  s64 g = std::gcd(n, SHUTTER_SCALE);
  s64 numerator = n / g;
  s64 denominator = SHUTTER_SCALE / g;
  if (numerator == 1) {
    string_appendf(out, "1/%lld", static_cast<long long>(denominator));
    return;
  }
  // Float error can leave a numerator above 1: 1/3 s becomes 16666667/50000000, so q is 2.99999994
  // and shows as 1/3, while 0.3 s shows as 1/3.3.
  f64 q = f64(denominator) / f64(numerator);
  f64 r = std::round(q);
  if (std::fabs(q - r) < 0.01)
    string_appendf(out, "1/%.0f", r);
  else
    string_appendf(out, "1/%.1f", q);
}

}  // namespace

void exif_format_aperture(string_t& out, f32 aperture) {
  aperture = finite_or_zero(aperture);
  zu_ASSERT_TEXT(aperture >= 0.0f, "aperture >= 0.0f");
  string_clear(out);
  append_rounded(out, aperture);
}

void exif_format_shutter_speed(string_t& out, f32 seconds) {
  seconds = finite_or_zero(seconds);
  zu_ASSERT_TEXT(seconds >= 0.0f, "shutter_speed >= 0.0f");
  string_clear(out);
  // A negative time is shown with its sign in front of the positive time's text.
  if (seconds < 0.0f) {
    string_appendf(out, "-");
    seconds = -seconds;
  }
  if (seconds >= 1.0f)
    append_rounded(out, seconds);
  else
    append_fraction(out, seconds);
}

void exif_format_iso(string_t& out, f32 iso) {
  string_clear(out);
  // Cut, not rounded: 99.9 shows as 99.
  string_appendf(out, "%.0f", std::trunc(f64(finite_or_zero(iso))));
}

void exif_format_focal_length(string_t& out, f32 focal_length) {
  string_clear(out);
  string_appendf(out, "%.1f", f64(finite_or_zero(focal_length)));
}

void exifinfo_set(exifinfo_t& exif, u32 width, u32 height, orientation_t orientation, s64 capture_time,
                  f32 aperture, f32 shutter_speed, f32 iso, f32 focal_length) {
  exifinfo_clear(exif);
  exif.is_valid = true;
  exif.width = width;
  exif.height = height;
  exif.orientation = orientation;
  image_datetime_format(capture_time, exif.date_captured);
  exif_format_aperture(exif.aperture, aperture);
  exif_format_shutter_speed(exif.shutter_speed, shutter_speed);
  exif_format_iso(exif.iso, iso);
  exif_format_focal_length(exif.focal_length, focal_length);
}

}  // namespace zu
