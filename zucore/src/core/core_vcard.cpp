#include "zu/core/core_vcard.h"

#include "zu/core/core_context.h"

namespace zu {
namespace {

// A read position over the NUL-terminated text. Every look at the next character
// first drops line folds: a line end (LF or CR LF) followed by one space or tab.
struct cursor_t {
  const char* text;
  u64 pos;
};

u64 fold_length(const cursor_t& c) {
  const char* s = c.text + c.pos;
  u64 n = 0;
  if (s[0] == '\n') n = 1;
  else if (s[0] == '\r' && s[1] == '\n') n = 2;
  if (n == 0) return 0;
  return (s[n] == ' ' || s[n] == '\t') ? n + 1 : 0;
}

char peek(cursor_t& c) {
  while (u64 n = fold_length(c)) c.pos += n;
  return c.text[c.pos];
}

bool take_literal(cursor_t& c, const char* literal) {
  for (; *literal; ++literal) {
    if (peek(c) != *literal) return false;
    c.pos++;
  }
  return true;
}

bool take_line_end(cursor_t& c) {
  char ch = peek(c);
  if (ch == '\n') {
    c.pos++;
    return true;
  }
  if (ch == '\r' && c.text[c.pos + 1] == '\n') {
    c.pos += 2;
    return true;
  }
  return false;
}

bool vcard_is_name_char(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
}

// One property line into name and value (either may come back empty); false when
// the properties end here.
bool take_property(cursor_t& c, string_t& name, string_t& value) {
  string_clear(name);
  string_clear(value);
  peek(c);
  u64 start = c.pos;
  while (vcard_is_name_char(peek(c))) string_append_char(name, c.text[c.pos++]);
  if (string_is_empty(name)) return false;
  if (string_eq(name, ZU_STR("END"))) {
    c.pos = start;
    return false;
  }
  // Parameters (";TYPE=HOME") and anything else before the ':' are not kept.
  for (char ch = peek(c); ch != ':'; ch = peek(c)) {
    if (ch == 0) return false;
    c.pos++;
  }
  c.pos++;
  for (char ch = peek(c); ch != 0 && ch != '\r' && ch != '\n'; ch = peek(c)) {
    string_append_char(value, ch);
    c.pos++;
  }
  return take_line_end(c);
}

}  // namespace

void vcard_init(vcard_t& card) {
  stringarray_init(card.names);
  stringarray_init(card.values);
}

void vcard_free(vcard_t& card) {
  stringarray_free(card.names);
  stringarray_free(card.values);
}

void vcard_clear(vcard_t& card) {
  stringarray_clear(card.names);
  stringarray_clear(card.values);
}

void vcard_copy(vcard_t& dst, const vcard_t& src) {
  stringarray_set(dst.names, src.names);
  stringarray_set(dst.values, src.values);
}

bool vcard_parse(vcard_t& card, const string_t& text) {
  vcard_clear(card);
  cursor_t c{string_cstr(text), 0};
  if (!take_literal(c, "BEGIN:VCARD") || !take_line_end(c)) return false;
  string_t* name = string_push_temp();
  string_t* value = string_push_temp();
  bool ok = name && value;
  while (ok && take_property(c, *name, *value)) {
    if (string_is_empty(*value)) continue;
    if (!stringarray_append(card.names, *name) || !stringarray_append(card.values, *value)) ok = false;
  }
  if (value) string_pop_temp();
  if (name) string_pop_temp();
  if (!ok || !take_literal(c, "END:VCARD")) {
    vcard_clear(card);
    return false;
  }
  return true;
}

const string_t& vcard_value(const vcard_t& card, const string_t& name) {
  u64 n = stringarray_size(card.names);
  for (u64 i = 0; i < n; ++i)
    if (string_ieq(stringarray_get(card.names, i), name)) return stringarray_get(card.values, i);
  return string_empty();
}

}  // namespace zu
