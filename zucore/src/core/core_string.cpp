/*
 * Keeps text as bytes in a buffer whose byte count includes a closing NUL, so an empty string
 * still holds one byte and the length is the count less one. Text may be constant, shared or the
 * string's own; code that writes first calls string_lock, fills the storage and ends with
 * string_unlock, which puts the NUL and the count in place. Formatting, appending and setting from
 * raw bytes go through that pair. The code-point edits at the end work in place under the same
 * lock, since they never lengthen the text.
 */
#include "zu/core/core_string.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <boost/locale/encoding_utf.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_utf8.h"

// CityHash32 v1.1.1 as exported by Debian's libfarmhash (its header leaves it out).
namespace farmhashcc {
uint32_t Hash32(const char* s, size_t len);
}

namespace zu {
namespace {

constexpr char k_empty_text[1] = {0};

// Formatting always uses the "C" numeric conventions, whatever locale the process set.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

// uselocale changes the calling thread only, so other threads keep their locale; the destructor
// restores the old one on each way out of the formatting loops.
struct c_locale_scope {
  locale_t old;
  c_locale_scope() : old(uselocale(c_locale())) {}
  ~c_locale_scope() { uselocale(old); }
};

u64 capacity_chars(const string_t& s) { return s.buffer.max_bytes > 0 ? s.buffer.max_bytes - 1 : 0; }

}  // namespace

void string_init(string_t& s) {
  buffer_init(s.buffer);
  buffer_set_tag(s.buffer, tag_make("str"));
  buffer_set_flags(s.buffer, BUFFERFLAG_AutoResize);
  buffer_set_const(s.buffer, k_empty_text, 1);
}

void string_init_const(string_t& s, const char* cstr) {
  string_init(s);
  string_set_const(s, cstr);
}

void string_init_const_n(string_t& s, const char* cstr, u64 length) {
  string_init(s);
  string_set_const_n(s, cstr, length);
}

void string_free(string_t& s) {
  zu_ASSERT_TEXT(buffer_is_empty(s.buffer) ||
                     (string_cstr(s)[string_length(s)] == 0 && string_length(s) == strlen(string_cstr(s))),
                 "buffer_is_empty(obj.buffer) || (string_cstr(obj)[string_length(obj)] == 0 && "
                 "string_length(obj) == strlen(string_cstr(obj)))");
  buffer_free(s.buffer);
}

void string_clear(string_t& s) {
  buffer_clear(s.buffer);
  // The storage is reused only when no other string can see it: at a reference count of 2, writing
  // the NUL would empty the other holder's text too.
  bool own = s.buffer.max_bytes > 0 &&
             (s.buffer.storage == BUFFERSTORAGE_StaticData ||
              (s.buffer.storage == BUFFERSTORAGE_DynamicAllocation && memory_refcount(s.buffer.mem) == 1));
  if (own) {
    // Keep the storage for reuse: an empty text in place.
    static_cast<char*>(s.buffer.mem)[0] = 0;
    s.buffer.data = s.buffer.mem;
    s.buffer.num_bytes = 1;
    return;
  }
  buffer_set_const(s.buffer, k_empty_text, 1);
}

void string_set(string_t& dst, const string_t& src) {
  if (string_is_empty(src)) {
    string_clear(dst);
    return;
  }
  buffer_set(dst.buffer, src.buffer);
}

void string_set_shared(string_t& dst, const string_t& src) {
  if (string_is_empty(src)) {
    string_clear(dst);
    return;
  }
  buffer_set_shared(dst.buffer, src.buffer);
}

void string_set_const(string_t& s, const char* cstr) {
  if (!cstr || !*cstr) {
    string_clear(s);
    return;
  }
  buffer_set_const(s.buffer, cstr, strlen(cstr) + 1);
}

void string_set_const_n(string_t& s, const char* cstr, u64 length) {
  if (!cstr || length == 0 || !*cstr) {
    string_clear(s);
    return;
  }
  // The byte after the text is read and stored, so a piece cut from the middle of a longer text
  // does not qualify.
  zu_ASSERT_TEXT(cstr[length] == 0, "cstr[length] == 0");
  buffer_set_const(s.buffer, cstr, length + 1);
}

void string_set_cstr(string_t& s, const char* cstr) {
  if (!cstr || !*cstr) {
    string_clear(s);
    return;
  }
  string_set_n(s, cstr, strlen(cstr));
}

void string_set_n(string_t& s, const void* ptr, u64 n) {
  if (!ptr || n == 0) {
    string_clear(s);
    return;
  }
  // The source may be this string's own text: pin its block across the lock.
  void* pinned = buffer_pin_source(s.buffer, ptr);
  char* out = nullptr;
  if (string_lock(s, n, out)) {
    std::memmove(out, ptr, n);
    string_unlock(s, n);
  }
  memory_free(pinned);
}

void string_set_std(string_t& s, const std::string& text) {
  // The conversion drops malformed UTF-8, and string_set_cstr then stops at the first NUL, so text
  // after an embedded NUL is lost.
  std::string clean = boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
  string_set_cstr(s, clean.c_str());
}

void string_set_wide(string_t& s, const std::u16string& wide) {
  std::string utf8 = boost::locale::conv::utf_to_utf<char>(wide.data(), wide.data() + wide.size());
  string_set_cstr(s, utf8.c_str());
}

void string_set_wcstr(string_t& s, const char16_t* wide) {
  if (!wide) {
    string_clear(s);
    return;
  }
  string_set_wide(s, std::u16string(wide));
}

void string_printf(string_t& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  string_vprintf(s, format, args);
  va_end(args);
}

// Formats into a guessed size and retries when vsnprintf reports a longer result. A 10-character
// format on a string without storage asks for room 210; a result of 500 then raises it to at least
// 500, as 2 * 210 + 2 = 422 falls short. Arguments must not point into this string's own text,
// which is overwritten.
void string_vprintf(string_t& s, const char* format, va_list args) {
  if (!zu_ASSERT(format != nullptr)) return;
  u64 room = capacity_chars(s);
  u64 want = strlen(format) + 200;
  if (room < want) room = want;
  char* out = nullptr;
  if (!string_lock(s, room, out)) return;
  c_locale_scope c;
  for (;;) {
    va_list copy;
    // vsnprintf uses up its argument list, so each pass needs a fresh copy.
    va_copy(copy, args);
    int n = vsnprintf(out, room + 1, format, copy);
    va_end(copy);
    if (n <= 0) {
      string_clear(s);
      return;
    }
    if (u64(n) <= room) {
      string_unlock(s, u64(n));
      return;
    }
    string_clear(s);
    u64 cap = capacity_chars(s);
    room = 2 * room + 2;
    if (room < cap) room = cap;
    if (room < u64(n)) room = u64(n);
    if (!string_lock(s, room, out)) {
      string_clear(s);
      return;
    }
  }
}

void string_set_uuid(string_t& s) {
  try {
    boost::uuids::random_generator gen;
    std::string text = boost::uuids::to_string(gen());
    string_set_cstr(s, text.c_str());
  } catch (const std::exception& e) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to create uuid: %s", e.what());
    string_clear(s);
  }
}

void string_set_flags(string_t& s, u32 flags) { buffer_set_flags(s.buffer, flags | BUFFERFLAG_AutoResize); }

void string_append(string_t& s, const string_t& other) {
  if (string_is_empty(other)) return;
  string_append_n(s, string_cstr(other), string_length(other));
}

void string_append_char(string_t& s, char byte) { string_append_n(s, &byte, 1); }

void string_append_cstr(string_t& s, const char* cstr) {
  if (!cstr || !*cstr) return;
  string_append_n(s, cstr, strlen(cstr));
}

// Appending a string to itself works: with "abc" the old length 3 is read first, the lock asks for
// 6, and the 3 source bytes, kept alive by the pin, land at position 3.
void string_append_n(string_t& s, const void* ptr, u64 n) {
  if (!ptr || n == 0) return;
  void* pinned = buffer_pin_source(s.buffer, ptr);
  u64 len = string_length(s);
  char* out = nullptr;
  if (string_lock(s, len + n, out)) {
    std::memmove(out + len, ptr, n);
    string_unlock(s, len + n);
  }
  memory_free(pinned);
}

void string_appendf(string_t& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  string_vappendf(s, format, args);
  va_end(args);
}

// Works like string_vprintf, but writes after the existing text, so room counts the old length
// too: with 5 characters and room 1009, 1004 new ones fit. An empty or failed result puts the NUL
// back and leaves the text as it was.
void string_vappendf(string_t& s, const char* format, va_list args) {
  if (!zu_ASSERT(format != nullptr)) return;
  u64 len = string_length(s);
  u64 room = capacity_chars(s);
  u64 want = len + strlen(format) + 1000;
  if (room < want) room = want;
  char* out = nullptr;
  if (!string_lock(s, room, out)) return;
  c_locale_scope c;
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(out + len, room - len + 1, format, copy);
    va_end(copy);
    if (n <= 0) {
      out[len] = 0;
      string_unlock(s, len);
      return;
    }
    if (len + u64(n) <= room) {
      string_unlock(s, len + u64(n));
      return;
    }
    out[len] = 0;
    u64 cap = capacity_chars(s);
    room = 2 * room + 2;
    if (room < cap) room = cap;
    if (room < len + u64(n)) room = len + u64(n);
    if (!string_lock(s, room, out)) {
      return;
    }
  }
}

void string_append_hexdump(string_t& s, const void* bytes, u64 n) {
  const u8* p = static_cast<const u8*>(bytes);
  static const char hex[] = "0123456789ABCDEF";
  for (u64 line = 0; line < n; line += 16) {
    // One line takes up to 79 characters: 8 for the offset, 25 for each of two groups, 3 before
    // the text column, up to 16 in it and 2 to close it.
    char text[8 + 1 + 24 + 1 + 24 + 3 + 16 + 2 + 1];
    char* o = text;
    o += snprintf(o, 9, "%08llx", (unsigned long long)line);
    for (u64 group = 0; group < 2; ++group) {
      *o++ = ' ';
      for (u64 i = 0; i < 8; ++i) {
        u64 at = line + group * 8 + i;
        *o++ = ' ';
        // Places past the end become blanks, so the text column of a short last line stays
        // aligned; 20 bytes give a second line with 4 values and 12 blanks.
        if (at < n) {
          *o++ = hex[p[at] >> 4];
          *o++ = hex[p[at] & 15];
        } else {
          *o++ = ' ';
          *o++ = ' ';
        }
      }
    }
    *o++ = ' ';
    *o++ = ' ';
    *o++ = '|';
    for (u64 at = line; at < n && at < line + 16; ++at) *o++ = (p[at] >= 32 && p[at] <= 126) ? char(p[at]) : '.';
    *o++ = '|';
    *o++ = '\n';
    string_append_n(s, text, u64(o - text));
  }
}

// The length leaves out the NUL, for which one byte is added. After writing, string_unlock must be
// called with the final length, which may be shorter.
bool string_lock(string_t& s, u64 length, char*& out) {
  void* p = nullptr;
  if (!buffer_lock(s.buffer, length + 1, p)) {
    out = nullptr;
    return false;
  }
  out = static_cast<char*>(p);
  return true;
}

void string_unlock(string_t& s, u64 length) {
  // The NUL needs a byte beyond the text, hence strictly greater: storage of 8 bytes takes at most
  // 7 characters.
  if (!zu_ASSERT_TEXT(s.buffer.max_bytes > length, "obj.max_bytes >= num_bytes")) return;
  static_cast<char*>(s.buffer.mem)[length] = 0;
  buffer_set_num_bytes(s.buffer, length + 1);
}

// For text written straight into the storage: finds its end again. The search stops one byte
// short, so 8 bytes without a NUL give length 7 and the last byte becomes the NUL.
void string_update_length(string_t& s) {
  if (s.buffer.max_bytes == 0) return;
  const char* text = static_cast<const char*>(s.buffer.mem);
  buffer_set_num_bytes(s.buffer, strnlen(text, s.buffer.max_bytes - 1) + 1);
  static_cast<char*>(s.buffer.mem)[s.buffer.num_bytes - 1] = 0;
}

bool string_reserve(string_t& s, u64 n) { return buffer_reserve(s.buffer, n + 1); }

const char* string_cstr(const string_t& s) {
  return s.buffer.data ? static_cast<const char*>(s.buffer.data) : k_empty_text;
}

u64 string_length(const string_t& s) {
  if (!zu_ASSERT_TEXT(buffer_num_bytes(s.buffer) > 0, "buffer_num_bytes(obj.buffer) > 0")) return 0;
  return s.buffer.num_bytes - 1;
}

// Lengths are worked out here without string_length, so a buffer of zero bytes compares equal to
// an empty string instead of raising its assertion.
bool string_eq(const string_t& a, const string_t& b) {
  const char* x = string_cstr(a);
  const char* y = string_cstr(b);
  if (x == y) return true;
  u64 la = a.buffer.num_bytes ? a.buffer.num_bytes - 1 : 0;
  u64 lb = b.buffer.num_bytes ? b.buffer.num_bytes - 1 : 0;
  return la == lb && std::memcmp(x, y, la) == 0;
}

bool string_ieq(const string_t& a, const string_t& b) {
  const char* x = string_cstr(a);
  const char* y = string_cstr(b);
  if (x == y) return true;
  u64 la = a.buffer.num_bytes ? a.buffer.num_bytes - 1 : 0;
  u64 lb = b.buffer.num_bytes ? b.buffer.num_bytes - 1 : 0;
  if (la != lb) return false;
  for (u64 i = 0; i < la; ++i)
    if (utf8_tolower(u8(x[i])) != utf8_tolower(u8(y[i]))) return false;
  return true;
}

// Compares as unsigned bytes, which for UTF-8 is the order of the code points. A prefix sorts
// first, as its NUL is below any other byte.
int string_cmp(const string_t& a, const string_t& b) {
  const u8* x = reinterpret_cast<const u8*>(string_cstr(a));
  const u8* y = reinterpret_cast<const u8*>(string_cstr(b));
  if (x == y) return 0;
  for (;; ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
    if (*x == 0) return 0;
  }
}

bool string_contains(const string_t& s, const string_t& pattern) {
  return strstr(string_cstr(s), string_cstr(pattern)) != nullptr;
}

bool string_icontains(const string_t& s, const string_t& pattern) {
  if (string_is_empty(pattern)) return true;
  const char* h = string_cstr(s);
  u64 lp = string_length(pattern);
  u64 lh = string_length(s);
  // Written as a sum, because lh - lp would wrap for a pattern longer than the text; lengths 5 and
  // 2 try offsets 0 to 3.
  for (u64 i = 0; i + lp <= lh; ++i)
    if (strncasecmp(h + i, string_cstr(pattern), lp) == 0) return true;
  return false;
}

u32 hash32(const void* bytes, u64 n) {
  // An empty input may come with a null pointer, which is swapped for a valid one.
  return farmhashcc::Hash32(n ? static_cast<const char*>(bytes) : "", size_t(n));
}

u32 string_hash(const string_t& s) { return hash32(string_cstr(s), s.buffer.num_bytes ? s.buffer.num_bytes - 1 : 0); }

std::string string_to_std(const string_t& s) {
  const char* t = string_cstr(s);
  return boost::locale::conv::utf_to_utf<char>(t, t + strlen(t));
}

std::u16string string_to_wide(const string_t& s) {
  const char* t = string_cstr(s);
  return boost::locale::conv::utf_to_utf<char16_t>(t, t + strlen(t));
}

// Code-point editing ------------------------------------------------------------

namespace {
// Makes the text this string's own; null for an empty string or a failed lock.
char* own_text(string_t& s) {
  if (string_is_empty(s)) return nullptr;
  char* out = nullptr;
  return string_lock(s, string_length(s), out) ? out : nullptr;
}
}  // namespace

// Only ASCII replaced by ASCII is written, so no code point changes its size and neither the
// length nor the NUL needs an update; other results of the function are ignored.
void string_map(string_t& s, string_mapfn_t function) {
  char* text = own_text(s);
  if (!text) return;
  utf8iter_t it;
  utf8iter_init(it);
  it.data = text;
  while (utf8iter_next(it)) {
    u32 m = function(it.codepoint);
    if (m != it.codepoint && m < 0x80 && it.codepoint < 0x80) text[it.offset] = char(m);
  }
}

// Kept code points close up toward the start: removing spaces from "a b" moves b from offset 2 to
// 1 and ends with length 2.
void string_remove_if(string_t& s, string_pred_t predicate) {
  char* text = own_text(s);
  if (!text) return;
  utf8iter_t it;
  utf8iter_init(it);
  it.data = text;
  u64 write = 0;
  while (utf8iter_next(it)) {
    if (predicate(it.codepoint)) continue;
    // The iterator reads ahead of the write position, so moving forward is safe.
    std::memmove(text + write, text + it.offset, it.length);
    write += it.length;
  }
  string_unlock(s, write);
}

void string_trim_left(string_t& s, string_pred_t predicate) {
  char* text = own_text(s);
  if (!text) return;
  u64 length = string_length(s);
  utf8iter_t it;
  utf8iter_init(it);
  it.data = text;
  // Stays at the full length when every code point matches, which leaves an empty string.
  u64 offset = length;
  while (utf8iter_next(it)) {
    if (!predicate(it.codepoint)) {
      offset = it.offset;
      break;
    }
  }
  if (!zu_ASSERT(offset <= length)) return;
  if (offset == 0) return;
  std::memmove(text, text + offset, length - offset);
  string_unlock(s, length - offset);
}

void string_trim_right(string_t& s, string_pred_t predicate) {
  char* text = own_text(s);
  if (!text) return;
  u64 length = string_length(s);
  utf8iter_t it;
  if (!utf8iter_set(it, text, length)) return;
  // Zero stands unless a code point to keep turns up, so text that matches throughout becomes
  // empty; for "ab" and two spaces the walk stops at b, giving 1 + 1 = 2.
  u64 num_bytes = 0;
  // utf8iter_set lands on the last code point.
  for (;;) {
    if (!predicate(it.codepoint)) {
      num_bytes = it.offset + it.length;
      break;
    }
    if (!utf8iter_prev(it)) break;
  }
  if (!zu_ASSERT(num_bytes <= length)) return;
  string_unlock(s, num_bytes);
}

void string_trim(string_t& s, string_pred_t predicate) {
  string_trim_right(s, predicate);
  string_trim_left(s, predicate);
}

}  // namespace zu
