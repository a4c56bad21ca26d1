#pragma once
// string_t: UTF-8 text in a buffer_t that always ends in a NUL (counted in num_bytes).
#include <cstdarg>
#include <string>

#include "zu/core/core_buffer.h"

namespace zu {

struct string_t {
  buffer_t buffer;
};

// A constant string record over a literal, usable in static tables and at compile time.
#define ZU_STR(lit)                                                                         \
  ::zu::string_t {                                                                          \
    ::zu::buffer_t {                                                                        \
      static_cast<const void*>(lit), nullptr, sizeof(lit), ::zu::BUFFERFLAG_AutoResize,    \
          ::zu::BUFFERSTORAGE_ConstReference, 0, ::zu::tag_make("str")                      \
    }                                                                                       \
  }

void string_init(string_t& s);
void string_init_const(string_t& s, const char* cstr);
void string_init_const_n(string_t& s, const char* cstr, u64 length);
void string_free(string_t& s);
void string_clear(string_t& s);

void string_set(string_t& dst, const string_t& src);
void string_set_shared(string_t& dst, const string_t& src);
void string_set_const(string_t& s, const char* cstr);
void string_set_const_n(string_t& s, const char* cstr, u64 length);
void string_set_cstr(string_t& s, const char* cstr);
void string_set_n(string_t& s, const void* ptr, u64 n);
void string_set_std(string_t& s, const std::string& text);
void string_set_wide(string_t& s, const std::u16string& wide);
void string_set_wcstr(string_t& s, const char16_t* wide);
void string_printf(string_t& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void string_vprintf(string_t& s, const char* format, va_list args);
void string_set_uuid(string_t& s);
void string_set_flags(string_t& s, u32 flags);

void string_append(string_t& s, const string_t& other);
void string_append_char(string_t& s, char byte);
void string_append_cstr(string_t& s, const char* cstr);
void string_append_n(string_t& s, const void* ptr, u64 n);
void string_appendf(string_t& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void string_vappendf(string_t& s, const char* format, va_list args);
void string_append_hexdump(string_t& s, const void* bytes, u64 n);

bool string_lock(string_t& s, u64 length, char*& out);
void string_unlock(string_t& s, u64 length);
void string_update_length(string_t& s);
bool string_reserve(string_t& s, u64 n);
// Moves the texts (null entries and empty texts skipped) into one block tagged
// `tag`, each text a piece of it: one allocation for a record's texts instead of
// one each; a text that repeats another or ends it (a file name and its path) is
// read from the other's bytes. Texts read and copy as before; a text changed later
// takes a block of its own. False (texts unchanged) when the block cannot be had
// or for more than 64 texts.
bool string_pack(string_t* const* texts, u64 count, u32 tag);

const char* string_cstr(const string_t& s);
u64 string_length(const string_t& s);
inline bool string_is_empty(const string_t& s) { return s.buffer.num_bytes <= 1; }
inline bool string_not_empty(const string_t& s) { return s.buffer.num_bytes > 1; }
bool string_eq(const string_t& a, const string_t& b);
inline bool string_ne(const string_t& a, const string_t& b) { return !string_eq(a, b); }
bool string_ieq(const string_t& a, const string_t& b);
int string_cmp(const string_t& a, const string_t& b);
bool string_contains(const string_t& s, const string_t& pattern);
bool string_icontains(const string_t& s, const string_t& pattern);
u32 string_hash(const string_t& s);

std::string string_to_std(const string_t& s);
std::u16string string_to_wide(const string_t& s);

// Code-point editing; the predicates and mappings take and give Unicode code points.
using string_pred_t = bool (*)(u32 codepoint);
using string_mapfn_t = u32 (*)(u32 codepoint);
void string_map(string_t& s, string_mapfn_t function);
void string_remove_if(string_t& s, string_pred_t predicate);
void string_trim(string_t& s, string_pred_t predicate);
void string_trim_left(string_t& s, string_pred_t predicate);
void string_trim_right(string_t& s, string_pred_t predicate);

// CityHash32 (version 1.1) of the bytes.
u32 hash32(const void* bytes, u64 n);

// Code-point predicates and mappings used with the editing functions (ASCII only).
bool utf8_is_space(u32 c);
u32 utf8_tolower(u32 c);
u32 utf8_toupper(u32 c);

}  // namespace zu
