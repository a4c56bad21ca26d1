// The camera clock through the standard DateTime property: reading it as the
// camera record's offset, and setting it on a second boundary.
#include "zu/mtp/mtp_generic.h"

#include "zu/core/core_context.h"

namespace zu {
namespace {

// The clock command goes out in this window before a second boundary, so that the
// time it carries, that boundary, has just begun when the camera takes it.
constexpr s32 SEND_WINDOW_START_US = 960000;
constexpr s32 SEND_WINDOW_END_US = 980000;

// Waits through the core's clock: a held test clock is moved instead of spun on for
// ever, a real one is slept on and then read in a tight loop for the last moments.
void wait_until_us(datetime_t& now, s32 microsecond) {
  time_sleep(microsecond - now.microsecond, TIMEUNIT_Microseconds);
  datetime_now(now);
}

}  // namespace

bool mtpgeneric_read_datetime(mtpdevice_t& obj) { return mtpgeneric_read_datetime_by(obj, MTPPROP_DateTime); }

bool mtpgeneric_read_datetime_by(mtpdevice_t& obj, u32 code) {
  const mtppropertyinfo_t* info = mtpdevice_property(obj, code, true);
  if (!info) return false;
  datetime_t camera;
  datetime_init(camera);
  if (!mtpvalue_to_datetime(info->current_value, camera)) return false;
  mtpgeneric_set_clock_offset(obj, camera);
  return true;
}

void mtpgeneric_set_clock_offset(mtpdevice_t& obj, const datetime_t& camera) {
  datetime_t now;
  datetime_init(now);
  datetime_now(now);
  // The camera's clock has whole seconds: the offset includes the computer's fraction.
  obj.camera.datetime_offset = datetime_diff(now, camera, TIMEUNIT_Milliseconds);
  mtpdevice_raise_update(obj, CAMERAUPDATEFLAG_DateTime);
}

void mtpgeneric_wait_next_second(datetime_t& out, s64 amount, timeunit_t unit) {
  datetime_now(out);
  s32 second = out.second;
  if (out.microsecond > SEND_WINDOW_END_US) {
    // Too late in this second to send in time: the window of the next one.
    s32 late = out.second;
    while (out.second == late && out.microsecond > SEND_WINDOW_END_US) wait_until_us(out, 1000000);
    second = out.second;
  }
  while (out.microsecond < SEND_WINDOW_START_US && out.second == second) wait_until_us(out, SEND_WINDOW_START_US);
  datetime_add(out, 1000000 - out.microsecond, TIMEUNIT_Microseconds);
  datetime_add(out, amount, unit);
}

bool mtpgeneric_write_datetime(mtpdevice_t& obj, s64 amount, timeunit_t unit) {
  return mtpgeneric_write_datetime_by(obj, MTPPROP_DateTime, amount, unit);
}

bool mtpgeneric_write_datetime_by(mtpdevice_t& obj, u32 code, s64 amount, timeunit_t unit) {
  datetime_t target;
  datetime_init(target);
  mtpgeneric_wait_next_second(target, amount, unit);
  string_t* text = string_push_temp();
  if (!text) return false;
  string_printf(*text, "%4u%02u%02uT%02u%02u%02u", u32(target.year), u32(target.month), u32(target.day),
                u32(target.hour), u32(target.minute), u32(target.second));
  mtpvalue_t value;
  mtpvalue_init(value);
  mtpvalue_set_str(value, *text);
  string_pop_temp();
  bool ok = mtpgeneric_send_clock(obj, code, value);
  mtpvalue_free(value);
  return ok;
}

bool mtpgeneric_send_clock(mtpdevice_t& obj, u32 code, const mtpvalue_t& value) {
  datetime_t sent;
  datetime_init(sent);
  datetime_now(sent);
  bool ok = mtpdevice_write_property(obj, code, value);
  if (ok)
    mtpdevice_log(obj, LOGLEVEL_Info, "sent clock command at: %02d:%02d:%02d.%03d", sent.hour, sent.minute,
                  sent.second, sent.microsecond / 1000);
  return ok;
}

}  // namespace zu
