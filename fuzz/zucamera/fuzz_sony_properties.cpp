// The all-properties answer of Sony bodies. The first byte chooses the body: an
// Alpha of protocol version 200 or 300 (300 reads a second list per record), whose
// answer is a record count, an unused count and the records, or the UMC body,
// whose answer is a 64-bit record count and its records. Whatever the counts say, the
// walk must stay inside the data, leave every info it touched consistent and
// leak nothing.
#include "fuzz_support.h"
#include "zu/mtp/mtp_device.h"
#include "zu/mtp/mtp_sonyalpha.h"
#include "zu/mtp/mtp_sonyumc.h"

namespace {

using namespace zu;

// Codes the table holds: those the adjustments treat specially, and a plain one.
constexpr u16 kCodes[] = {0x5004, 0x5007, 0x500E, 0x5010, 0x5013, 0xD203, 0xD20D,
                          0xD20F, 0xD215, 0xD21E, 0xD254, 0xD25D, 0xD2C1};
constexpr u16 kUmcCodes[] = {0xD6B7, 0xD6B9, 0xD6BF, 0xD6C3, 0xD6C6, 0xD6EA, 0xD6F0, 0xD6F2};

void add_property(mtpdevice_t& dev, u16 code) {
  void* mem = memory_alloc(sizeof(mtppropertyinfo_t), alignof(mtppropertyinfo_t), tag_make("mtp"), 0);
  if (!mem) return;
  mtppropertyinfo_t* info = static_cast<mtppropertyinfo_t*>(mem);
  mtppropertyinfo_init(*info);
  mtppropertyinfo_set_code(*info, dev.protocol, code);
  mtppropertyinfo_t** entry = nullptr;
  if (!hashtable_insert(dev.properties, info, entry)) {
    mtppropertyinfo_free(*info);
    memory_free(info);
  }
}

void run(const uint8_t* data, size_t size) {
  mtpdevice_t dev;
  mtpdevice_init(dev);
  mtpbuffer_t buf;
  mtpbuffer_init(buf);
  fuzz::load(buf, data + 1, size - 1);
  if (data[0] & 2) {
    dev.protocol = MTPPROTOCOL_SonyUMC;
    dev.hooks.compute_str = mtpumc_compute_str;
    for (u16 code : kUmcCodes) add_property(dev, code);
    mtpumc_apply_all_properties(dev, buf);
    mtpbuffer_free(buf);
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
    return;
  }
  dev.protocol = MTPPROTOCOL_SonyAlpha;
  dev.hooks.compute_str = mtpsony_compute_str;
  dev.sony.protocol_version = data[0] & 1 ? 300 : 200;
  for (u16 code : kCodes) add_property(dev, code);
  mtpsony_apply_all_properties(dev, buf);
  for (u16 code : kCodes) {
    const mtppropertyinfo_t* info = mtpdevice_find_property(dev, code);
    if (!info || !info->is_valid) continue;
    if (info->formflag == MTPFORMFLAG_Enumeration &&
        info->dataset.values.type == mtpdatatype_to_array(info->current_value.type) &&
        mtpdatatype_is_integer(info->current_value.type) &&
        !mtpvalue_contains(info->dataset.values, info->current_value))
      abort();  // the current value is always one of the offered ones
  }
  mtpbuffer_free(buf);
  mtpdevice_clear_updates(dev);
  mtpdevice_free(dev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool warm = [] {
    // What a session makes on first use and keeps (the thread's scratch strings
    // and log line, the name tables) is made here: a Range record, whose log
    // line is the longest, applied once.
    static const uint8_t kRange[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0xD2, 4, 0, 1, 0, 0x7C, 0x15, 0x7C, 0x15,
                                     1, 0xC4, 0x09, 0xAC, 0x26, 0x64, 0};
    run(kRange, sizeof(kRange));
    return true;
  }();
  (void)warm;
  const fuzz::round_t round = fuzz::round_begin();
  run(data, size);
  fuzz::round_end(round);
  return 0;
}
