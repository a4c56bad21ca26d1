// JSON text -> document: every accessor on every node (numbers checked against the
// C library's conversions), then the tree written back with the writer, whose text
// must always parse again to as many nodes.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "zu/core/core_context.h"
#include "zu/core/core_json.h"

using namespace zu;

namespace {

// Declared ahead because write_children and write_value call each other to walk the tree.
bool write_value(jsonwriter_t& w, const jsonnode_t* parent, const jsonnode_t* n);

// Writes the children in document order into the block the caller has already opened, and stops at
// the first one refused.
bool write_children(jsonwriter_t& w, const jsonnode_t* n) {
  for (const jsonnode_t* c = jsonnode_next(n, nullptr); c; c = jsonnode_next(n, c))
    if (!write_value(w, n, c)) return false;
  return true;
}

// Writes one node and, for containers, everything below it. The parent decides the call: object
// members need the named add form, array elements the unnamed push form. False travels up through
// every level to the entry point, which aborts.
bool write_value(jsonwriter_t& w, const jsonnode_t* parent, const jsonnode_t* n) {
  bool member = jsonnode_type(parent) == JSONTYPE_Object;
  // Names that are empty cannot be keys: write them under a placeholder.
  string_t name;
  string_init(name);
  // Several unnamed members of one object all become "_", so the reparse has to count repeated
  // keys as separate nodes.
  string_set_shared(name, string_is_empty(jsonnode_name(n)) ? ZU_STR("_") : jsonnode_name(n));
  bool ok = true;
  u64 u = 0;
  s64 v = 0;
  switch (jsonnode_type(n)) {
    case JSONTYPE_String:
      ok = member ? jsonwriter_add_string(w, name, jsonnode_string(n)) : jsonwriter_push_string(w, jsonnode_string(n));
      break;
    case JSONTYPE_Number:
      // Integers are tried first so that whole values keep all 64 bits: 7 goes out as unsigned, -7
      // fails that and goes out as signed, and 0.5 falls through to float.
      if (jsonnode_unsigned(n, u))
        ok = member ? jsonwriter_add_uint(w, name, u) : jsonwriter_push_uint(w, u);
      else if (jsonnode_signed(n, v))
        ok = member ? jsonwriter_add_int(w, name, v) : jsonwriter_push_int(w, v);
      else
        ok = member ? jsonwriter_add_float(w, name, jsonnode_float(n)) : jsonwriter_push_float(w, jsonnode_float(n));
      break;
    case JSONTYPE_True:
    case JSONTYPE_False:
      ok = member ? jsonwriter_add_bool(w, name, jsonnode_is_true(n)) : jsonwriter_push_bool(w, jsonnode_is_true(n));
      break;
    case JSONTYPE_Null:
      ok = member ? jsonwriter_add_null(w, name) : jsonwriter_push_null(w);
      break;
    case JSONTYPE_Object:
    case JSONTYPE_Array: {
      jsonblock_t block;
      // The last argument follows the parity of the size, so both settings get used across nodes.
      ok = jsonwriter_begin_named(w, jsonnode_type(n), block, member ? name : string_empty(), jsonnode_array_size(n) % 2 == 0);
      if (ok) {
        ok = write_children(w, n);
        // Runs even when a child failed, so that each block begun here is also ended.
        jsonwriter_end(w);
      }
      break;
    }
    default: ok = false;
  }
  string_free(name);
  return ok;
}

void fail(const char* what, const std::string& literal) {
  fprintf(stderr, "%s: %s\n", what, literal.c_str());
  abort();
}

// A number's conversions against strtod and strtof, which round correctly; a whole
// value within 64 bits converts like the integer it is.
void check_number(const jsondoc_t& doc, const jsonnode_t* n) {
  // The number's own characters are cut out of the document text by offset and length; the
  // std::string supplies the terminator strtod and strtof need.
  std::string literal(reinterpret_cast<const char*>(buffer_bytes(doc.text)) + n->value_offset, n->value_length);
  f64 d = jsonnode_double(n);
  f32 f = jsonnode_float(n);
  f64 want_d = std::strtod(literal.c_str(), nullptr);
  f32 want_f = std::strtof(literal.c_str(), nullptr);
  // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0.
  if (std::memcmp(&d, &want_d, sizeof d) != 0) fail("double differs from strtod", literal);
  if (std::memcmp(&f, &want_f, sizeof f) != 0) fail("float differs from strtof", literal);
  u64 u = 0;
  s64 v = 0;
  // Both sides round alike beyond 53 bits: 9007199254740993 becomes 9007199254740992 as f64(u) and
  // from strtod, so large integers still match.
  if (jsonnode_unsigned(n, u) && f64(u) != d) fail("unsigned value differs", literal);
  if (jsonnode_signed(n, v) && f64(v) != d) fail("signed value differs", literal);
  if ((jsonnode_unsigned(n, u) || jsonnode_signed(n, v)) && !jsonnode_is_whole(n)) fail("whole but not whole", literal);
}

// Calls the accessors on each node whatever its type, so a string node is also asked for its
// number and a number for its children. The volatile sink keeps the results in use.
void touch(const jsondoc_t& doc) {
  volatile f32 sink = 0;
  for (u64 i = 0; const jsonnode_t* n = jsondoc_node(doc, i); ++i) {
    u64 u = 0;
    sink = sink + jsonnode_float(n) + f32(jsonnode_integer(n)) + f32(jsonnode_unsigned(n, u)) +
           f32(jsonnode_is_whole(n)) + f32(string_length(jsonnode_string(n))) + f32(jsonnode_array_size(n));
    if (jsonnode_type(n) == JSONTYPE_Number) check_number(doc, n);
    jsonnode_find(n, ZU_STR("a"));
    jsonnode_array_get(n, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  jsondoc_t doc;
  jsondoc_init(doc);
  if (fuzz::input_json(doc, data, size)) {
    touch(doc);
    jsonwriter_t w;
    jsonwriter_init(w);
    jsonwriter_lock(w);
    const jsonnode_t* root = jsondoc_root(doc);
    jsonblock_t block;
    // The root has no parent to choose between add and push, so its block is opened here and only
    // its children go through write_value.
    bool ok = jsonwriter_begin(w, jsonnode_type(root), block, true) && write_children(w, root);
    if (!ok) {
      fprintf(stderr, "the writer refused a parsed document\n");
      abort();
    }
    string_t out;
    string_init(out);
    // Ending the root block yields the finished text, which is put in out before the writer is
    // unlocked.
    string_set(out, jsonwriter_end(w));
    jsonwriter_unlock(w);
    // Each node was written once, so a document of five nodes must parse back to five.
    fuzz::require_json(out, jsondoc_num_nodes(doc));
    string_free(out);
    jsonwriter_free(w);
  }
  jsondoc_free(doc);
  fuzz::round_end(round);
  return 0;
}
