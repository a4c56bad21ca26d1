// The JSON writer: members and nested blocks appended to one output string.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zu/core/core_base64.h"
#include "zu/core/core_context.h"
#include "zu/core/core_json.h"
#include "core_jsonprivate.h"

namespace zu {
namespace {

// Length of the well-formed UTF-8 sequence at p (at most `left` bytes), 0 when
// the bytes there are not one (overlong forms and surrogates included).
u64 utf8_sequence(const u8* p, u64 left) {
  u8 c = p[0];
  u64 n = 0;
  u8 lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (left < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (u64 i = 2; i < n; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return n;
}

bool needs_escape(u8 c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The length of the run at p[0..n) that is copied as it stands: no control
// character, quotation mark, backslash or byte of 0x80 and above.
u64 plain_run(const u8* p, u64 n) {
  u64 i = 0;
  if constexpr (JSON_HAS_SCAN16) {
    for (; i + 16 <= n; i += 16)
      if (u32 mask = json_stops16<true>(p + i)) return i + u64(std::countr_zero(mask));
  }
  while (i < n && !needs_escape(p[i])) ++i;
  return i;
}

bool in_block(const jsonwriter_t& w, u32 type) { return w.block && w.block->type == type; }

// Text written straight into the output string's memory, which grows (by half)
// only when a piece does not fit. A writer keeps that memory between its pieces
// (`text`), so a member costs no lock of the string.
struct textout_t {
  string_t* s;
  jsonwriter_t* w;  // the writer whose output this is, or null
  char* p;          // the string's characters, null until the first piece
  u64 n;            // characters written
  u64 cap;          // characters p can take
  bool failed;
};

void out_open(textout_t& o, string_t& s) {
  o.s = &s;
  o.w = nullptr;
  o.p = nullptr;
  o.n = string_length(s);
  o.cap = 0;
  o.failed = false;
}

void out_open(textout_t& o, jsonwriter_t& w) {
  o.s = &w.output;
  o.w = &w;
  o.p = w.text;
  o.cap = w.text ? w.capacity : 0;
  // Held characters always end in the NUL counted by num_bytes.
  o.n = w.text ? w.output.buffer.num_bytes - 1 : string_length(w.output);
  o.failed = false;
}

// Room for `len` more characters; false (and nothing more written) when the
// memory cannot be had.
bool out_grow(textout_t& o, u64 len) {
  if (o.failed) return false;
  if (o.p) string_unlock(*o.s, o.n);
  char* p = nullptr;
  if (!string_lock(*o.s, o.n + len, p)) {
    o.failed = true;
    o.p = nullptr;
    return false;
  }
  o.p = p;
  o.cap = o.s->buffer.max_bytes - 1;
  return true;
}

inline bool out_room(textout_t& o, u64 len) { return o.n + len <= o.cap || out_grow(o, len); }

// Ends the piece: the string's length and NUL are set.
bool out_close(textout_t& o) {
  if (o.w) {
    // The string's memory is the writer's alone while it writes a document.
    if (o.p) {
      o.p[o.n] = 0;
      o.s->buffer.num_bytes = o.n + 1;
      o.s->buffer.data = o.p;
    }
    o.w->text = o.p;
    o.w->capacity = o.cap;
  } else if (o.p) {
    string_unlock(*o.s, o.n);
  }
  return !o.failed;
}

void out_put(textout_t& o, const void* p, u64 len) {
  if (!out_room(o, len)) return;
  std::memcpy(o.p + o.n, p, len);
  o.n += len;
}

void out_char(textout_t& o, char c) {
  if (!out_room(o, 1)) return;
  o.p[o.n++] = c;
}

// A line break and `indent` blanks.
void out_new_line(textout_t& o, u32 indent) {
  if (!out_room(o, 1 + u64(indent))) return;
  o.p[o.n] = '\n';
  std::memset(o.p + o.n + 1, ' ', indent);
  o.n += 1 + u64(indent);
}

// Copies a short run without a call: most keys and values are a few bytes.
inline void copy_run(char* d, const u8* s, u64 len) {
  if (len > 16) {
    std::memcpy(d, s, len);
  } else if (len >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + len - 8, s + len - 8, 8);
  } else if (len >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + len - 4, s + len - 4, 4);
  } else {
    for (u64 k = 0; k < len; ++k) d[k] = char(s[k]);
  }
}

// The escape for byte c, which is no plain byte and starts no UTF-8 sequence.
inline char* put_escape(char* d, u8 c) {
  static const char hex[] = "0123456789abcdef";
  d[0] = '\\';
  switch (c) {
    case '"': d[1] = '"'; return d + 2;
    case '\\': d[1] = '\\'; return d + 2;
    case '\b': d[1] = 'b'; return d + 2;
    case '\f': d[1] = 'f'; return d + 2;
    case '\n': d[1] = 'n'; return d + 2;
    case '\r': d[1] = 'r'; return d + 2;
    case '\t': d[1] = 't'; return d + 2;
    default:
      if (c >= 0x80) {
        std::memcpy(d, "\\ufffd", 6);  // a byte that is no UTF-8
      } else {
        std::memcpy(d, "\\u00", 4);
        d[4] = hex[c >> 4];
        d[5] = hex[c & 15];
      }
      return d + 6;
  }
}

// Text is escaped in pieces of this many bytes, each with its room taken at once.
constexpr u64 ESCAPE_PIECE = 4096;

// Room for a piece of `len` bytes: each becomes at most six (a control character's escape), a UTF-8
// sequence running past the piece's end adds at most three, the quotes two and a tail two. A short
// text is written as 16 bytes.
inline bool escape_room(textout_t& o, u64 len) { return out_room(o, 6 * std::min(len, ESCAPE_PIECE) + 16 + 7); }

// A text's characters and length, read in place: the writer reads a text per value.
inline const u8* text_chars(const string_t& text, u64& n) {
  // A text without its NUL is malformed: string_length reports it.
  if (text.buffer.num_bytes == 0) {
    n = string_length(text);
    return reinterpret_cast<const u8*>(string_cstr(text));
  }
  n = text.buffer.num_bytes - 1;
  return static_cast<const u8*>(text.buffer.data);
}

#if defined(__SSE2__)
constexpr u64 BLANKS8 = 0x2020202020202020ull;

inline u64 load8(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

inline u64 load4(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The n bytes at p (n at most 16) followed by blanks, made in registers from loads
// within the text: built in memory and loaded back whole, the sixteen bytes would
// wait for their pieces' stores (half of the time of short texts in a profile).
inline __m128i blank_padded16(const u8* p, u64 n) {
  u64 lo, hi = BLANKS8;
  if (n >= 8) {
    lo = load8(p);
    const u64 rest = n - 8;
    // The last eight bytes, shifted down so that byte 8 comes first.
    if (rest == 8)
      hi = load8(p + 8);
    else if (rest > 0)
      hi = (load8(p + n - 8) >> (8 * (8 - rest))) | (BLANKS8 << (8 * rest));
  } else if (n >= 4) {
    // Two overlapping loads: where they overlap they hold the same bytes.
    lo = load4(p) | (load4(p + n - 4) << (8 * (n - 4))) | (BLANKS8 << (8 * n));
  } else {
    lo = BLANKS8 << (8 * n);
    for (u64 k = 0; k < n; ++k) lo |= u64(p[k]) << (8 * k);
  }
  return _mm_set_epi64x(s64(hi), s64(lo));
}
#endif

// Writes the text quoted and escaped, and then `tail` (tail_len bytes, at most 2).
void out_escaped(textout_t& o, const string_t& text, const char* tail = nullptr, u64 tail_len = 0) {
  u64 n;
  const u8* p = text_chars(text, n);
  if (!escape_room(o, n)) return;
  char* d = o.p + o.n;
#if defined(__SSE2__)
  // Most keys and values are short and plain: one look at all their bytes, padded
  // with blanks, and one copy. The room taken above covers the 16 bytes written.
  if (n <= 16) {
    const __m128i padded = blank_padded16(p, n);
    if (json_stops16<true>(padded) == 0) {
      *d++ = '"';
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), padded);
      d += n;
      *d++ = '"';
      for (u64 k = 0; k < tail_len; ++k) *d++ = tail[k];
      o.n = u64(d - o.p);
      return;
    }
  }
#endif
  *d++ = '"';
  u64 i = 0;
  while (i < n) {
    const u64 end = std::min(n, i + ESCAPE_PIECE);
    while (i < end) {
      u64 run = i + plain_run(p + i, end - i);
      // Well-formed multi-byte sequences are copied as they are.
      while (run < end && p[run] >= 0x80) {
        u64 len = utf8_sequence(p + run, n - run);
        if (len == 0) break;
        run += len;
        if (run < end) run += plain_run(p + run, end - run);
      }
      copy_run(d, p + i, run - i);
      d += run - i;
      i = run;
      if (i < end) d = put_escape(d, p[i++]);
    }
    if (i < n) {
      o.n = u64(d - o.p);
      if (!escape_room(o, n - i)) return;
      d = o.p + o.n;
    }
  }
  *d++ = '"';
  for (u64 k = 0; k < tail_len; ++k) *d++ = tail[k];
  o.n = u64(d - o.p);
}

// Numbers are formatted with to_chars: the same text as "%lld", "%llu" and "%f" in
// the "C" locale, without the cost of printf.
template <class T>
void out_number(textout_t& o, T value) {
  if (!out_room(o, 24)) return;
  std::to_chars_result r = std::to_chars(o.p + o.n, o.p + o.n + 24, value);
  o.n = u64(r.ptr - o.p);
}

// Whether the decimal q / 10^6 reads back as the float v (q the rounded v * 10^6):
// it must lie nearer to v than half the gap to either neighbouring float. Every
// product and difference here is exact in double precision; a tie counts as no.
bool reads_back(f32 v, s64 q) {
  f32 a = std::fabs(v);
  f64 scaled = f64(a) * 1e6;
  f64 diff = f64(q < 0 ? -q : q) - scaled;
  if (diff == 0) return true;
  f32 neighbour = std::nextafter(a, diff > 0 ? INFINITY : 0.0f);
  f64 gap = std::fabs(f64(neighbour) - f64(a)) * 1e6;
  return std::fabs(diff) * 2 < gap;
}

// JSON has no text for infinities and NaN: they are written as null.
template <class T>
bool out_finite(textout_t& o, T value) {
  if (std::isfinite(value)) return true;
  out_put(o, "null", 4);
  return false;
}

void out_float(textout_t& o, f32 value) {
  if (!out_finite(o, value) || !out_room(o, 64)) return;
  char* text = o.p + o.n;
  char* end = text + 64;
  if (std::fabs(value) < 9e12f) {
    // value * 10^6 is exact in a double (24 + 20 bits), so rounding it to an integer
    // rounds like "%f" does, ties to even.
    s64 q = s64(std::nearbyint(f64(value) * 1e6));
    // From 16 up a float's spacing is above 1e-6 and six decimals always read back;
    // below, a value they cannot tell apart (1e-7) gets the fewest digits that do.
    if (std::fabs(value) >= 16.0f || reads_back(value, q)) {
      u64 m = u64(q < 0 ? -q : q);
      char* p = text;
      if (std::signbit(value)) *p++ = '-';
      p = std::to_chars(p, end, m / 1000000).ptr;
      *p++ = '.';
      u64 frac = m % 1000000;
      for (int i = 5; i >= 0; --i, frac /= 10) p[i] = char('0' + frac % 10);
      o.n += u64(p + 6 - text);
      return;
    }
    o.n += u64(std::to_chars(text, end, value, std::chars_format::fixed).ptr - text);
    return;
  }
  o.n += u64(std::to_chars(text, end, f64(value), std::chars_format::fixed, 6).ptr - text);
}

void out_double(textout_t& o, f64 value) {
  // The shortest round trip is at most 24 characters ("-2.2250738585072014e-308").
  if (!out_finite(o, value) || !out_room(o, 26)) return;
  char* text = o.p + o.n;
  char* end = std::to_chars(text, text + 24, value).ptr;
  if (!std::memchr(text, '.', size_t(end - text)) && !std::memchr(text, 'e', size_t(end - text))) {
    *end++ = '.';
    *end++ = '0';
  }
  o.n += u64(end - text);
}

// ',' before every member but the first, then a line break and the indent, or a blank.
inline void out_separator(textout_t& o, jsonblock_t& b) {
  const u64 blanks = b.pretty ? 1 + u64(b.indent) : 1;
  if (!out_room(o, 1 + blanks)) return;
  char* d = o.p + o.n;
  if (!b.first) *d++ = ',';
  if (b.pretty) {
    *d = '\n';
    std::memset(d + 1, ' ', b.indent);
  } else {
    *d = ' ';
  }
  o.n = u64(d + blanks - o.p);
  b.first = false;
}

// Writes the separator and, for an object member, the key: false when this block
// takes no such member (an empty name included; the separator is then written).
bool member(jsonwriter_t& w, const string_t* name, textout_t& o) {
  out_open(o, w);
  if (!in_block(w, name ? JSONTYPE_Object : JSONTYPE_Array)) return false;
  out_separator(o, *w.block);
  if (name && string_is_empty(*name)) {
    out_close(o);
    return false;
  }
  if (name) out_escaped(o, *name, ": ", 2);
  return true;
}

bool member_done(textout_t& o) { return out_close(o); }

void out_bool(textout_t& o, bool value) { out_put(o, value ? "true" : "false", value ? 4 : 5); }

// One member (name given) or element (name null): separator, key and the value
// that `value` writes.
template <class F>
bool put_member(jsonwriter_t& w, const string_t* name, F&& value) {
  textout_t o;
  if (!member(w, name, o)) return false;
  bool ok = value(o);
  return out_close(o) && ok;
}

bool base64_value(textout_t& o, const buffer_t& value) {
  string_t* text = string_push_temp();
  if (!text) return false;
  string_clear(*text);
  // An empty buffer is the empty text.
  bool ok = buffer_is_empty(value) || base64_encode(*text, value);
  if (ok) out_escaped(o, *text);
  string_pop_temp();
  return ok;
}

}  // namespace

void json_append_escaped(string_t& s, const string_t& text) {
  textout_t o;
  out_open(o, s);
  out_escaped(o, text);
  out_close(o);
}

void jsonwriter_init(jsonwriter_t& w) {
  string_init(w.output);
  w.block = nullptr;
  w.text = nullptr;
  w.capacity = 0;
  w.is_locked = false;
}

void jsonwriter_free(jsonwriter_t& w) {
  string_free(w.output);
  w.block = nullptr;
  w.text = nullptr;
  w.capacity = 0;
  w.is_locked = false;
}

void jsonwriter_clear(jsonwriter_t& w) {
  string_clear(w.output);
  w.block = nullptr;
  w.text = nullptr;
  w.capacity = 0;
  w.is_locked = false;
}

void jsonwriter_lock(jsonwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked == false, "obj.is_locked == false");
  string_clear(w.output);
  w.block = nullptr;
  w.text = nullptr;
  w.capacity = 0;
  w.is_locked = true;
}

void jsonwriter_unlock(jsonwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  string_clear(w.output);
  w.block = nullptr;
  w.text = nullptr;
  w.capacity = 0;
  w.is_locked = false;
}

bool jsonwriter_begin(jsonwriter_t& w, u32 type, jsonblock_t& block, bool pretty) {
  return jsonwriter_begin_named(w, type, block, string_empty(), pretty);
}

bool jsonwriter_begin_named(jsonwriter_t& w, u32 type, jsonblock_t& block, const string_t& name, bool pretty) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  // Opening the innermost block again would make it its own parent.
  if (!zu_ASSERT_TEXT(&block != w.block, "&block != obj.block")) return false;
  if (type != JSONTYPE_Object && type != JSONTYPE_Array) return false;
  textout_t o;
  out_open(o, w);
  if (w.block) {
    bool named = string_not_empty(name);
    if (w.block->type == JSONTYPE_Object ? !named : named) return false;
    if (!member(w, named ? &name : nullptr, o)) return false;
  }
  block.parent = w.block;
  block.type = type;
  block.indent = w.block ? w.block->indent + 2 : 2;
  block.pretty = pretty;
  block.first = true;
  block.open = type == JSONTYPE_Object ? '{' : '[';
  block.close = type == JSONTYPE_Object ? '}' : ']';
  w.block = &block;
  out_char(o, block.open);
  return member_done(o);
}

const string_t& jsonwriter_end(jsonwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return string_empty();
  jsonblock_t* b = w.block;
  textout_t o;
  out_open(o, w);
  if (b->pretty)
    out_new_line(o, b->parent ? b->parent->indent : 0);
  else
    out_char(o, ' ');
  out_char(o, b->close);
  out_close(o);
  w.block = b->parent;
  // The finished text is handed out and may be shared from here.
  if (!w.block) w.text = nullptr;
  return w.block ? string_empty() : w.output;
}

bool jsonwriter_separator(jsonwriter_t& w) {
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return false;
  textout_t o;
  out_open(o, w);
  out_separator(o, *w.block);
  return member_done(o);
}

bool jsonwriter_key(jsonwriter_t& w, const string_t& name) {
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return false;
  if (string_is_empty(name)) return false;
  textout_t o;
  out_open(o, w);
  out_escaped(o, name, ": ", 2);
  return member_done(o);
}

bool jsonwriter_printf(jsonwriter_t& w, const char* format, ...) {
  va_list args;
  va_start(args, format);
  w.text = nullptr;
  string_vappendf(w.output, format, args);
  va_end(args);
  return true;
}

u64 jsonwriter_length(const jsonwriter_t& w) {
  return w.text ? w.output.buffer.num_bytes - 1 : string_length(w.output);
}

void jsonwriter_copy_tail(const jsonwriter_t& w, u64 start, string_t& out) {
  const u64 n = jsonwriter_length(w);
  const char* chars = w.text ? w.text : string_cstr(w.output);
  if (start > n) start = n;
  string_set_n(out, chars + start, n - start);
}

bool jsonwriter_push_text(jsonwriter_t& w, const string_t& text) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_put(o, string_cstr(text), string_length(text)), true; });
}

bool jsonwriter_add_string(jsonwriter_t& w, const string_t& name, const string_t& value) {
  return put_member(w, &name, [&](textout_t& o) { return out_escaped(o, value), true; });
}

bool jsonwriter_add_int(jsonwriter_t& w, const string_t& name, s64 value) {
  return put_member(w, &name, [&](textout_t& o) { return out_number(o, value), true; });
}

bool jsonwriter_add_uint(jsonwriter_t& w, const string_t& name, u64 value) {
  return put_member(w, &name, [&](textout_t& o) { return out_number(o, value), true; });
}

bool jsonwriter_add_float(jsonwriter_t& w, const string_t& name, f32 value) {
  return put_member(w, &name, [&](textout_t& o) { return out_float(o, value), true; });
}

bool jsonwriter_add_double(jsonwriter_t& w, const string_t& name, f64 value) {
  return put_member(w, &name, [&](textout_t& o) { return out_double(o, value), true; });
}

bool jsonwriter_add_bool(jsonwriter_t& w, const string_t& name, bool value) {
  return put_member(w, &name, [&](textout_t& o) { return out_bool(o, value), true; });
}

bool jsonwriter_add_null(jsonwriter_t& w, const string_t& name) {
  return put_member(w, &name, [&](textout_t& o) { return out_put(o, "null", 4), true; });
}

bool jsonwriter_add_base64(jsonwriter_t& w, const string_t& name, const buffer_t& value) {
  return put_member(w, &name, [&](textout_t& o) { return base64_value(o, value); });
}

bool jsonwriter_push_string(jsonwriter_t& w, const string_t& value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_escaped(o, value), true; });
}

bool jsonwriter_push_int(jsonwriter_t& w, s64 value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_number(o, value), true; });
}

bool jsonwriter_push_uint(jsonwriter_t& w, u64 value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_number(o, value), true; });
}

bool jsonwriter_push_float(jsonwriter_t& w, f32 value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_float(o, value), true; });
}

bool jsonwriter_push_double(jsonwriter_t& w, f64 value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_double(o, value), true; });
}

bool jsonwriter_push_bool(jsonwriter_t& w, bool value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_bool(o, value), true; });
}

bool jsonwriter_push_null(jsonwriter_t& w) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_put(o, "null", 4), true; });
}

bool jsonwriter_push_base64(jsonwriter_t& w, const buffer_t& value) {
  return put_member(w, nullptr, [&](textout_t& o) { return base64_value(o, value); });
}

}  // namespace zu
