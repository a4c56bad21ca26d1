// DeviceInfo datasets as a camera (or a broken cable) may send them.
#include "fuzz_support.h"
#include "zu/mtp/mtp_deviceinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zu;
  const fuzz::round_t round = fuzz::round_begin();
  {
    // Everything allocated from here on must be freed before round_end(), or it counts as a leak.
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    fuzz::load(buf, data, size);
    mtpdeviceinfo_t info;
    mtpdeviceinfo_init(info);
    u64 cursor = 0;
    // Taken from the length so that no input byte is spent on it: 15 bytes give protocol 1.
    u32 protocol = u32(size % 7);
    // A refused dataset skips to the frees below, which must also release whatever was parsed
    // before the failure.
    if (mtpdeviceinfo_parse(info, buf, cursor)) {
      if (cursor > mtpbuffer_payload_size(buf) || info.serial_end > cursor) abort();
      mtpdeviceinfo_log(info, protocol);
      string_t text;
      string_init(text);
      mtpdeviceinfo_dump(info, protocol, text, 2);
      string_free(text);
      // The result is dropped; the call is made for the assertions or leaks it may cause.
      mtpdeviceinfo_supports_object_property(info, 0x3801, 0xDC41);
      mtpdeviceinfo_override_operation(info, protocol, 0x1001, false);
      mtpdeviceinfo_override_property(info, protocol, 0x5001, true);
    }
    mtpdeviceinfo_free(info);
    mtpbuffer_free(buf);
  }
  fuzz::round_end(round);
  return 0;
}
