/*
 * Turns USB result codes into readable log text, looking each failure up in a fixed table.
 */
#include "zu/transport/transport_usberror.h"

#include "zu/core/core_log.h"

namespace zu {

namespace {

struct usberrortext_t {
  s32 code;
  string_t text;
};

constexpr usberrortext_t k_texts[] = {
    {USBERROR_Success, ZU_STR("success")},
    {USBERROR_IO, ZU_STR("input/output error")},
    {USBERROR_InvalidParam, ZU_STR("invalid parameter")},
    {USBERROR_Access, ZU_STR("access denied (no permission for the device)")},
    {USBERROR_NoDevice, ZU_STR("no such device (it may have been unplugged)")},
    {USBERROR_NotFound, ZU_STR("not found")},
    {USBERROR_Busy, ZU_STR("device or resource busy")},
    {USBERROR_Timeout, ZU_STR("timed out")},
    {USBERROR_Overflow, ZU_STR("overflow (the device sent more than asked for)")},
    {USBERROR_Pipe, ZU_STR("pipe error (endpoint stalled)")},
    {USBERROR_Interrupted, ZU_STR("interrupted")},
    {USBERROR_NoMem, ZU_STR("out of memory")},
    {USBERROR_NotSupported, ZU_STR("not supported on this platform")},
    {USBERROR_Other, ZU_STR("other error")},
};

// A named object because usberror_text returns a reference, which a temporary would leave
// dangling.
const string_t k_unknown = ZU_STR("unknown error");

}  // namespace

// Scans the table in order; a code without an entry gives k_unknown, so the reference is valid for
// any input.
const string_t& usberror_text(s32 error) {
  for (const usberrortext_t& e : k_texts)
    if (e.code == error) return e.text;
  return k_unknown;
}

bool usb_failed(s32 error, const char* text) {
  // Transfers return their byte count through the same value, so 512 or 0 is no failure and logs
  // nothing; only negative codes go on.
  if (error >= 0) return false;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "%s: %d - %s", text, error, string_cstr(usberror_text(error)));
  return true;
}

}  // namespace zu
