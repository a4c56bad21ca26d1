#pragma once
// What the camera benchmarks share: simulated cameras attached to the transport
// manager, the capture command each sends as its latch goes, and the median of
// their rounds.
#include <string>
#include <vector>

#include "zu/transport/transport_manager.h"

namespace zu {

// The ports the test driver lists its cameras on (camera i on port i mod 6).
constexpr s32 BENCH_TestPorts = 6;

// Sets a configuration value as a command-line setting would.
void bench_set_config(const char* key, const std::string& value);

// Attaches `count` simulated cameras; their devices, in camera order (fewer when
// some did not attach).
std::vector<trdevice_t> bench_attach_cameras(trmanager_t& m, s32 count);

// A camera's capture as a latch thread runs it: held at `latch`, then the capture command.
void bench_capture_at_latch(mtpdevice_t& mtp, s32 latch);

f64 bench_median(std::vector<f64> v);

// The process's resident size in MB (10^6 bytes), from /proc/self/statm.
f64 bench_resident_mb();

}  // namespace zu
