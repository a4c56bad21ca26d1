// Live-view frame objects as the vendors send them: the first byte picks the
// reader (Nikon's search and copy, Sony Alpha's search, Sony UMC's header), the
// second the Nikon header's offset; the rest is the object. Whatever the bytes, a
// published frame is a whole, non-empty piece of the object: from the picture's
// start to the end for Nikon and Sony, exactly the range the header names for UMC.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_nikon.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace {

using namespace zu;

u32 le32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

// The published frame, checked against the object it came from.
void check_frame(const mtpdevice_t& dev, const std::vector<u8>& object, u32 reader) {
  const buffer_t& image = dev.camera.liveview.image;
  const u8* bytes = buffer_bytes(image);
  const u64 n = buffer_num_bytes(image);
  bool whole = n > 0 && n <= object.size();
  if (whole && reader == 2) {
    whole = object.size() >= 8 && n == le32(object, 4) && u64(le32(object, 0)) + n <= object.size() &&
            std::memcmp(bytes, object.data() + le32(object, 0), n) == 0;
  } else if (whole) {
    whole = std::memcmp(bytes, object.data() + object.size() - n, n) == 0;
  }
  if (!whole) {
    std::fprintf(stderr, "reader %u published a frame that is no piece of the object (%llu bytes)\n", reader,
                 (unsigned long long)n);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::checks_begin();
  {
    // A copy of exactly the object, so that any read past it is caught.
    std::vector<u8> object(data + 2, data + size);
    fuzz::answering_device_t camera(object.data(), object.size());
    mtpdevice_t& dev = camera.dev;
    dev.camera.liveview.is_enabled = true;
    const u32 reader = data[0] % 3;
    const u32 before = dev.camera.liveview.num_frames;
    mtpbuffer_t buf;
    mtpbuffer_init(buf);
    fuzz::load(buf, object.data(), object.size());
    if (reader == 0) {
      dev.nikon.liveview_header_offset = s32(data[1]) - 8;
      mtpnikon_read_liveview_image(dev);
    } else if (reader == 1) {
      mtpsony_decode_liveview(dev, buf);
    } else {
      mtpumc_decode_liveview(dev, buf);
    }
    if (dev.camera.liveview.num_frames != before) check_frame(dev, object, reader);
    mtpbuffer_free(buf);
  }
  fuzz::checks_end();
  return 0;
}
