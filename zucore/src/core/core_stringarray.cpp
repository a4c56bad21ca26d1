/*
 * Stores many texts back to back in one character buffer, each with its NUL, and keeps two
 * parallel arrays over it: the strings, which only point at their text, and their byte offsets.
 * When an insert moves the buffer, the strings are pointed anew from the offsets, so the two
 * arrays must keep the same length and order. Adding a text puts its bytes at the end whatever its
 * index; splitting and packed input build the arrays over bytes laid down first.
 */
#include "zu/core/core_stringarray.h"

#include <cstring>

#include "zu/core/core_context.h"

namespace zu {
namespace {

thread_local u64 moved_on_thread = 0;

void check_sizes(const stringarray_t& a) {
  zu_ASSERT_TEXT(array_size(a.array) == array_size(a.offsets), "array_size(obj.array) == array_size(obj.offsets)");
}

// Points every string at its offset in the (possibly moved) character buffer.
void repoint(stringarray_t& a) {
  const char* base = static_cast<const char*>(a.characters.data);
  for (u64 i = 0; i < array_size(a.array) && i < array_size(a.offsets); ++i) {
    string_t* s = array_get(a.array, i);
    u64 off = *array_get(a.offsets, i);
    s->buffer.data = base + off;
  }
}

string_t const_ref(const char* text, u64 length) {
  string_t s;
  string_init(s);
  if (length > 0) buffer_set_const(s.buffer, text, length + 1);
  return s;
}

}  // namespace

void stringarray_init(stringarray_t& a) {
  buffer_init(a.characters);
  buffer_set_tag(a.characters, tag_make("s[]"));
  buffer_set_flags(a.characters, BUFFERFLAG_AutoResize);
  array_init(a.array);
  array_set_tag(a.array, tag_make("s[]"));
  array_init(a.offsets);
  array_set_tag(a.offsets, tag_make("s[]"));
}

void stringarray_free(stringarray_t& a) {
  buffer_free(a.characters);
  array_free(a.array);
  array_free(a.offsets);
}

void stringarray_clear(stringarray_t& a) {
  buffer_clear(a.characters);
  array_clear(a.array);
  array_clear(a.offsets);
}

const string_t& stringarray_get(const stringarray_t& a, u64 index) {
  const string_t* s = array_get(a.array, index);
  return s ? *s : string_empty();
}

// With "ab" and "cd" at offsets 0 and 3, inserting "x" at index 0 puts its bytes at offset 6 and
// makes the offsets 6, 0, 3. When an array insert fails, the earlier steps are undone, so the
// sizes still agree.
bool stringarray_insert(stringarray_t& a, const string_t& s, u64 index) {
  if (!zu_ASSERT_TEXT(index <= array_size(a.array), "index <= obj.size")) return false;
  u64 length = string_length(s);
  u64 offset = a.characters.num_bytes;
  const void* before = a.characters.data;
  buffer_append_bytes(a.characters, string_cstr(s), length + 1);
  if (a.characters.num_bytes != offset + length + 1) return false;
  if (a.characters.data != before) repoint(a);
  const char* text = static_cast<const char*>(a.characters.data) + offset;
  string_t ref = const_ref(text, length);
  if (!array_insert(a.array, ref, index)) {
    a.characters.num_bytes = offset;
    return false;
  }
  if (!array_insert(a.offsets, offset, index)) {
    array_remove(a.array, index);
    a.characters.num_bytes = offset;
    return false;
  }
  moved_on_thread += array_size(a.array) - 1 - index;
  check_sizes(a);
  return true;
}

u64 stringarray_moved_on_thread() { return moved_on_thread; }

bool stringarray_append(stringarray_t& a, const string_t& s) {
  bool ok = stringarray_insert(a, s, array_size(a.array));
  // The new text is not compared with its neighbours, so the order can no longer be relied on.
  if (ok) a.array.is_sorted = false;
  return ok;
}

bool stringarray_insert_sorted(stringarray_t& a, const string_t& s) {
  zu_ASSERT_TEXT(a.array.is_sorted, "obj.is_sorted");
  u64 index = 0;
  // Whether the text was found is ignored: a duplicate goes in beside its equal.
  array_bfind(a.array, s, index);
  return stringarray_insert(a, s, index);
}

bool stringarray_lfind(const stringarray_t& a, const string_t& s, u64& index) { return array_lfind(a.array, s, index); }

bool stringarray_lcontains(const stringarray_t& a, const string_t& s) {
  u64 index = 0;
  return stringarray_lfind(a, s, index);
}

bool stringarray_ne(const stringarray_t& a, const stringarray_t& b) { return array_ne(a.array, b.array); }

bool stringarray_set(stringarray_t& dst, const stringarray_t& src) {
  // Without this test, clearing the destination would empty the source.
  if (&dst == &src) return true;
  stringarray_clear(dst);
  for (u64 i = 0; i < stringarray_size(src); ++i)
    if (!stringarray_append(dst, stringarray_get(src, i))) return false;
  return true;
}

// The strings point straight at the caller's bytes, which must outlive them. The bytes a, b, NUL,
// NUL, c, NUL give the strings ab, empty and c at offsets 0, 3 and 4; a tail without a NUL is left
// out.
void stringarray_set_packed(stringarray_t& a, const void* bytes, u64 n) {
  buffer_set_const(a.characters, bytes, n);
  array_clear(a.array);
  array_clear(a.offsets);
  const char* base = static_cast<const char*>(bytes);
  u64 pos = 0;
  while (pos < n) {
    const void* nul = std::memchr(base + pos, 0, n - pos);
    if (!nul) break;
    u64 end = u64(static_cast<const char*>(nul) - base);
    string_t ref = const_ref(base + pos, end - pos);
    if (!array_append(a.array, ref)) break;
    if (!array_append(a.offsets, pos)) {
      array_remove(a.array, array_size(a.array) - 1);
      break;
    }
    pos = end + 1;
  }
  check_sizes(a);
}

bool stringarray_split(stringarray_t& a, const string_t& s, const string_t& delimiters) {
  buffer_set(a.characters, s.buffer);
  array_clear(a.array);
  array_clear(a.offsets);
  if (a.characters.num_bytes == 0) return true;
  void* p = nullptr;
  // The delimiters are overwritten below, so the bytes must be this array's own first; pointers
  // are taken after the lock, which may move them.
  if (!buffer_lock(a.characters, a.characters.num_bytes, p)) return false;
  char* text = static_cast<char*>(p);
  u64 size = a.characters.num_bytes;
  const char* delims = string_cstr(delimiters);
  // The closing NUL counts as a delimiter, so the last piece ends like the others. Runs of
  // delimiters yield no empty pieces: "a,,b" split at a comma gives a at 0 and b at 3.
  auto is_delim = [&](char c) { return c == 0 || std::strchr(delims, c) != nullptr; };
  u64 pos = 0;
  while (pos < size) {
    while (pos < size && is_delim(text[pos])) ++pos;
    u64 start = pos;
    while (pos < size && !is_delim(text[pos])) ++pos;
    if (pos == start) break;
    if (pos >= size) break;  // a string always ends in its NUL, so this cannot happen
    zu_ASSERT_TEXT(is_delim(text[pos]), "strchr(string_cstr(delimiters), dst[end]) != nullptr");
    text[pos] = 0;
    string_t ref = const_ref(text + start, pos - start);
    if (!array_append(a.array, ref)) return false;
    if (!array_append(a.offsets, start)) {
      array_remove(a.array, array_size(a.array) - 1);
      return false;
    }
    ++pos;
  }
  check_sizes(a);
  return true;
}

}  // namespace zu
