#include "zu/transport/transport_usberror.h"

#include "zu/core/core_log.h"
#include "zu_test.h"

namespace zu::test {
namespace {

class TransportUsbErrorTest : public CoreTest {};

TEST_F(TransportUsbErrorTest, FailuresLogTheCallTheCodeAndItsText) {
  struct row_t {
    s32 code;
    bool failed;
    const char* line;  // expected log line, or none
  };
  const row_t rows[] = {
      {0, false, nullptr},
      {512, false, nullptr},  // a transfer's byte count
      {USBERROR_NoDevice, true, "claim interface: -4 - no such device (it may have been unplugged)"},
      {USBERROR_Pipe, true, "claim interface: -9 - pipe error (endpoint stalled)"},
      {USBERROR_Other, true, "claim interface: -99 - other error"},
      {-42, true, "claim interface: -42 - unknown error"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.code);
    log.clear();
    EXPECT_EQ(usb_failed(r.code, "claim interface"), r.failed);
    if (r.line) {
      EXPECT_EQ(log.count(r.line, LOGLEVEL_Error), 1u) << log.dump();
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
  // Every code the library defines has a text of its own.
  for (s32 code = -1; code >= -12; --code) EXPECT_NE(string_to_std(usberror_text(code)), "unknown error") << code;
}

}  // namespace
}  // namespace zu::test
