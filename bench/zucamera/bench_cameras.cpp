/*
 * Sets up simulated cameras through the configuration and the transport manager, fires their
 * captures, and reduces a benchmark's samples to a median and a resident size.
 */
#include "bench_cameras.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "zu/core/core_record.h"

namespace zu {

void bench_set_config(const char* key, const std::string& value) {
  stringrecord_t r;
  stringrecord_init(r);
  string_t k, v;
  string_init_const(k, key);
  string_init(v);
  string_set_std(v, value);
  stringrecord_open_default(r, k, v);
  stringrecord_set(r, v);
  stringrecord_free(r);
  string_free(v);
}

std::vector<trdevice_t> bench_attach_cameras(trmanager_t& m, s32 count) {
  bench_set_config("zucamera.num_test_devices", std::to_string(count));
  // Detection comes after the count is set, so that the cameras looked up below can be there to
  // find.
  trmanager_detect_devices(m);
  std::vector<trdevice_t> devices;
  for (s32 i = 0; i < count; ++i) {
    trdevice_t d;
    trdevice_init(d);
    string_t key;
    string_init(key);
    // Camera 7 is on port 7 % 6 = 1, so its key ends in TEST_1_7.
    string_printf(key, "Nikon|D5300|TEST_%d_%d", i % BENCH_TestPorts, i);
    if (trmanager_find_device(m, key, d)) devices.push_back(d);
    string_free(key);
  }
  return devices;
}

void bench_capture_at_latch(mtpdevice_t& mtp, s32 latch) {
  mtp.io.set_latch(u32(latch), mtp.io.userctx);
  mtp.io.execute(MTPPROTOCOL_Nikon, MTPOP_InitiateCapture, nullptr, 0, mtp.io.userctx);
}

f64 bench_median(std::vector<f64> v) {
  std::sort(v.begin(), v.end());
  // An even count gives the upper of the two middle values, not their mean: {1, 2, 3, 4} gives 3.
  return v.empty() ? 0 : v[v.size() / 2];
}

f64 bench_resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The second field counts resident pages; a failed open or parse leaves it 0, so the result is
    // 0 MB.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return f64(resident) * f64(sysconf(_SC_PAGESIZE)) / 1e6;
}

}  // namespace zu
