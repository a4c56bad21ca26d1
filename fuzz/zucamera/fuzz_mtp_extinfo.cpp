// The vendors' extended device descriptions (Sony Alpha's GetDeviceInfoEx, Sony
// UMC's GetExtDeviceInfo) as the camera answers them: the first byte picks the
// reader, the rest is the answer. The codes they add to the DeviceInfo can never
// be more than the answer's bytes hold, and a second reading of the same answer
// adds no code twice.
#include <vector>

#include "fuzz_support.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace {

using namespace zu;

u64 listed(const mtpdeviceinfo_t& info) {
  return array_size(info.supported_operations) + array_size(info.supported_events) +
         array_size(info.supported_properties);
}

void read(mtpdevice_t& dev, bool sony) {
  if (sony)
    mtpsony_read_deviceinfoex(dev);
  else
    mtpumc_read_extdeviceinfo(dev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::checks_begin();
  {
    std::vector<u8> bytes(data + 1, data + size);
    fuzz::answering_device_t camera(bytes.data(), bytes.size());
    mtpdevice_t& dev = camera.dev;
    const bool sony = data[0] & 1;
    // The Sony reader asks only a camera that lists the operation.
    array_append(dev.deviceinfo.supported_operations, u16(MTPOP_SonyAlpha_GetDeviceInfoEx));
    const u64 before = listed(dev.deviceinfo);
    read(dev, sony);
    const u64 after = listed(dev.deviceinfo);
    if (after - before > bytes.size() / 2) {
      std::fprintf(stderr, "%llu codes from %zu bytes\n", (unsigned long long)(after - before), bytes.size());
      abort();
    }
    read(dev, sony);
    if (listed(dev.deviceinfo) != after) {
      std::fprintf(stderr, "a second reading added codes again\n");
      abort();
    }
  }
  fuzz::checks_end();
  return 0;
}
