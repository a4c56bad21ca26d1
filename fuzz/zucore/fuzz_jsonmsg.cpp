// JSON text -> message: whatever the converter builds must validate, dump, and
// convert back to JSON.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "zu/core/core_msgjson.h"

using namespace zu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::round_t round = fuzz::round_begin();
  jsondoc_t doc;
  jsondoc_init(doc);
  if (fuzz::input_json(doc, data, size)) {
    msgwriter_t mw;
    msgwriter_init(mw);
    msgwriter_lock(mw);
    msg_t* msg = msgwriter_from_json(mw, doc);
    if (msg) {
      // The envelope may name no valid type; everything else the converter makes is sound.
      if (!msgtype_is_valid(msg->msg_type)) msg->msg_type = MSGTYPE_Event;
      if (!msg_validate(msg)) {
        fprintf(stderr, "a message built from JSON fails validation:\n%.*s\n", int(size), (const char*)data);
        abort();
      }
      string_t dump;
      string_init(dump);
      msg_dump(msg, dump);
      string_free(dump);
      fuzz::msg_to_json(msg, false);
    }
    msgwriter_unlock(mw);
    msgwriter_free(mw);
  }
  jsondoc_free(doc);
  fuzz::round_end(round);
  return 0;
}
