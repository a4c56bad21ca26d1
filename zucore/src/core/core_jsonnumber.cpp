// Number nodes: their exact value from the literal's own text, and the integer
// reading of their (integer, fraction, exponent) fields.
#include <charconv>
#include <limits>

#include "zu/core/core_json.h"
#include "core_jsonprivate.h"

namespace zu {
namespace {

bool is_number(const jsonnode_t* node) { return node && node->type == JSONTYPE_Number; }

const char* literal(const jsonnode_t* node) { return json_doc_text(node->document) + node->value_offset; }

// Whether a literal out of the floating-point range lies above it (rather than
// below): the power of ten of its first significant digit is not negative.
bool literal_is_large(const char* p, const char* end) {
  if (*p == '-') ++p;
  s64 order = 0;
  bool seen = false;
  while (p < end && *p == '0') ++p;
  for (; p < end && json_is_digit(*p); ++p) {
    order += seen ? 1 : 0;
    seen = true;
  }
  if (p < end && *p == '.') {
    ++p;
    s64 zeros = 0;
    for (; p < end && *p == '0'; ++p) ++zeros;
    if (!seen && p < end && json_is_digit(*p)) {
      order = -(zeros + 1);
      seen = true;
    }
    while (p < end && json_is_digit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    s64 e = 0;
    for (; p < end && json_is_digit(*p); ++p)
      if (e < JSON_EXPONENT_LIMIT) e = e * 10 + (*p - '0');
    order += neg ? -e : e;
  }
  return seen && order >= 0;
}

// The literal rounded once to T: from_chars converts exactly, whatever the digits.
template <class T>
T literal_value(const jsonnode_t* node) {
  const char* p = literal(node);
  const char* end = p + node->value_length;
  T v = 0;
  std::from_chars_result r = std::from_chars(p, end, v);
  if (r.ec == std::errc::result_out_of_range) {
    v = literal_is_large(p, end) ? std::numeric_limits<T>::infinity() : T(0);
    if (node->flags & JSONNODEFLAG_Negative) v = -v;
  }
  return v;
}

enum wholeness_t { WHOLE_No, WHOLE_Fits, WHOLE_Beyond64 };

// The exact value of a literal as a whole number: WHOLE_Fits with its magnitude
// when it is whole and below 2^64, WHOLE_Beyond64 when whole and larger.
wholeness_t literal_whole(const char* p, const char* end, u64& magnitude) {
  magnitude = 0;
  if (*p == '-') ++p;
  const char* int_begin = p;
  while (p < end && json_is_digit(*p)) ++p;
  const char* int_end = p;
  const char* frac_begin = p;
  const char* frac_end = p;
  if (p < end && *p == '.') {
    frac_begin = ++p;
    while (p < end && json_is_digit(*p)) ++p;
    frac_end = p;
  }
  s64 e = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p < end && json_is_digit(*p); ++p)
      if (e < JSON_EXPONENT_LIMIT) e = e * 10 + (*p - '0');
    if (neg) e = -e;
  }
  // The digits as one run (integer then fraction) times 10^power.
  u64 n_int = u64(int_end - int_begin);
  u64 n = n_int + u64(frac_end - frac_begin);
  auto digit = [&](u64 i) { return i < n_int ? int_begin[i] : frac_begin[i - n_int]; };
  s64 power = e - s64(frac_end - frac_begin);
  while (n > 0 && digit(n - 1) == '0') {
    --n;
    ++power;
  }
  u64 first = 0;
  while (first < n && digit(first) == '0') ++first;
  if (first == n) return WHOLE_Fits;  // zero
  if (power < 0) return WHOLE_No;
  if (s64(n - first) + power > 20) return WHOLE_Beyond64;
  u64 v = 0;
  for (u64 i = first; i < n; ++i) {
    u64 d = u64(digit(i) - '0');
    if (v > (UINT64_MAX - d) / 10) return WHOLE_Beyond64;
    v = v * 10 + d;
  }
  for (s64 i = 0; i < power; ++i) {
    if (v > UINT64_MAX / 10) return WHOLE_Beyond64;
    v *= 10;
  }
  magnitude = v;
  return WHOLE_Fits;
}

wholeness_t number_whole(const jsonnode_t* node, u64& magnitude) {
  return literal_whole(literal(node), literal(node) + node->value_length, magnitude);
}

}  // namespace

s64 jsonnode_integer(const jsonnode_t* node) {
  if (!is_number(node)) return 0;
  s64 v = node->integer;
  s64 e = node->exponent;
  // Stops at saturation or zero, so a huge exponent costs at most 19 steps.
  for (; e > 0 && v != 0; --e) {
    if (v > INT64_MAX / 10) return INT64_MAX;
    if (v < INT64_MIN / 10) return INT64_MIN;
    v *= 10;
  }
  for (; e < 0 && v != 0; ++e) v /= 10;
  return v;
}

f32 jsonnode_float(const jsonnode_t* node) { return is_number(node) ? literal_value<f32>(node) : 0; }

// The parse keeps the double of every literal whose fields hold its digits, unless
// their product with a power of five could not tell the rounding: the text is
// converted for those and for longer literals.
f64 jsonnode_double_converted(const jsonnode_t* node) { return is_number(node) ? literal_value<f64>(node) : 0; }

bool jsonnode_is_whole(const jsonnode_t* node) {
  if (!is_number(node)) return false;
  if (node->flags & JSONNODEFLAG_Plain) return true;
  u64 magnitude = 0;
  return number_whole(node, magnitude) != WHOLE_No;
}

bool jsonnode_unsigned(const jsonnode_t* node, u64& value) {
  value = 0;
  if (!is_number(node)) return false;
  bool negative = node->flags & JSONNODEFLAG_Negative;
  if (node->flags & JSONNODEFLAG_Plain) {
    if (negative && node->integer != 0) return false;
    value = u64(node->integer);
    return true;
  }
  u64 magnitude = 0;
  if (number_whole(node, magnitude) != WHOLE_Fits || (negative && magnitude != 0)) return false;
  value = magnitude;
  return true;
}

bool jsonnode_signed(const jsonnode_t* node, s64& value) {
  value = 0;
  if (!is_number(node)) return false;
  if (node->flags & JSONNODEFLAG_Plain) {
    value = node->integer;
    return true;
  }
  u64 magnitude = 0;
  if (number_whole(node, magnitude) != WHOLE_Fits) return false;
  if (node->flags & JSONNODEFLAG_Negative) {
    if (magnitude > (u64(1) << 63)) return false;
    value = magnitude == (u64(1) << 63) ? INT64_MIN : -s64(magnitude);
  } else {
    if (magnitude > u64(INT64_MAX)) return false;
    value = s64(magnitude);
  }
  return true;
}

}  // namespace zu
