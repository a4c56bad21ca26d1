// ObjectInfo datasets, and the persistent unique id read from what follows.
#include "fuzz_support.h"
#include "zu/mtp/mtp_objectinfo.h"

// Parses the input as one dataset from offset zero and, only when that succeeds, runs the calls
// that need a filled-in info.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zu;
  const fuzz::round_t round = fuzz::round_begin();
  {
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    fuzz::load(buf, data, size);
    mtpobjectinfo_t info;
    mtpobjectinfo_init(info);
    u32 protocol = u32(size % 7);
    u64 cursor = 0;
    if (mtpobjectinfo_parse(info, protocol, 1, buf, cursor)) {
      if (cursor > mtpbuffer_payload_size(buf)) abort();
      // The parse leaves cursor just past what it consumed, and the id is read from there. Finding
      // none is fine.
      if (mtpobjectinfo_parse_puoid(info, buf, cursor) && string_length(info.persistent_id) != 32) abort();
      string_t text;
      string_init(text);
      mtpobjectinfo_dump(info, text, 0);
      string_free(text);
      mtpobjectinfo_is_video(info);
      if (string_is_empty(mtpobjectformat_extension(protocol, info.format))) abort();
      mtpobjectinfo_t copy;
      mtpobjectinfo_init(copy);
      mtpobjectinfo_copy(copy, info);
      // The copy is freed while info is live and info later, so the two must not own the same
      // block.
      mtpobjectinfo_free(copy);
    }
    mtpobjectinfo_free(info);
    mtpbuffer_free(buf);
  }
  fuzz::round_end(round);
  return 0;
}
