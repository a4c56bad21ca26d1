#pragma once
// JSON: a reader that parses a private copy of a text in place into a flat array of
// nodes linked by indices, and a writer that appends JSON text to one string
// through nesting records owned by the caller.
#include <bit>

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
// Nodes live in blocks that never move: block k holds JSON_BLOCK_NODES << k nodes, so a
// growing document neither copies nor clears the nodes made so far.
constexpr u32 JSON_BLOCK_SHIFT = 10;
constexpr u64 JSON_BLOCK_NODES = u64(1) << JSON_BLOCK_SHIFT;
constexpr u32 JSON_MAX_BLOCKS = 32 - JSON_BLOCK_SHIFT;
// Block k starts at node (2^k - 1) * JSON_BLOCK_NODES.
constexpr u64 json_block_start(u32 k) { return ((u64(1) << k) - 1) << JSON_BLOCK_SHIFT; }

enum jsonnodeflag_t : u32 {
  JSONNODEFLAG_Negative = 1,  // written with '-' (keeps the sign of -0.5, whose integer part is 0)
  JSONNODEFLAG_Plain = 2,     // digits only, and `integer` holds them exactly
  JSONNODEFLAG_Digits = 4,    // `integer` and `fraction` hold every significant digit
  JSONNODEFLAG_Value = 8,     // `number` holds the literal's value rounded once to a double
  // With JSONNODEFLAG_Digits: the fraction's digits from this bit up (0 to 18), so
  // the literal is (|integer| * 10^digits + fraction) * 10^(exponent - digits).
  JSONNODEFLAG_FractionShift = 8,
};

struct jsondoc_t;

// A number literal is kept as (integer, fraction, exponent): its value is
// (integer + fraction / 10^digits(fraction)) * 10^exponent, where leading zeros of the
// fraction are folded into the integer and the exponent (1.05 is (10, 5, -1)). The
// literal's own text stays in the document for exact conversions, and its double,
// rounded correctly while parsing, is kept so that reading it is a load.
// Texts are kept as offsets into the document's text, which keeps a node to 64 bytes.
struct jsonchildren_t {
  s32 first;
  u32 count;  // elements of an Array
};

struct jsonnode_t {
  const jsondoc_t* document;
  u32 type;
  s32 next;
  // A Number has no children: its double (JSONNODEFLAG_Value) takes their place.
  union {
    jsonchildren_t children;  // Object and Array
    f64 number;
  };
  u32 name_offset;
  u32 name_length;
  u32 value_offset;  // a String's text, or a Number's literal
  u32 value_length;
  s64 integer;
  s64 fraction;
  s32 exponent;
  u32 flags;  // JSONNODEFLAG_
};

struct jsondoc_t {
  u64 root;
  u64 position;
  char* text_ptr;  // the writable private copy during a parse, else null
  buffer_t text;   // the private copy, terminating NUL included; kept for the next parse
  u64 num_nodes;
  u32 num_blocks;                        // blocks allocated, kept for the next parse
  jsonnode_t* blocks[JSON_MAX_BLOCKS];  // see JSON_BLOCK_NODES
};

void jsondoc_init(jsondoc_t& doc);
void jsondoc_free(jsondoc_t& doc);
// Empties the document; its memory is kept for the next parse.
void jsondoc_clear(jsondoc_t& doc);
bool jsondoc_parse(jsondoc_t& doc, const string_t& text);
const jsonnode_t* jsondoc_root(const jsondoc_t& doc);
inline const jsonnode_t* jsondoc_node(const jsondoc_t& doc, u64 index);
u64 jsondoc_num_nodes(const jsondoc_t& doc);

inline u32 jsonnode_type(const jsonnode_t* node);
// The returned strings reference the document's text: valid until its next parse or free.
string_t jsonnode_name(const jsonnode_t* node);
string_t jsonnode_string(const jsonnode_t* node);
s64 jsonnode_integer(const jsonnode_t* node);
f32 jsonnode_float(const jsonnode_t* node);
// The literal's value rounded once to the nearest float or double (infinite beyond
// the range, 0 below it).
inline f64 jsonnode_double(const jsonnode_t* node);
// jsonnode_double for a literal whose double the parse did not keep.
f64 jsonnode_double_converted(const jsonnode_t* node);
// True for a Number that is a whole value from 0 to the unsigned 64-bit limit.
bool jsonnode_unsigned(const jsonnode_t* node, u64& value);
// True for a Number that is a whole value within the signed 64-bit range.
bool jsonnode_signed(const jsonnode_t* node, s64& value);
// True for a Number whose value is a whole number (1, 1.0 and 2.5e1; 25e-1 is not).
bool jsonnode_is_whole(const jsonnode_t* node);
bool jsonnode_is_true(const jsonnode_t* node);
// The bytes of a String node's base64 text (none for the empty text); false, with no
// bytes, for text that is not base64 and for a node that is no String.
bool jsonnode_base64(const jsonnode_t* node, buffer_t& out);
inline const jsonnode_t* jsonnode_next(const jsonnode_t* node, const jsonnode_t* prev);
const jsonnode_t* jsonnode_find(const jsonnode_t* node, const string_t& name);
u64 jsonnode_array_size(const jsonnode_t* node);
const jsonnode_t* jsonnode_array_get(const jsonnode_t* node, u64 index);

// Walking a document and reading its numbers are inline: a caller reading every
// node pays no call per node.
inline const jsonnode_t* jsondoc_node(const jsondoc_t& doc, u64 index) {
  if (index >= doc.num_nodes) return nullptr;
  // index + JSON_BLOCK_NODES has its top bit at k + JSON_BLOCK_SHIFT for block k, and
  // below that bit the place in the block: a short chain for a walk from node to node.
  const u64 x = index + JSON_BLOCK_NODES;
  const u32 top = u32(63 - std::countl_zero(x));
  return doc.blocks[top - JSON_BLOCK_SHIFT] + (x ^ (u64(1) << top));
}

inline u32 jsonnode_type(const jsonnode_t* node) { return node ? node->type : u32(JSONTYPE_Unknown); }

inline const jsonnode_t* jsonnode_next(const jsonnode_t* node, const jsonnode_t* prev) {
  if (!node) return nullptr;
  s32 index = prev ? prev->next : -1;
  if (!prev && (node->type == JSONTYPE_Object || node->type == JSONTYPE_Array)) index = node->children.first;
  return index < 0 ? nullptr : jsondoc_node(*node->document, u64(index));
}

inline f64 jsonnode_double(const jsonnode_t* node) {
  if (node && node->type == JSONTYPE_Number && (node->flags & JSONNODEFLAG_Value)) return node->number;
  return jsonnode_double_converted(node);
}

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
  // The output's characters, held for writing from a document's first member to
  // its end (null otherwise), and how many they can take.
  char* text;
  u64 capacity;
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
// Floats are written with six decimals ("%f"), or with as many as it takes for the
// text to read back as the same float; infinities and NaN as null.
bool jsonwriter_add_float(jsonwriter_t& w, const string_t& name, f32 value);
// Doubles in the fewest digits that read back as the same double, with ".0" on
// whole values so that they stay fractions to a reader; infinities and NaN as null.
bool jsonwriter_add_double(jsonwriter_t& w, const string_t& name, f64 value);
bool jsonwriter_add_bool(jsonwriter_t& w, const string_t& name, bool value);
bool jsonwriter_add_null(jsonwriter_t& w, const string_t& name);
bool jsonwriter_add_base64(jsonwriter_t& w, const string_t& name, const buffer_t& value);
bool jsonwriter_push_string(jsonwriter_t& w, const string_t& value);
bool jsonwriter_push_int(jsonwriter_t& w, s64 value);
bool jsonwriter_push_uint(jsonwriter_t& w, u64 value);
bool jsonwriter_push_float(jsonwriter_t& w, f32 value);
bool jsonwriter_push_double(jsonwriter_t& w, f64 value);
bool jsonwriter_push_bool(jsonwriter_t& w, bool value);
bool jsonwriter_push_null(jsonwriter_t& w);
bool jsonwriter_push_base64(jsonwriter_t& w, const buffer_t& value);

// An element given as finished JSON text, written as it stands after the separator
// (text written by this writer at the same depth, so that its lines line up).
bool jsonwriter_push_text(jsonwriter_t& w, const string_t& text);
// The output's length so far, and its characters from `start` on copied out.
u64 jsonwriter_length(const jsonwriter_t& w);
void jsonwriter_copy_tail(const jsonwriter_t& w, u64 start, string_t& out);

bool jsonwriter_separator(jsonwriter_t& w);
bool jsonwriter_key(jsonwriter_t& w, const string_t& name);
bool jsonwriter_printf(jsonwriter_t& w, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends the text as a quoted JSON string: control characters escaped, invalid
// UTF-8 replaced by U+FFFD, so the result is always valid JSON.
void json_append_escaped(string_t& s, const string_t& text);

}  // namespace zu
