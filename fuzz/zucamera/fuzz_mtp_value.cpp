// Typed values and property form data. The first two bytes are the data type, the
// third the form; the rest is read as a value, then as form data. What reads back
// must write the same way and read again unchanged.
#include "fuzz_support.h"
#include "zu/core/core_datetime.h"
#include "zu/mtp/mtp_value.h"

namespace {

using namespace zu;

// Writes the value to a fresh buffer, checks that the byte count equals what mtpvalue_num_bytes
// promised, then reads it back and compares. Arrays are skipped, and a value the writer refuses is
// accepted without further checks.
void check_round_trip(const mtpvalue_t& value) {
  if (mtpdatatype_is_array(value.type)) return;
  mtpbuffer_t out;
  mtpbuffer_init(out);
  mtpbuffer_reset(out);
  if (mtpbuffer_write_value(out, value)) {
    if (mtpbuffer_payload_size(out) != mtpvalue_num_bytes(value)) abort();
    mtpvalue_t back;
    mtpvalue_init(back);
    // The read goes by the type already set on the value, so back needs it first.
    mtpvalue_set_type(back, value.type);
    u64 cursor = 0;
    if (!mtpvalue_read(back, out, cursor) || mtpvalue_differs(back, value)) abort();
    mtpvalue_free(back);
  }
  mtpbuffer_free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const fuzz::round_t round = fuzz::round_begin();
  {
    // Low byte first: 0x06 0x00 gives type 6.
    u32 type = u32(data[0]) | (u32(data[1]) << 8);
    u32 form = data[2] % 4;
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    fuzz::load(buf, data + 3, size - 3);

    mtpvalue_t value;
    mtpvalue_init(value);
    mtpvalue_set_type(value, type);
    u64 cursor = 0;
    if (mtpvalue_read(value, buf, cursor)) {
      if (cursor > mtpbuffer_payload_size(buf)) abort();
      string_t text;
      string_init(text);
      mtpvalue_to_str(value, text);
      string_free(text);
      mtpvalue_t copy;
      mtpvalue_init(copy);
      mtpvalue_set(copy, value);
      // Equality of the copy is demanded only for integers, arrays and strings; other types are
      // still copied and freed, but not compared.
      if (mtpdatatype_is_integer(type) || mtpdatatype_is_array(type) || type == MTPDATATYPE_STR) {
        if (mtpvalue_differs(copy, value)) abort();
      }
      mtpvalue_free(copy);
      check_round_trip(value);
      datetime_t when;
      datetime_init(when);
      mtpvalue_to_datetime(value, when);
    }
    mtpvalue_free(value);

    mtpdataset_t dataset;
    mtpdataset_init(dataset, form, type);
    // Rewinding makes the same bytes serve again, this time as form data.
    cursor = 0;
    if (mtpdataset_parse(dataset, buf, cursor)) {
      mtpvalue_expand_range(dataset);
      // A range that was expanded into an array may hold its start value plus one per step, hence
      // the extra 1 in the limit.
      if (mtpdatatype_is_array(dataset.values.type) && mtpvalue_size(dataset.values) > 1 + MTP_RANGE_MAX_STEPS &&
          form == MTPFORMFLAG_Range)
        abort();
    }
    mtpdataset_free(dataset);
    mtpbuffer_free(buf);
  }
  fuzz::round_end(round);
  return 0;
}
