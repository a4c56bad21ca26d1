// The JSON reader: one private copy of the text, parsed in place (strings are
// unescaped and terminated where they stand) into nodes kept in blocks that never
// move. The copy and the blocks stay with the document for its next parse.
#include <bit>
#include <cstring>
#include <fast_float/fast_float.h>
#include <limits>
#include <utility>

#include "zu/core/core_base64.h"
#include "zu/core/core_context.h"
#include "zu/core/core_json.h"
#include "core_jsonprivate.h"

namespace zu {
namespace {

// Fraction digits beyond what a double can tell apart are dropped from the fields
// (the literal itself keeps them for the exact conversions).
constexpr u32 FRACTION_MAX_DIGITS = 18;
// Zero bytes after the copy's terminating NUL, so the string scan may read 16 bytes at once.
constexpr u64 TEXT_PADDING = 16;

// The value of the first n (1 to 8) digits of `chunk`: they are moved to the top,
// below them come zeros, and eight digits are combined in three multiplications.
// The bytes after the digits are shifted out, with any borrow they took.
inline u64 digits_value8(u64 chunk, u32 n) {
  u64 v = (chunk - 0x3030303030303030ull) << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
}

inline u64 load8(const char* p) {
  u64 v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Where the run of digits at p ends: eight at a time while eight digits stand, a
// test the branch predictor learns, so the position does not wait on the bytes.
inline const char* digits_end(const char* p) {
  while (fast_float::is_made_of_eight_digits_fast(load8(p))) p += 8;
  while (json_is_digit(*p)) ++p;
  return p;
}

// The value of the n (1 to 19) digits at p, eight at a time: the run is found
// first, so the bytes' values are worked out while the scan goes on. The text's
// padding makes reading eight bytes past the last digit safe.
inline u64 digits_value(const char* p, u32 n) {
  if (n <= 8) return digits_value8(load8(p), n);
  u64 v = digits_value8(load8(p), 8);
  if (n <= 16) return v * json_powers_of_ten[n - 8] + digits_value8(load8(p + 8), n - 8);
  v = v * 100000000 + digits_value8(load8(p + 8), 8);
  return v * json_powers_of_ten[n - 16] + digits_value8(load8(p + 16), n - 16);
}

s64 clamp_exponent(s64 e) {
  if (e > JSON_EXPONENT_LIMIT) return JSON_EXPONENT_LIMIT;
  if (e < -JSON_EXPONENT_LIMIT) return -JSON_EXPONENT_LIMIT;
  return e;
}

bool json_is_name_char(u8 c) {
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

// A thread keeps the larger node blocks and text copy of the documents it frees for
// its next document: memory the C library would hand back to the system, whose
// pages would then fault in again, zeroed, on the next large parse. Blocks below
// POOL_FIRST come back from the heap cheaply; above POOL_LAST (and copies above
// POOL_TEXT_MAX) they are released, which bounds what a thread keeps to 96 MiB.
constexpr u32 POOL_FIRST = 2;
constexpr u32 POOL_LAST = 9;
constexpr u64 POOL_TEXT_MIN = u64(256) << 10;
constexpr u64 POOL_TEXT_MAX = u64(64) << 20;
// The core's reserved thread slot holds the pool.
constexpr u32 POOL_SLOT = TLSSLOT_Reserved0;

struct jsonpool_t {
  jsonnode_t* blocks[JSON_MAX_BLOCKS];
  buffer_t text;
};

void* pool_alloc() {
  void* mem = memory_alloc(sizeof(jsonpool_t), alignof(jsonpool_t), tag_make("jsn"), MEMORYFLAG_ZeroClear);
  if (mem) buffer_init(static_cast<jsonpool_t*>(mem)->text);
  return mem;
}

void pool_free(void* obj) {
  jsonpool_t* pool = static_cast<jsonpool_t*>(obj);
  for (jsonnode_t* b : pool->blocks) memory_free(b);
  buffer_free(pool->text);
  memory_free(pool);
}

// The calling thread's pool; null on a thread without a context of its own (one is
// not made for this).
jsonpool_t* thread_pool() {
  if (!context_thread_has_tls()) return nullptr;
  return static_cast<jsonpool_t*>(get_usertls(POOL_SLOT, pool_alloc, pool_free));
}

bool pooled_block(u32 k) { return k >= POOL_FIRST && k <= POOL_LAST; }

bool pooled_text(u64 bytes) { return bytes >= POOL_TEXT_MIN && bytes <= POOL_TEXT_MAX; }

// A constant reference to text of the document (the record ZU_STR makes for a literal).
string_t text_ref(const jsondoc_t* doc, u32 offset, u32 length) {
  if (length == 0) return ZU_STR("");
  return string_t{buffer_t{json_doc_text(doc) + offset, nullptr, u64(length) + 1, BUFFERFLAG_AutoResize,
                           BUFFERSTORAGE_ConstReference, 0, tag_make("str")}};
}

struct parser_t {
  jsondoc_t& doc;
  char* t;  // NUL-terminated, TEXT_PADDING readable bytes after the NUL
  u64 pos;
  jsonnode_t* free_slot;  // the current block's unused nodes
  jsonnode_t* block_end;
  u32 blocks_used;

  // The next block, allocated when an earlier parse did not leave one. No block is
  // cleared: every node is written whole when it is made.
  bool next_block() {
    u32 k = blocks_used;
    u64 start = json_block_start(k);
    if (k >= JSON_MAX_BLOCKS || start >= u64(INT32_MAX)) return false;
    u64 n = JSON_BLOCK_NODES << k;
    if (k >= doc.num_blocks) {
      jsonpool_t* pool = pooled_block(k) ? thread_pool() : nullptr;
      void* mem = pool ? pool->blocks[k] : nullptr;
      if (mem)
        pool->blocks[k] = nullptr;
      else
        mem = memory_alloc(n * sizeof(jsonnode_t), alignof(jsonnode_t), tag_make("jsn"), 0);
      if (!mem) return false;
      doc.blocks[k] = static_cast<jsonnode_t*>(mem);
      doc.num_blocks = k + 1;
    }
    // Indices are signed 32-bit.
    if (start + n > u64(INT32_MAX)) n = u64(INT32_MAX) - start;
    free_slot = doc.blocks[k];
    block_end = free_slot + n;
    blocks_used = k + 1;
    return true;
  }

  // The next node, for the caller to write whole.
  jsonnode_t* new_slot(s64& index) {
    if (free_slot == block_end && !next_block()) return nullptr;
    index = s64(doc.num_nodes++);
    return free_slot++;
  }

  jsonnode_t* add_node(u32 type, s64& index) {
    jsonnode_t* n = new_slot(index);
    if (n) *n = jsonnode_t{&doc, type, -1, {{-1, 0}}, 0, 0, 0, 0, 0, 0, 0, 0};
    return n;
  }

  // Spaces, tabs and line ends, after one byte-order mark standing right here.
  void skip_ws() {
    const u8 c = u8(t[pos]);
    if (c > ' ' && c != 0xEF) return;  // most often nothing to skip
    if (c == 0xEF && u8(t[pos + 1]) == 0xBB && u8(t[pos + 2]) == 0xBF) pos += 3;
    for (;;) {
      char c = t[pos];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos;
    }
  }

  // The offset of the next '"', '\\' or the terminating NUL from p.
  u64 scan_string(u64 p) const {
    if constexpr (JSON_HAS_SCAN16) {
      for (;; p += 16)
        if (u32 mask = json_stops16<false>(t + p)) return p + u64(std::countr_zero(mask));
    }
    while (t[p] != '"' && t[p] != '\\' && t[p] != 0) ++p;
    return p;
  }

  bool read_hex4(u32& cp) {
    cp = 0;
    for (u32 i = 0; i < 4; ++i) {
      // The NUL at the end is no hex digit, so this never reads past it.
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
      if (t[pos] == '\\' && t[pos + 1] == 'u') {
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

  // After the opening quote: unescapes in place and terminates; the text is then
  // `length` bytes at `offset`.
  bool read_string(u32& offset, u32& length) {
    u64 start = pos;
    pos = scan_string(pos);
    char* out = t + pos;
    while (t[pos] != '"') {
      if (t[pos] == 0) return false;
      if (t[pos] == '\\') {
        if (!unescape(out)) return false;
        continue;
      }
      u64 run = scan_string(pos);
      std::memmove(out, t + pos, run - pos);
      out += run - pos;
      pos = run;
    }
    ++pos;  // the closing quote
    *out = 0;
    offset = u32(start);
    length = u32(out - (t + start));
    return true;
  }

  bool read_name(jsonnode_t& member) {
    skip_ws();
    if (t[pos] == '"') {
      ++pos;
      if (!read_string(member.name_offset, member.name_length)) return false;
      skip_ws();
      if (t[pos] != ':') return false;
      ++pos;
      return true;
    }
    u64 start = pos;
    while (json_is_name_char(u8(t[pos]))) ++pos;
    u64 end = pos;
    if (end == start) return false;
    skip_ws();
    if (t[pos] != ':') return false;
    ++pos;
    // The byte after the name (':' or white space) has been read: terminate there.
    t[end] = 0;
    member.name_offset = u32(start);
    member.name_length = u32(end - start);
    return true;
  }

  // The common literal, -?[1-9][0-9]*(.[0-9]+)? with at most 18 digits in all, into
  // `n` in one write: every digit fits the fields and the digits as one whole number
  // stay below 2^63, so its double needs no checks beyond the conversion's. Returns
  // where the literal ends, or null, with nothing written, for any other literal
  // (read_number takes those). The position is the caller's to move.
  [[gnu::always_inline]] const char* read_short_number(const char* const start, jsonnode_t& n) const {
    const char* p = start;
    // A branch, not a select: the position must not wait on the byte (the sign is
    // predictable, as is every other step of the scan).
    bool negative = false;
    if (*p == '-') {
      negative = true;
      ++p;
    }
    if (u8(*p - '1') > 8) return nullptr;
    const char* end = digits_end(p);
    const u64 run = u64(end - p);
    u64 places = 0;  // fraction digits
    const char* const first = end + 1;
    if (*end == '.') {
      end = digits_end(first);
      places = u64(end - first);
      if (places == 0) return nullptr;
    }
    if (run + places > 18 || (*end | 0x20) == 'e') return nullptr;
    const u64 mag = digits_value(p, u32(run));
    u64 w = mag;
    s64 integer = s64(mag);
    u64 fraction = 0;
    s32 exponent = 0;
    u32 flags = JSONNODEFLAG_Digits | (negative ? u32(JSONNODEFLAG_Negative) : 0u);
    if (places == 0) {
      flags |= JSONNODEFLAG_Plain;
    } else {
      // The fraction's leading zeros go to the integer and the exponent, as in read_number.
      fraction = digits_value(first, u32(places));
      w = mag * json_powers_of_ten[places] + fraction;
      if (fraction != 0) {
        const char* digit = first;
        while (*digit == '0') ++digit;
        const u64 zeros = u64(digit - first);
        integer = s64(mag * json_powers_of_ten[zeros]);
        exponent = -s32(zeros);
        flags |= u32(places - zeros) << JSONNODEFLAG_FractionShift;
      }
    }
    const u64 length = u64(end - start);
    const s64 q = -s64(places);
    f64 value = 0;
    if (!json_decimal_quick(w, q, negative, value)) {
      // q within -27 to 0: the product always decides. Saying what w and q are
      // spares the conversion its checks for zero, infinity and imprecise products.
      if (w == 0 || places > 18) __builtin_unreachable();
      const fast_float::adjusted_mantissa m = fast_float::compute_float<fast_float::binary_format<f64>>(q, w);
      fast_float::to_float(negative, m, value);
    }
    // Field by field: a node built aside and copied whole is stored in small pieces
    // and loaded in large ones, which waits on every piece.
    n.document = &doc;
    n.type = JSONTYPE_Number;
    n.next = -1;
    n.number = value;
    n.name_offset = 0;
    n.name_length = 0;
    n.value_offset = u32(start - t);
    n.value_length = u32(length);
    n.integer = negative ? -integer : integer;
    n.fraction = s64(fraction);
    n.exponent = exponent;
    n.flags = flags | JSONNODEFLAG_Value;
    return end;
  }

  // The literal at pos into `n`, written whole with its fields and its double;
  // false for a malformed literal. The scan runs on a local pointer: the node's
  // stores could otherwise alias the parser's position.
  bool read_number(jsonnode_t& n) {
    const char* const start = t + pos;
    const char* p = start;
    bool negative = false;
    if (*p == '-') {
      negative = true;
      ++p;
    }
    if (!json_is_digit(*p)) return false;
    u64 mag = 0;
    u32 run = 0;  // digits of the integer part in `mag`
    bool exact = true;
    if (*p == '0') {
      ++p;
    } else {
      // Nineteen digits always fit in 64 bits; later ones are checked.
      const char* end = digits_end(p);
      run = end - p > 19 ? 19 : u32(end - p);
      mag = digits_value(p, run);
      for (p += run; p < end; ++p) {
        const u64 d = u64(*p - '0');
        if (!exact || mag > (UINT64_MAX - d) / 10) {
          exact = false;
          mag = UINT64_MAX;
        } else {
          mag = mag * 10 + d;
        }
      }
    }
    s64 integer = 0;
    if (negative) {
      exact = exact && mag <= (u64(1) << 63);
      integer = mag >= (u64(1) << 63) ? INT64_MIN : -s64(mag);
    } else {
      exact = exact && mag <= u64(INT64_MAX);
      integer = mag > u64(INT64_MAX) ? INT64_MAX : s64(mag);
    }
    // Whether the fields hold every digit: the integer part unsaturated so far.
    bool all_digits = exact;
    u64 fraction = 0;
    u32 fraction_digits = 0;
    u64 zeros = 0;
    s64 exponent = 0;
    if (*p == '.') {
      exact = false;
      ++p;
      if (!json_is_digit(*p)) return false;
      const char* const zeros_begin = p;
      while (*p == '0') ++p;
      zeros = u64(p - zeros_begin);
      const char* const first = p;
      p = digits_end(p);
      // Digits past the kept ones are dropped: then the fields are not exact.
      u32 kept = u32(p - first);
      if (kept > FRACTION_MAX_DIGITS) {
        kept = FRACTION_MAX_DIGITS;
        all_digits = false;
      }
      if (kept > 0) fraction = digits_value(first, kept);
      if (fraction != 0) {
        // Fold the leading zeros into integer and exponent; where the integer part
        // cannot take them, the fraction is below a double's precision anyway.
        s64 scaled = integer;
        bool fits = true;
        for (u64 i = 0; i < zeros && scaled != 0; ++i) {
          if (scaled > INT64_MAX / 10 || scaled < INT64_MIN / 10) {
            fits = false;
            break;
          }
          scaled *= 10;
        }
        if (fits) {
          integer = scaled;
          exponent = -s64(zeros > u64(JSON_EXPONENT_LIMIT) ? JSON_EXPONENT_LIMIT : zeros);
          fraction_digits = kept;
        } else {
          fraction = 0;
          all_digits = false;
        }
      }
    }
    if (*p == 'e' || *p == 'E') {
      exact = false;
      ++p;
      bool neg = false;
      if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
      }
      if (!json_is_digit(*p)) return false;
      s64 e = 0;
      for (; json_is_digit(*p); ++p) {
        // Stops growing past the limit, so no run of digits can overflow it.
        if (e < JSON_EXPONENT_LIMIT) e = e * 10 + (*p - '0');
      }
      exponent += neg ? -e : e;
    }
    const u64 length = u64(p - start);
    pos += length;
    if (length >= u64(UINT32_MAX)) return false;
    const s32 clamped = s32(clamp_exponent(exponent));
    u32 flags = (negative ? u32(JSONNODEFLAG_Negative) : 0u) | (exact ? u32(JSONNODEFLAG_Plain) : 0u) |
                (all_digits ? u32(JSONNODEFLAG_Digits) | fraction_digits << JSONNODEFLAG_FractionShift : 0u);
    n = jsonnode_t{&doc, JSONTYPE_Number, -1, {{-1, 0}}, 0, 0, u32(start - t), u32(length), integer, s64(fraction),
                   clamped, flags};
    // The digits as one whole number w and its power of ten q: straight from the
    // parts where they cannot overflow 64 bits, else from the fields with checks.
    u64 w = mag;
    s64 q = clamped;
    bool decimal = all_digits;
    if (all_digits && fraction != 0) {
      if (mag == 0) {
        w = fraction;
        q = s64(clamped) - s64(fraction_digits);
      } else if (u64(run) + zeros + fraction_digits <= 19) {
        w = mag * json_powers_of_ten[zeros + fraction_digits] + fraction;
        q = s64(clamped) - s64(fraction_digits);
      } else {
        decimal = json_fields_decimal(n, w, q);
      }
    }
    // The double, rounded correctly, kept so that reading it is a load: in one
    // operation where w and 10^q are exact doubles, else by the Eisel-Lemire
    // product of w and a 128-bit power of five, unless that cannot tell; then the
    // read converts the text.
    if (decimal) {
      if (json_decimal_quick(w, q, negative, n.number)) {
        n.flags |= JSONNODEFLAG_Value;
      } else {
        const fast_float::adjusted_mantissa m = fast_float::compute_float<fast_float::binary_format<f64>>(q, w);
        if (m.power2 >= 0) {
          fast_float::to_float(negative, m, n.number);
          n.flags |= JSONNODEFLAG_Value;
        }
      }
    }
    return true;
  }

  bool read_literal(const char* word, u64 length) {
    // The padding after the NUL keeps the comparison inside the copy.
    if (std::memcmp(t + pos, word, length) != 0) return false;
    pos += length;
    skip_ws();
    char c = t[pos];
    return c == ',' || c == ']' || c == '}';
  }

  // Links `child` after `prev` (or as the parent's first child).
  static void link(jsonnode_t* parent, jsonnode_t*& prev, jsonnode_t* child, s64 index) {
    if (prev)
      prev->next = s32(index);
    else
      parent->children.first = s32(index);
    prev = child;
  }

  // After a member or element: 0 for a ',' (another follows), 1 for the closing
  // bracket, -1 for anything else.
  s32 after_member(char close) {
    skip_ws();
    char c = t[pos];
    if (c != ',' && c != close) return -1;
    ++pos;
    return c == close ? 1 : 0;
  }

  jsonnode_t* parse_array(u32 depth, s64& index) {
    jsonnode_t* self = add_node(JSONTYPE_Array, index);
    if (!self) return nullptr;
    skip_ws();
    if (t[pos] == ']') {
      ++pos;
      return self;
    }
    jsonnode_t* prev = nullptr;
    u32 count = 0;
    for (;;) {
      s64 child_index = 0;
      jsonnode_t* child = parse_child(depth + 1, child_index);
      if (!child) return nullptr;
      link(self, prev, child, child_index);
      ++count;
      s32 step = after_member(']');
      if (step < 0) return nullptr;
      if (step == 0) continue;
      self->children.count = count;
      return self;
    }
  }

  jsonnode_t* parse_object(u32 depth, s64& index) {
    jsonnode_t* self = add_node(JSONTYPE_Object, index);
    if (!self) return nullptr;
    skip_ws();
    if (t[pos] == '}') {
      ++pos;
      return self;
    }
    jsonnode_t* prev = nullptr;
    for (;;) {
      jsonnode_t name{};
      if (!read_name(name)) return nullptr;
      s64 child_index = 0;
      jsonnode_t* child = parse_child(depth + 1, child_index);
      if (!child) return nullptr;
      child->name_offset = name.name_offset;
      child->name_length = name.name_length;
      link(self, prev, child, child_index);
      s32 step = after_member('}');
      if (step < 0) return nullptr;
      if (step > 0) return self;
    }
  }

  jsonnode_t* parse_value(u32 depth, s64& index) {
    if (depth >= JSON_MAX_DEPTH) return nullptr;
    skip_ws();
    char c = t[pos];
    jsonnode_t* n = nullptr;
    switch (c) {
      case '"':
        ++pos;
        n = add_node(JSONTYPE_String, index);
        return n && read_string(n->value_offset, n->value_length) ? n : nullptr;
      case '[': ++pos; return parse_array(depth, index);
      case '{': ++pos; return parse_object(depth, index);
      case 't': return read_literal("true", 4) ? add_node(JSONTYPE_True, index) : nullptr;
      case 'f': return read_literal("false", 5) ? add_node(JSONTYPE_False, index) : nullptr;
      case 'n': return read_literal("null", 4) ? add_node(JSONTYPE_Null, index) : nullptr;
      default: break;
    }
    if (c != '-' && !json_is_digit(c)) return nullptr;
    return number_node(index, t + pos);
  }

  // The number at p, the position: the caller has it at hand, and reading it here
  // again would wait on its store.
  jsonnode_t* number_node(s64& index, const char* const p) {
    jsonnode_t* n = new_slot(index);
    if (!n) return nullptr;
    if (const char* end = read_short_number(p, *n)) {
      pos = u64(end - t);
      return n;
    }
    return read_number(*n) ? n : nullptr;
  }

  // A member's or element's value; numbers, which fill the long arrays, are read
  // here without the call.
  jsonnode_t* parse_child(u32 depth, s64& index) {
    skip_ws();
    const char c = t[pos];
    if ((c == '-' || json_is_digit(c)) && depth < JSON_MAX_DEPTH) return number_node(index, t + pos);
    return parse_value(depth, index);
  }
};

}  // namespace

void jsondoc_init(jsondoc_t& doc) {
  doc.root = 0;
  doc.position = 0;
  doc.text_ptr = nullptr;
  buffer_init(doc.text);
  buffer_set_tag(doc.text, tag_make("jsn"));
  doc.num_nodes = 0;
  doc.num_blocks = 0;
  for (jsonnode_t*& b : doc.blocks) b = nullptr;
}

void jsondoc_free(jsondoc_t& doc) {
  bool to_pool = doc.num_blocks > POOL_FIRST || pooled_text(doc.text.max_bytes);
  jsonpool_t* pool = to_pool ? thread_pool() : nullptr;
  if (pool && pooled_text(doc.text.max_bytes) && pool->text.max_bytes < doc.text.max_bytes)
    std::swap(pool->text, doc.text);
  buffer_free(doc.text);
  for (u32 k = 0; k < doc.num_blocks; ++k) {
    if (pool && pooled_block(k) && !pool->blocks[k])
      pool->blocks[k] = doc.blocks[k];
    else
      memory_free(doc.blocks[k]);
  }
  jsondoc_init(doc);
}

void jsondoc_clear(jsondoc_t& doc) {
  if (buffer_num_bytes(doc.text) > 0) buffer_set_num_bytes(doc.text, 0);
  doc.num_nodes = 0;
  doc.root = 0;
  doc.position = 0;
  doc.text_ptr = nullptr;
}

bool jsondoc_parse(jsondoc_t& doc, const string_t& text) {
  jsondoc_clear(doc);
  if (string_is_empty(text)) return false;
  // A string holds no NUL before its end; one that did would stop the parse as the
  // terminating NUL does, so only a failed parse looks for it.
  u64 size = string_length(text);
  void* mem = nullptr;
  u64 need = size + 1 + TEXT_PADDING;
  // A copy too small for this text is dropped rather than carried into the new one;
  // the thread's kept copy serves when it is large enough.
  if (doc.text.max_bytes < need) {
    buffer_free(doc.text);
    jsonpool_t* pool = pooled_text(need) ? thread_pool() : nullptr;
    if (pool && pool->text.max_bytes >= need) std::swap(pool->text, doc.text);
  }
  buffer_set_tag(doc.text, tag_make("jsn"));
  // Offsets into the text are 32-bit.
  if (size >= u64(UINT32_MAX) - TEXT_PADDING || !buffer_lock(doc.text, need, mem)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "JSON parse failed at character %llu:\n%.80s", 0ull,
               string_cstr(text));
    return false;
  }
  char* t = static_cast<char*>(mem);
  std::memcpy(t, string_cstr(text), size);
  std::memset(t + size, 0, 1 + TEXT_PADDING);
  buffer_set_num_bytes(doc.text, size + 1);
  doc.text_ptr = t;
  parser_t p{doc, t, 0, nullptr, nullptr, 0};
  p.skip_ws();
  char c = t[p.pos];
  s64 root = -1;
  bool ok = (c == '{' || c == '[') && p.parse_value(0, root) && root == 0;
  if (!ok) {
    const u64 end = strnlen(t, size);
    u64 at = p.pos < end ? p.pos : end;
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "JSON parse failed at character %llu:\n%.80s",
               (unsigned long long)at, t + at);
    doc.num_nodes = 0;
  }
  doc.position = 0;
  doc.text_ptr = nullptr;
  return ok;
}

const jsonnode_t* jsondoc_root(const jsondoc_t& doc) { return jsondoc_node(doc, doc.root); }

u64 jsondoc_num_nodes(const jsondoc_t& doc) { return doc.num_nodes; }

string_t jsonnode_name(const jsonnode_t* node) {
  return node ? text_ref(node->document, node->name_offset, node->name_length) : ZU_STR("");
}

string_t jsonnode_string(const jsonnode_t* node) {
  return node && node->type == JSONTYPE_String ? text_ref(node->document, node->value_offset, node->value_length)
                                               : ZU_STR("");
}

bool jsonnode_is_true(const jsonnode_t* node) { return node && node->type == JSONTYPE_True; }

bool jsonnode_base64(const jsonnode_t* node, buffer_t& out) {
  buffer_clear(out);
  if (jsonnode_type(node) != JSONTYPE_String) return false;
  string_t s = jsonnode_string(node);
  return string_is_empty(s) || base64_decode(out, s);
}

const jsonnode_t* jsonnode_find(const jsonnode_t* node, const string_t& name) {
  u64 length = string_length(name);
  const char* text = string_cstr(name);
  for (const jsonnode_t* c = jsonnode_next(node, nullptr); c; c = jsonnode_next(node, c))
    if (c->name_length == length && std::memcmp(json_doc_text(c->document) + c->name_offset, text, length) == 0)
      return c;
  return nullptr;
}

u64 jsonnode_array_size(const jsonnode_t* node) {
  return node && node->type == JSONTYPE_Array ? node->children.count : 0;
}

const jsonnode_t* jsonnode_array_get(const jsonnode_t* node, u64 index) {
  if (!node || node->type != JSONTYPE_Array || index >= node->children.count) return nullptr;
  const jsonnode_t* c = jsonnode_next(node, nullptr);
  for (u64 i = 0; c && i < index; ++i) c = jsonnode_next(node, c);
  return c;
}

}  // namespace zu
