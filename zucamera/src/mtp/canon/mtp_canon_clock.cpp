// The Canon camera clock: UTCTime counts real seconds since 1970; CameraTime
// counts the camera's local wall time as if it were UTC. Each is converted as
// what it is, so that the offset holds in any time zone.
#include <ctime>

#include "zu/core/core_context.h"
#include "zu/mtp/mtp_canon.h"
#include "zu/mtp/mtp_generic.h"

namespace zu {
namespace {

// The instant a clock value stands for.
void value_to_datetime(u32 code, u32 seconds, datetime_t& out) {
  if (code == MTPPROP_CanonUTCTime) {
    datetime_set_timestamp(out, s64(seconds), TIMEUNIT_Seconds);
    return;
  }
  std::time_t t = std::time_t(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  datetime_set_fields(out, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
}

u32 datetime_to_value(u32 code, const datetime_t& when) {
  if (code == MTPPROP_CanonUTCTime) return u32(datetime_timestamp(when, TIMEUNIT_Seconds));
  std::tm tm{};
  tm.tm_year = when.year - 1900;
  tm.tm_mon = when.month - 1;
  tm.tm_mday = when.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  return u32(timegm(&tm));
}

bool read_clock(mtpdevice_t& obj, u32 code) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, code, true);
  if (!info) return false;
  datetime_t camera;
  datetime_init(camera);
  value_to_datetime(code, mtpvalue_to_uint(info->current_value), camera);
  mtpgeneric_set_clock_offset(obj, camera);
  return true;
}

bool write_clock(mtpdevice_t& obj, u32 code, s64 amount, timeunit_t unit) {
  datetime_t target;
  datetime_init(target);
  mtpgeneric_wait_next_second(target, amount, unit);
  mtpvalue_t value;
  mtpvalue_init(value);
  mtpvalue_set_int(value, MTPDATATYPE_UINT32, datetime_to_value(code, target));
  bool ok = mtpgeneric_send_clock(obj, code, value);
  mtpvalue_free(value);
  return ok;
}

}  // namespace

bool mtpcanon_read_cameratime(mtpdevice_t& obj) { return read_clock(obj, MTPPROP_CanonCameraTime); }
bool mtpcanon_read_utctime(mtpdevice_t& obj) { return read_clock(obj, MTPPROP_CanonUTCTime); }
bool mtpcanon_write_cameratime(mtpdevice_t& obj, s64 amount, timeunit_t unit) {
  return write_clock(obj, MTPPROP_CanonCameraTime, amount, unit);
}
bool mtpcanon_write_utctime(mtpdevice_t& obj, s64 amount, timeunit_t unit) {
  return write_clock(obj, MTPPROP_CanonUTCTime, amount, unit);
}

}  // namespace zu
