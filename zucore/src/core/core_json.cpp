// The JSON reader: one private copy of the text, parsed in place (strings are
// unescaped and terminated where they stand) into a flat array of nodes.
#include <cstring>

#include "zu/core/core_base64.h"
#include "zu/core/core_context.h"
#include "zu/core/core_json.h"

namespace zu {
namespace {

// Exponents are kept within this bound: any value past +-400 already gives an
// infinite or zero double, and the bound keeps every sum far from overflow.
constexpr s64 EXPONENT_LIMIT = s64(1) << 40;
// Fraction digits beyond what a double can tell apart are dropped.
constexpr u32 FRACTION_MAX_DIGITS = 18;

s64 clamp_exponent(s64 e) {
  if (e > EXPONENT_LIMIT) return EXPONENT_LIMIT;
  if (e < -EXPONENT_LIMIT) return -EXPONENT_LIMIT;
  return e;
}

bool is_name_char(u8 c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

s32 hex_value(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

u64 put_utf8(char* out, u32 cp) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

// A constant reference to text of the document (the record ZU_STR makes for a literal).
string_t text_ref(const char* text, u64 length) {
  return string_t{buffer_t{text, nullptr, length + 1, 0, tag_make("str"), BUFFERFLAG_AutoResize,
                           BUFFERSTORAGE_ConstReference}};
}

struct parser_t {
  jsondoc_t& doc;
  char* t;
  u64 size;  // bytes before the terminating NUL
  u64 pos;

  jsonnode_t* node(s64 index) { return static_cast<jsonnode_t*>(doc.nodes.buffer.mem) + index; }

  s64 add_node(u32 type) {
    u64 index = array_size(doc.nodes);
    if (index >= u64(INT32_MAX)) return -1;
    jsonnode_t* p = nullptr;
    if (!array_lock(doc.nodes, index + 1, p)) return -1;
    jsonnode_t& n = p[index];
    n.type = type;
    n.name = ZU_STR("");
    n.value = ZU_STR("");
    n.document = &doc;
    n.next = -1;
    n.first_child = -1;
    n.count = 0;
    n.integer = 0;
    n.fraction = 0;
    n.exponent = 0;
    n.negative = false;
    n.magnitude = 0;
    array_set_size(doc.nodes, index + 1);
    return s64(index);
  }

  bool at_end() const { return pos >= size; }
  u8 peek() const { return pos < size ? u8(t[pos]) : 0; }

  void skip_ws() {
    if (pos + 3 <= size && u8(t[pos]) == 0xEF && u8(t[pos + 1]) == 0xBB && u8(t[pos + 2]) == 0xBF) pos += 3;
    while (pos < size) {
      char c = t[pos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos;
    }
  }

  bool read_hex4(u32& cp) {
    if (pos + 4 > size) return false;
    cp = 0;
    for (u32 i = 0; i < 4; ++i) {
      s32 v = hex_value(u8(t[pos + i]));
      if (v < 0) return false;
      cp = (cp << 4) | u32(v);
    }
    pos += 4;
    return true;
  }

  // At a backslash: decodes one escape to `out`, which never runs ahead of pos.
  bool unescape(char*& out) {
    ++pos;
    if (at_end()) return false;
    char c = t[pos++];
    switch (c) {
      case '"': *out++ = '"'; return true;
      case '/': *out++ = '/'; return true;
      case '\\': *out++ = '\\'; return true;
      case 'b': *out++ = '\b'; return true;
      case 'f': *out++ = '\f'; return true;
      case 'n': *out++ = '\n'; return true;
      case 'r': *out++ = '\r'; return true;
      case 't': *out++ = '\t'; return true;
      case 'u': break;
      default: return false;
    }
    u32 cp = 0;
    if (!read_hex4(cp)) return false;
    // Strings are NUL-terminated: an escaped NUL cannot be represented.
    if (cp == 0) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      u32 low = 0;
      u64 save = pos;
      if (pos + 2 <= size && t[pos] == '\\' && t[pos + 1] == 'u') {
        pos += 2;
        if (read_hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
          out += put_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
          return true;
        }
      }
      pos = save;
      cp = 0xFFFD;  // a high surrogate without its low half
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    out += put_utf8(out, cp);
    return true;
  }

  // After the opening quote: unescapes in place, terminates, and points `s` at it.
  bool read_string(string_t& s) {
    u64 start = pos;
    while (pos < size && t[pos] != '"' && t[pos] != '\\') ++pos;
    char* out = t + pos;
    while (pos < size && t[pos] != '"') {
      if (t[pos] == '\\') {
        if (!unescape(out)) return false;
      } else {
        *out++ = t[pos++];
      }
    }
    if (at_end()) return false;
    ++pos;  // the closing quote
    *out = 0;
    u64 length = u64(out - (t + start));
    if (length > 0) s = text_ref(t + start, length);
    return true;
  }

  bool read_name(string_t& name) {
    skip_ws();
    if (at_end()) return false;
    if (t[pos] == '"') {
      ++pos;
      if (!read_string(name)) return false;
      skip_ws();
      if (peek() != ':') return false;
      ++pos;
      return true;
    }
    u64 start = pos;
    while (pos < size && is_name_char(u8(t[pos]))) ++pos;
    u64 end = pos;
    if (end == start) return false;
    skip_ws();
    if (peek() != ':') return false;
    ++pos;
    // The byte after the name (':' or white space) has been read: terminate there.
    t[end] = 0;
    name = text_ref(t + start, end - start);
    return true;
  }

  static bool digit(u8 c) { return c >= '0' && c <= '9'; }

  bool read_number(jsonnode_t& n) {
    if (peek() == '-') {
      n.negative = true;
      ++pos;
    }
    if (!digit(peek())) return false;
    u64 mag = 0;
    bool overflow = false;
    if (peek() == '0') {
      ++pos;
    } else {
      while (digit(peek())) {
        u64 d = u64(t[pos] - '0');
        if (mag > (UINT64_MAX - d) / 10) {
          overflow = true;
          mag = UINT64_MAX;
        } else if (!overflow) {
          mag = mag * 10 + d;
        }
        ++pos;
      }
    }
    n.magnitude = n.negative || overflow ? 0 : mag;
    if (n.negative)
      n.integer = mag >= (u64(1) << 63) ? INT64_MIN : -s64(mag);
    else
      n.integer = mag > u64(INT64_MAX) ? INT64_MAX : s64(mag);
    if (peek() == '.') {
      ++pos;
      if (!digit(peek())) return false;
      u64 zeros = 0;
      while (peek() == '0') {
        ++zeros;
        ++pos;
      }
      u64 fraction = 0;
      u32 kept = 0;
      while (digit(peek())) {
        if (kept < FRACTION_MAX_DIGITS) {
          fraction = fraction * 10 + u64(t[pos] - '0');
          ++kept;
        }
        ++pos;
      }
      if (fraction != 0) {
        // Fold the leading zeros into integer and exponent; where the integer part
        // cannot take them, the fraction is below a double's precision anyway.
        s64 scaled = n.integer;
        bool fits = true;
        for (u64 i = 0; i < zeros && scaled != 0; ++i) {
          if (scaled > INT64_MAX / 10 || scaled < INT64_MIN / 10) {
            fits = false;
            break;
          }
          scaled *= 10;
        }
        if (fits) {
          n.integer = scaled;
          n.fraction = s64(fraction);
          n.exponent = clamp_exponent(-s64(zeros > u64(EXPONENT_LIMIT) ? EXPONENT_LIMIT : zeros));
        }
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos;
      bool neg = false;
      if (peek() == '+' || peek() == '-') {
        neg = peek() == '-';
        ++pos;
      }
      if (!digit(peek())) return false;
      s64 e = 0;
      while (digit(peek())) {
        if (e < EXPONENT_LIMIT) e = e * 10 + (t[pos] - '0');
        ++pos;
      }
      n.exponent = clamp_exponent(n.exponent + (neg ? -e : e));
    }
    return true;
  }

  bool read_literal(const char* word, u64 length) {
    if (pos + length > size || std::memcmp(t + pos, word, length) != 0) return false;
    pos += length;
    skip_ws();
    u8 c = peek();
    return c == ',' || c == ']' || c == '}';
  }

  s64 parse_array(u32 depth) {
    s64 self = add_node(JSONTYPE_Array);
    if (self < 0) return -1;
    skip_ws();
    if (peek() == ']') {
      ++pos;
      return self;
    }
    s64 prev = -1;
    u64 count = 0;
    for (;;) {
      if (at_end()) return -1;
      s64 child = parse_value(depth + 1);
      if (child < 0) return -1;
      if (prev < 0)
        node(self)->first_child = s32(child);
      else
        node(prev)->next = s32(child);
      prev = child;
      ++count;
      skip_ws();
      if (at_end()) return -1;
      char c = t[pos++];
      if (c == ',') continue;
      if (c != ']') return -1;
      node(self)->count = count;
      return self;
    }
  }

  s64 parse_object(u32 depth) {
    s64 self = add_node(JSONTYPE_Object);
    if (self < 0) return -1;
    skip_ws();
    if (peek() == '}') {
      ++pos;
      return self;
    }
    s64 prev = -1;
    for (;;) {
      if (at_end()) return -1;
      string_t name = ZU_STR("");
      if (!read_name(name)) return -1;
      s64 child = parse_value(depth + 1);
      if (child < 0) return -1;
      node(child)->name = name;
      if (prev < 0)
        node(self)->first_child = s32(child);
      else
        node(prev)->next = s32(child);
      prev = child;
      skip_ws();
      if (at_end()) return -1;
      char c = t[pos++];
      if (c == ',') continue;
      if (c != '}') return -1;
      return self;
    }
  }

  s64 parse_value(u32 depth) {
    if (depth >= JSON_MAX_DEPTH) return -1;
    skip_ws();
    if (at_end()) return -1;
    char c = t[pos];
    switch (c) {
      case '"': {
        ++pos;
        s64 self = add_node(JSONTYPE_String);
        if (self < 0) return -1;
        string_t value = ZU_STR("");
        if (!read_string(value)) return -1;
        node(self)->value = value;
        return self;
      }
      case '[': ++pos; return parse_array(depth);
      case '{': ++pos; return parse_object(depth);
      case 't': return read_literal("true", 4) ? add_node(JSONTYPE_True) : -1;
      case 'f': return read_literal("false", 5) ? add_node(JSONTYPE_False) : -1;
      case 'n': return read_literal("null", 4) ? add_node(JSONTYPE_Null) : -1;
      default: break;
    }
    if (c != '-' && !digit(u8(c))) return -1;
    jsonnode_t n{};
    if (!read_number(n)) return -1;
    s64 self = add_node(JSONTYPE_Number);
    if (self < 0) return -1;
    jsonnode_t* p = node(self);
    p->integer = n.integer;
    p->fraction = n.fraction;
    p->exponent = n.exponent;
    p->negative = n.negative;
    p->magnitude = n.magnitude;
    return self;
  }
};

const jsonnode_t* node_at(const jsondoc_t* doc, s32 index) {
  if (!doc || index < 0 || u64(index) >= array_size(doc->nodes)) return nullptr;
  return array_data(doc->nodes) + index;
}

u64 fraction_scale(s64 fraction) {
  u64 scale = 1;
  for (u64 f = u64(fraction); f != 0; f /= 10) scale *= 10;
  return scale;
}

}  // namespace

void jsondoc_init(jsondoc_t& doc) {
  doc.root = 0;
  doc.position = 0;
  doc.text_ptr = nullptr;
  buffer_init(doc.text);
  buffer_set_tag(doc.text, tag_make("jsn"));
  array_init(doc.nodes);
  array_set_tag(doc.nodes, tag_make("jsn"));
}

void jsondoc_free(jsondoc_t& doc) {
  buffer_free(doc.text);
  array_free(doc.nodes);
  doc.root = 0;
  doc.position = 0;
  doc.text_ptr = nullptr;
}

void jsondoc_clear(jsondoc_t& doc) {
  buffer_clear(doc.text);
  array_clear(doc.nodes);
  doc.root = 0;
  doc.position = 0;
  doc.text_ptr = nullptr;
}

bool jsondoc_parse(jsondoc_t& doc, const string_t& text) {
  jsondoc_clear(doc);
  if (string_is_empty(text)) return false;
  u64 n = buffer_num_bytes(text.buffer);
  buffer_set_bytes(doc.text, buffer_bytes(text.buffer), n);
  void* mem = nullptr;
  if (buffer_num_bytes(doc.text) != n || !buffer_lock(doc.text, n, mem)) {
    buffer_clear(doc.text);
    return false;
  }
  char* t = static_cast<char*>(mem);
  // The text ends at its first NUL; the copy is terminated there whatever it held.
  u64 size = strnlen(t, n - 1);
  t[size] = 0;
  doc.text_ptr = t;
  parser_t p{doc, t, size, 0};
  p.skip_ws();
  u8 c = p.peek();
  bool ok = (c == '{' || c == '[') && p.parse_value(0) == 0;
  if (!ok) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "JSON parse failed at character %llu:\n%.80s",
               (unsigned long long)p.pos, t + (p.pos < size ? p.pos : size));
    array_clear(doc.nodes);
  }
  doc.position = 0;
  doc.text_ptr = nullptr;
  return ok;
}

const jsonnode_t* jsondoc_root(const jsondoc_t& doc) { return jsondoc_node(doc, doc.root); }

const jsonnode_t* jsondoc_node(const jsondoc_t& doc, u64 index) {
  if (index >= array_size(doc.nodes)) return nullptr;
  return array_data(doc.nodes) + index;
}

u32 jsonnode_type(const jsonnode_t* node) { return node ? node->type : u32(JSONTYPE_Unknown); }

const string_t& jsonnode_name(const jsonnode_t* node) { return node ? node->name : string_empty(); }

const string_t& jsonnode_string(const jsonnode_t* node) {
  return node && node->type == JSONTYPE_String ? node->value : string_empty();
}

s64 jsonnode_integer(const jsonnode_t* node) {
  if (!node || node->type != JSONTYPE_Number) return 0;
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

f32 jsonnode_float(const jsonnode_t* node) {
  if (!node || node->type != JSONTYPE_Number) return 0;
  f64 whole = node->integer < 0 ? -f64(node->integer) : f64(node->integer);
  f64 v = whole + (node->fraction ? f64(node->fraction) / f64(fraction_scale(node->fraction)) : 0.0);
  // Past +-400 every non-zero value has become infinite or zero.
  s64 e = node->exponent;
  for (s64 i = 0; i < e && i < 400; ++i) v *= 10;
  for (s64 i = 0; i > e && i > -400; --i) v /= 10;
  return f32(node->negative ? -v : v);
}

bool jsonnode_is_whole(const jsonnode_t* node) {
  if (!node || node->type != JSONTYPE_Number || node->fraction != 0) return false;
  if (node->exponent >= 0 || node->integer == 0) return true;
  s64 v = node->integer;
  for (s64 e = node->exponent; e < 0; ++e) {
    if (v % 10 != 0) return false;
    v /= 10;
  }
  return true;
}

bool jsonnode_unsigned(const jsonnode_t* node, u64& value) {
  value = 0;
  if (!jsonnode_is_whole(node)) return false;
  if (node->negative) return node->integer == 0;
  // Digits beyond the unsigned range leave no magnitude.
  if (node->magnitude == 0 && node->integer != 0) return false;
  u64 v = node->magnitude;
  s64 e = node->exponent;
  for (; e > 0 && v != 0; --e) {
    if (v > UINT64_MAX / 10) return false;
    v *= 10;
  }
  for (; e < 0 && v != 0; ++e) v /= 10;
  value = v;
  return true;
}

bool jsonnode_is_true(const jsonnode_t* node) { return node && node->type == JSONTYPE_True; }

void jsonnode_base64(const jsonnode_t* node, buffer_t& out) {
  buffer_clear(out);
  const string_t& s = jsonnode_string(node);
  if (string_not_empty(s)) base64_decode(out, s);
}

const jsonnode_t* jsonnode_next(const jsonnode_t* node, const jsonnode_t* prev) {
  if (!node) return nullptr;
  if (!prev) return node_at(node->document, node->first_child);
  return node_at(node->document, prev->next);
}

const jsonnode_t* jsonnode_find(const jsonnode_t* node, const string_t& name) {
  for (const jsonnode_t* c = jsonnode_next(node, nullptr); c; c = jsonnode_next(node, c))
    if (string_eq(c->name, name)) return c;
  return nullptr;
}

u64 jsonnode_array_size(const jsonnode_t* node) {
  return node && node->type == JSONTYPE_Array ? node->count : 0;
}

const jsonnode_t* jsonnode_array_get(const jsonnode_t* node, u64 index) {
  if (!node || node->type != JSONTYPE_Array || index >= node->count) return nullptr;
  const jsonnode_t* c = jsonnode_next(node, nullptr);
  for (u64 i = 0; c && i < index; ++i) c = jsonnode_next(node, c);
  return c;
}

}  // namespace zu
