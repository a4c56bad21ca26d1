// The JSON writer: members and nested blocks appended to one output string.
#include <charconv>
#include <cmath>
#include <cstring>

#include "zu/core/core_base64.h"
#include "zu/core/core_context.h"
#include "zu/core/core_json.h"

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

bool in_block(const jsonwriter_t& w, u32 type) { return w.block && w.block->type == type; }

// Text staged on the stack and appended to the output in one piece: appending to a
// string is far dearer than a byte copy, and a member is several small pieces.
struct textout_t {
  string_t* s;
  u32 n;
  char buf[512];
};

void out_flush(textout_t& o) {
  if (o.n) string_append_n(*o.s, o.buf, o.n);
  o.n = 0;
}

void out_put(textout_t& o, const void* p, u64 len) {
  if (o.n + len > sizeof o.buf) {
    out_flush(o);
    if (len > sizeof o.buf) {
      string_append_n(*o.s, p, len);
      return;
    }
  }
  std::memcpy(o.buf + o.n, p, len);
  o.n += u32(len);
}

void out_char(textout_t& o, char c) {
  if (o.n == sizeof o.buf) out_flush(o);
  o.buf[o.n++] = c;
}

// A line break and `indent` blanks.
void out_new_line(textout_t& o, u32 indent) {
  static const char blanks[] = "                                                                ";
  out_char(o, '\n');
  while (indent > 0) {
    u32 n = indent < sizeof(blanks) - 1 ? indent : u32(sizeof(blanks) - 1);
    out_put(o, blanks, n);
    indent -= n;
  }
}

void out_escaped(textout_t& o, const string_t& text) {
  static const char hex[] = "0123456789abcdef";
  const u8* p = reinterpret_cast<const u8*>(string_cstr(text));
  u64 n = string_length(text);
  out_char(o, '"');
  u64 i = 0;
  while (i < n) {
    u64 run = i;
    while (run < n && !needs_escape(p[run])) ++run;
    // Well-formed multi-byte sequences are copied as they are.
    while (run < n && p[run] >= 0x80) {
      u64 len = utf8_sequence(p + run, n - run);
      if (len == 0) break;
      run += len;
      while (run < n && !needs_escape(p[run])) ++run;
    }
    if (run > i) out_put(o, p + i, run - i);
    i = run;
    if (i >= n) break;
    u8 c = p[i++];
    char esc[6] = {'\\', 0, 0, 0, 0, 0};
    u64 len = 2;
    switch (c) {
      case '"': esc[1] = '"'; break;
      case '\\': esc[1] = '\\'; break;
      case '\b': esc[1] = 'b'; break;
      case '\f': esc[1] = 'f'; break;
      case '\n': esc[1] = 'n'; break;
      case '\r': esc[1] = 'r'; break;
      case '\t': esc[1] = 't'; break;
      default:
        if (c >= 0x80) {
          std::memcpy(esc, "\\ufffd", 6);  // a byte that is no UTF-8
        } else {
          std::memcpy(esc, "\\u00", 4);
          esc[4] = hex[c >> 4];
          esc[5] = hex[c & 15];
        }
        len = 6;
        break;
    }
    out_put(o, esc, len);
  }
  out_char(o, '"');
}

// Numbers are formatted with to_chars: the same text as "%lld", "%llu" and "%f" in
// the "C" locale, without the cost of printf.
template <class T>
void out_number(textout_t& o, T value) {
  char text[24];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  out_put(o, text, u64(r.ptr - text));
}

void out_float(textout_t& o, f32 value) {
  // JSON has no text for infinities and NaN.
  if (!std::isfinite(value)) {
    out_put(o, "null", 4);
    return;
  }
  char text[400];  // the widest float in fixed notation with six decimals fits
  std::to_chars_result r = std::to_chars(text, text + sizeof text, f64(value), std::chars_format::fixed, 6);
  // From 16 up a float's spacing is above 1e-6 and six decimals always read back;
  // below, a value they cannot tell apart (1e-7) gets the fewest digits that do.
  if (std::fabs(value) < 16.0f) {
    f32 back = 0;
    std::from_chars(text, r.ptr, back);
    if (back != value) r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  }
  out_put(o, text, u64(r.ptr - text));
}

void out_separator(textout_t& o, jsonblock_t& b) {
  if (!b.first) out_char(o, ',');
  if (b.pretty)
    out_new_line(o, b.indent);
  else
    out_char(o, ' ');
  b.first = false;
}

// Stages the separator and, for an object member, the key: false when this block
// takes no such member (an empty name included; the separator is then written).
bool member(jsonwriter_t& w, const string_t* name, textout_t& o) {
  o.s = &w.output;
  o.n = 0;
  if (!in_block(w, name ? JSONTYPE_Object : JSONTYPE_Array)) return false;
  out_separator(o, *w.block);
  if (name && string_is_empty(*name)) {
    out_flush(o);
    return false;
  }
  if (name) {
    out_escaped(o, *name);
    out_put(o, ": ", 2);
  }
  return true;
}

bool member_done(textout_t& o) {
  out_flush(o);
  return true;
}

void out_bool(textout_t& o, bool value) { out_put(o, value ? "true" : "false", value ? 4 : 5); }

// One member (name given) or element (name null): separator, key and the value
// that `value` stages, appended in one piece.
template <class F>
bool put_member(jsonwriter_t& w, const string_t* name, F&& value) {
  textout_t o;
  if (!member(w, name, o)) return false;
  bool ok = value(o);
  out_flush(o);
  return ok;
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
  o.s = &s;
  o.n = 0;
  out_escaped(o, text);
  out_flush(o);
}

void jsonwriter_init(jsonwriter_t& w) {
  string_init(w.output);
  w.block = nullptr;
  w.is_locked = false;
}

void jsonwriter_free(jsonwriter_t& w) {
  string_free(w.output);
  w.block = nullptr;
  w.is_locked = false;
}

void jsonwriter_clear(jsonwriter_t& w) {
  string_clear(w.output);
  w.block = nullptr;
  w.is_locked = false;
}

void jsonwriter_lock(jsonwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked == false, "obj.is_locked == false");
  string_clear(w.output);
  w.block = nullptr;
  w.is_locked = true;
}

void jsonwriter_unlock(jsonwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  string_clear(w.output);
  w.block = nullptr;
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
  o.s = &w.output;
  o.n = 0;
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
  o.s = &w.output;
  o.n = 0;
  if (b->pretty)
    out_new_line(o, b->parent ? b->parent->indent : 0);
  else
    out_char(o, ' ');
  out_char(o, b->close);
  out_flush(o);
  w.block = b->parent;
  return w.block ? string_empty() : w.output;
}

bool jsonwriter_separator(jsonwriter_t& w) {
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return false;
  textout_t o;
  o.s = &w.output;
  o.n = 0;
  out_separator(o, *w.block);
  return member_done(o);
}

bool jsonwriter_key(jsonwriter_t& w, const string_t& name) {
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return false;
  if (string_is_empty(name)) return false;
  textout_t o;
  o.s = &w.output;
  o.n = 0;
  out_escaped(o, name);
  out_put(o, ": ", 2);
  return member_done(o);
}

bool jsonwriter_printf(jsonwriter_t& w, const char* format, ...) {
  va_list args;
  va_start(args, format);
  string_vappendf(w.output, format, args);
  va_end(args);
  return true;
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

bool jsonwriter_add_bool(jsonwriter_t& w, const string_t& name, bool value) {
  return put_member(w, &name, [&](textout_t& o) { return out_bool(o, value), true; });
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

bool jsonwriter_push_bool(jsonwriter_t& w, bool value) {
  return put_member(w, nullptr, [&](textout_t& o) { return out_bool(o, value), true; });
}

bool jsonwriter_push_base64(jsonwriter_t& w, const buffer_t& value) {
  return put_member(w, nullptr, [&](textout_t& o) { return base64_value(o, value); });
}

}  // namespace zu
