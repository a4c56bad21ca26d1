// The Canon event stream: a GetEvent data phase walked record by record on a
// Canon device whose every transaction fails, a property value and choice list
// read the way the stream carries them, and the same bytes walked as viewfinder
// records. The first byte sets the device's state (setup running, destination, an
// emulated destination, a mirrorless body with a known sensor), the second picks
// the property code; the rest is the data. Any bytes must be walked without a
// crash, an assertion, a read past the data or a block left behind.
#include "fuzz_support.h"
#include "zu/mtp/mtp_cameramodel.h"
#include "zu/mtp/mtp_canon.h"

namespace {

using namespace zu;

constexpr u32 CODES[] = {0xD101, 0xD102, 0xD105, 0xD106, 0xD108,
                         0xD11C, 0xD120, 0xD123, 0xD1A0, 0xD1AF,
                         0xD1B8, 0xD1BF, 0xD1D3, 0xD1B1};

u32 fail_execute(u32, u32, const u32 *, u32, void *) { return 0x2002; }
u32 fail_read(u32, u32, const u32 *, u32, mtpbuffer_t &, void *) {
  return 0x2002;
}
u32 fail_write(u32, u32, const u32 *, u32, const mtpbuffer_t &, void *) {
  return 0x2002;
}
bool no_event(void *) { return false; }
bool pop_none(mtpevent_t &, void *) { return false; }
void no_latch(u32, void *) {}

void read_property(mtpdevice_t &dev, u32 code, const mtpbuffer_t &buf) {
  mtppropertyinfo_t info;
  mtppropertyinfo_init(info);
  mtppropertyinfo_set_code(info, MTPPROTOCOL_Canon, code);
  u64 cursor = 0;
  mtpcanon_parse_propertyinfo(dev, info, code, &buf, cursor);
  u64 before = cursor;
  if (cursor > mtpbuffer_payload_size(buf))
    abort();
  mtpcanon_parse_value(dev, info, buf, cursor);
  if (cursor < before || cursor > mtpbuffer_payload_size(buf))
    abort();
  string_t text;
  string_init(text);
  mtpcanon_compute_str(dev, text, info.current_value, code);
  string_free(text);
  mtppropertyinfo_free(info);
}

void walk(const uint8_t *data, size_t size) {
  mtpdevice_t dev;
  mtpdevice_init(dev);
  dev.io = mtpio_t{&dev,     fail_execute, fail_read, fail_write,
                   no_event, pop_none,     no_latch};
  dev.protocol = MTPPROTOCOL_Canon;
  mtpcanon_install(dev);
  dev.canon.in_setup = data[0] & 1;
  dev.canon.capture_destination = (data[0] >> 1) & 3;
  dev.canon.wanted_destination = (data[0] & 8) ? 1 : -1;
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  fuzz::load(buf, data + 2, size - 2);
  mtpcanon_walk_events(dev, buf);
  read_property(dev, CODES[data[1] % (sizeof(CODES) / sizeof(CODES[0]))], buf);
  if (data[0] & 16) {
    dev.canon.is_mirrorless = true;
    mtpcanon_sensor_size(CAMERAMODEL_R5, dev.canon.sensor_width,
                         dev.canon.sensor_height);
  }
  mtpcanon_parse_viewfinder(dev, buf, 0);
  mtpbuffer_free(buf);
  mtpdevice_cancel_downloads(dev);
  array_clear(dev.completed_tasks);
  mtpdevice_clear_updates(dev);
  mtpdevice_free(dev);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  // A photo's first report makes storage that lives as long as the process (the
  // thread's transfer buffer and the like): made once before the first round.
  static const bool warm = [] {
    const uint8_t photo[] = {2, 0, 24, 0, 0,    0,    0x86, 0xC1, 0,
                             0, 2, 0,  0, 0x90, 1,    0x38, 0,    0,
                             0, 0, 0,  0, 0x88, 0x13, 0,    0};
    walk(photo, sizeof(photo));
    const uint8_t added[] = {0, 0, 44, 0, 0, 0, 0x81, 0xC1, 0, 0, 1, 0, 0, 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    walk(added, sizeof(added));
    return true;
  }();
  (void)warm;
  const fuzz::round_t round = fuzz::round_begin();
  walk(data, size);
  fuzz::round_end(round);
  return 0;
}
