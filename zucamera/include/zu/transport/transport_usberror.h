#pragma once
// Texts of the USB library's error codes, and the one check-and-log helper the
// USB transport and driver use after each library call, so every failed call
// leaves the same kind of log line.
#include "zu/core/core_string.h"

namespace zu {

// The codes the USB library (libusb 1.0) returns; a value of 0 or more is success
// (transfer calls return byte counts).
enum usberror_t : s32 {
  USBERROR_Success = 0,
  USBERROR_IO = -1,
  USBERROR_InvalidParam = -2,
  USBERROR_Access = -3,
  USBERROR_NoDevice = -4,
  USBERROR_NotFound = -5,
  USBERROR_Busy = -6,
  USBERROR_Timeout = -7,
  USBERROR_Overflow = -8,
  USBERROR_Pipe = -9,
  USBERROR_Interrupted = -10,
  USBERROR_NoMem = -11,
  USBERROR_NotSupported = -12,
  USBERROR_Other = -99,
};

// "unknown error" for a code the library does not define.
const string_t& usberror_text(s32 error);
// False for success; otherwise logs "%s: %d - %s" (text, code, its text) at
// Error/Camera and returns true.
bool usb_failed(s32 error, const char* text);

}  // namespace zu
