// DevicePropDesc datasets and property values. The first two bytes name the
// property asked for; the rest is the description, parsed twice (the second time
// takes the same-bytes path), then read again as a value update.
#include "fuzz_support.h"
#include "zu/mtp/mtp_propertyinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zu;
  if (size < 2) return 0;
  const fuzz::round_t round = fuzz::round_begin();
  {
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    fuzz::load(buf, data + 2, size - 2);
    mtppropertyinfo_t info;
    mtppropertyinfo_init(info);
    mtppropertyinfo_set_code(info, u32(size % 7), u32(data[0]) | (u32(data[1]) << 8));
    u64 cursor = 0;
    bool first = mtppropertyinfo_parse(info, buf, cursor);
    if (first != info.is_valid || cursor > mtpbuffer_payload_size(buf)) abort();
    cursor = 0;
    bool second = mtppropertyinfo_parse(info, buf, cursor);
    if (second != first || second != info.is_valid) abort();
    string_t text;
    string_init(text);
    mtppropertyinfo_dump(info, text, 0);
    string_free(text);
    if (info.is_valid && info.dataset.form != 0 && !mtpdatatype_is_array(info.dataset.values.type)) abort();
    cursor = 5;
    mtppropertyinfo_update_value(info, buf, cursor);
    mtppropertyinfo_invalidate(info);
    cursor = 0;
    if (mtppropertyinfo_parse(info, buf, cursor) != first) abort();
    mtppropertyinfo_free(info);
    mtpbuffer_free(buf);
  }
  fuzz::round_end(round);
  return 0;
}
