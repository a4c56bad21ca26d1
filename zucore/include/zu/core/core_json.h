#pragma once
// JSON: a reader that parses a private copy of a text in place into a flat array of
// nodes linked by indices, and a writer that appends JSON text to one string
// through nesting records owned by the caller.
#include "zu/core/core_string.h"
#include "zu/core/inline/core_array.h"

namespace zu {

enum jsontype_t : u32 {
  JSONTYPE_String = 0,
  JSONTYPE_Number = 1,
  JSONTYPE_Object = 2,
  JSONTYPE_Array = 3,
  JSONTYPE_True = 4,
  JSONTYPE_False = 5,
  JSONTYPE_Null = 6,
  JSONTYPE_Unknown = 7,
};

// Containers nested deeper than this fail the parse instead of exhausting the stack.
constexpr u32 JSON_MAX_DEPTH = 256;

struct jsondoc_t;

// A number literal is kept as (integer, fraction, exponent): its value is
// (integer + fraction / 10^digits(fraction)) * 10^exponent, where leading zeros of the
// fraction are folded into the integer and the exponent (1.05 is (10, 5, -1)).
struct jsonnode_t {
  u32 type;
  string_t name;   // references the document's text
  string_t value;  // references the document's text (String nodes)
  const jsondoc_t* document;
  s32 next;
  s32 first_child;
  u64 count;
  s64 integer;
  s64 fraction;
  s64 exponent;
  // Literal written with '-' (keeps the sign of -0.5, whose integer part is 0).
  bool negative;
  // Integer digits of a literal without '-' that fit in 64 unsigned bits (the
  // signed integer part saturates below them); 0 for any other literal.
  u64 magnitude;
};

struct jsondoc_t {
  u64 root;
  u64 position;
  char* text_ptr;  // the writable private copy during a parse, else null
  buffer_t text;   // the private copy, terminating NUL included
  array_t<jsonnode_t> nodes;
};

void jsondoc_init(jsondoc_t& doc);
void jsondoc_free(jsondoc_t& doc);
void jsondoc_clear(jsondoc_t& doc);
bool jsondoc_parse(jsondoc_t& doc, const string_t& text);
const jsonnode_t* jsondoc_root(const jsondoc_t& doc);
const jsonnode_t* jsondoc_node(const jsondoc_t& doc, u64 index);

u32 jsonnode_type(const jsonnode_t* node);
const string_t& jsonnode_name(const jsonnode_t* node);
const string_t& jsonnode_string(const jsonnode_t* node);
s64 jsonnode_integer(const jsonnode_t* node);
f32 jsonnode_float(const jsonnode_t* node);
f64 jsonnode_double(const jsonnode_t* node);
// True for a Number that is a whole value from 0 to the unsigned 64-bit limit.
bool jsonnode_unsigned(const jsonnode_t* node, u64& value);
// True for a Number whose value is a whole number (1, 1.0, 25e-1 is not).
bool jsonnode_is_whole(const jsonnode_t* node);
bool jsonnode_is_true(const jsonnode_t* node);
void jsonnode_base64(const jsonnode_t* node, buffer_t& out);
const jsonnode_t* jsonnode_next(const jsonnode_t* node, const jsonnode_t* prev);
const jsonnode_t* jsonnode_find(const jsonnode_t* node, const string_t& name);
u64 jsonnode_array_size(const jsonnode_t* node);
const jsonnode_t* jsonnode_array_get(const jsonnode_t* node, u64 index);

// Writer ------------------------------------------------------------------------

struct jsonblock_t {
  jsonblock_t* parent;
  u32 type;
  u32 indent;
  bool pretty;
  bool first;
  char open;
  char close;
};

struct jsonwriter_t {
  string_t output;
  jsonblock_t* block;
  bool is_locked;
};

void jsonwriter_init(jsonwriter_t& w);
void jsonwriter_free(jsonwriter_t& w);
void jsonwriter_clear(jsonwriter_t& w);
void jsonwriter_lock(jsonwriter_t& w);
void jsonwriter_unlock(jsonwriter_t& w);
bool jsonwriter_begin(jsonwriter_t& w, u32 type, jsonblock_t& block, bool pretty);
bool jsonwriter_begin_named(jsonwriter_t& w, u32 type, jsonblock_t& block, const string_t& name, bool pretty);
const string_t& jsonwriter_end(jsonwriter_t& w);

bool jsonwriter_add_string(jsonwriter_t& w, const string_t& name, const string_t& value);
bool jsonwriter_add_int(jsonwriter_t& w, const string_t& name, s64 value);
bool jsonwriter_add_uint(jsonwriter_t& w, const string_t& name, u64 value);
bool jsonwriter_add_float(jsonwriter_t& w, const string_t& name, f32 value);
bool jsonwriter_add_bool(jsonwriter_t& w, const string_t& name, bool value);
bool jsonwriter_add_base64(jsonwriter_t& w, const string_t& name, const buffer_t& value);
bool jsonwriter_push_string(jsonwriter_t& w, const string_t& value);
bool jsonwriter_push_int(jsonwriter_t& w, s64 value);
bool jsonwriter_push_uint(jsonwriter_t& w, u64 value);
bool jsonwriter_push_float(jsonwriter_t& w, f32 value);
bool jsonwriter_push_bool(jsonwriter_t& w, bool value);
bool jsonwriter_push_base64(jsonwriter_t& w, const buffer_t& value);

bool jsonwriter_separator(jsonwriter_t& w);
bool jsonwriter_key(jsonwriter_t& w, const string_t& name);
bool jsonwriter_printf(jsonwriter_t& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends the text as a quoted JSON string: control characters escaped, invalid
// UTF-8 replaced by U+FFFD, so the result is always valid JSON.
void json_append_escaped(string_t& s, const string_t& text);

}  // namespace zu
