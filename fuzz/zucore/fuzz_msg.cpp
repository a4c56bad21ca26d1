// Received bytes -> message -> validate -> dump; a message that validates is then
// read field by field and written as JSON, which must parse again.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "zu/core/core_msgjson.h"

using namespace zu;

namespace {

// Reads each field through every conversion, whatever its datatype, and ignores refusals; then
// descends into objects and arrays. Called only on messages that passed msg_validate.
void read_tree(const msgdata_t* container) {
  volatile u64 sink = 0;
  string_t s;
  string_init(s);
  stringarray_t list;
  stringarray_init(list);
  buffer_t raw;
  buffer_init(raw);
  // One cursor serves all three getters and every field of this container, so each lookup starts
  // from where the last left it; nested calls begin their own at null.
  const msgdata_t* cursor = nullptr;
  for (const msgdata_t* c = msgdata_next(container, nullptr); c; c = msgdata_next(container, c)) {
    s32 i = 0;
    u64 u = 0;
    f32 f = 0;
    bool b = false;
    msgdata_to_s32(c, i);
    msgdata_to_u64(c, u);
    msgdata_to_f32(c, f);
    msgdata_to_bool(c, b);
    // The float adds only whether it is a number, since converting an out-of-range float to u64 is
    // undefined.
    sink = sink + u64(i) + u + u64(b) + (f == f ? 1 : 0);
    msgdata_get_str(container, &cursor, c->field, s);
    msgdata_get_astr(container, &cursor, c->field, list);
    msgdata_get_raw(container, &cursor, c->field, raw);
    sink = sink + string_length(s) + stringarray_size(list) + buffer_num_bytes(raw);
    if (c->datatype == MSGDATATYPE_Object || c->datatype == MSGDATATYPE_Array) read_tree(c);
  }
  buffer_free(raw);
  stringarray_free(list);
  string_free(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  const msg_t* msg = msg_from_bytes(data, size);
  if (msg) {
    string_t text;
    string_init(text);
    // Dumped before validation, so the dump must also cope with messages that msg_validate
    // refuses.
    msg_dump(msg, text);
    if (msg_validate(msg)) {
      if (msg_data(msg)) read_tree(msg_data(msg));
      // The parity of the size picks the flag, so both settings are exercised.
      fuzz::msg_to_json(msg, size % 2 == 0);
    }
    string_free(text);
  }
  fuzz::round_end(round);
  return 0;
}
