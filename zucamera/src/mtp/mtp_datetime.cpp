// Date-time strings of PTP: "YYYYMMDDThhmmss", local time, optionally followed by
// tenths of a second or a zone, which are ignored.
#include <cstdio>

#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "zu/mtp/mtp_value.h"

namespace zu {

bool mtpvalue_to_datetime(const mtpvalue_t& value, datetime_t& datetime) {
  if (value.type != MTPDATATYPE_STR) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The field widths split the digits: "20240315T142530" gives 2024, 3, 15, 14, 25 and 30.
  // Anything short of six converted fields is refused, and datetime is then left untouched.
  if (std::sscanf(string_cstr(value.str), "%4d%2d%2dT%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6)
    return false;
  datetime_set_fields(datetime, year, month, day, hour, minute, second, 0);
  return true;
}

// Reads the string through a temporary value, which is freed whether or not the read and the
// conversion succeed. The cursor may have moved even when the text turns out not to be a date.
bool mtpbuffer_read_datetime(const mtpbuffer_t& buf, u64& cursor, datetime_t& out) {
  mtpvalue_t text;
  mtpvalue_init(text);
  mtpvalue_set_type(text, MTPDATATYPE_STR);
  bool ok = mtpvalue_read(text, buf, cursor) && mtpvalue_to_datetime(text, out);
  mtpvalue_free(text);
  return ok;
}

bool mtpbuffer_write_datetime(mtpbuffer_t& buf, const datetime_t& datetime) {
  string_t* text = string_push_temp();
  if (!text) return false;
  string_printf(*text, "%4u%02u%02uT%02u%02u%02u", u32(datetime.year), u32(datetime.month), u32(datetime.day),
                u32(datetime.hour), u32(datetime.minute), u32(datetime.second));
  // The result is kept so that the temporary string is popped on failure too.
  bool ok = mtpbuffer_write_str(buf, *text);
  string_pop_temp();
  return ok;
}

}  // namespace zu
