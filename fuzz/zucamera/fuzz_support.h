#pragma once
// What every camera fuzz target shares: the input framed as a data-in phase, and
// the core's round around each input (the core comes up once per process; a round
// aborts on an assertion or a block the input left behind): camera data, however
// broken, must be refused cleanly.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../zucore/fuzz_support.h"
#include "zu/core/core_context.h"
#include "zu/core/core_memory.h"
#include "zu/grid/grid.h"
#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_device.h"

namespace zu::fuzz {

// A data phase as a transport delivers it, in pieces.
inline void load(mtpbuffer_t& buf, const u8* data, size_t size) {
  mtpbuffer_reset(buf);
  size_t at = 0;
  while (at < size) {
    size_t n = size - at < 512 ? size - at : 512;
    u8* p = nullptr;
    if (!mtpbuffer_reserve(buf, n, p)) abort();
    for (size_t i = 0; i < n; ++i) p[i] = data[at + i];
    mtpbuffer_commit(buf, n);
    at += n;
  }
}

// A camera that answers every read OK with the same bytes (io.read, with the
// bytes as userctx).
struct answer_t {
  const u8* data;
  size_t size;
};

inline u32 read_answer(u32, u32, const u32*, u32, mtpbuffer_t& buffer, void* userctx) {
  const answer_t& a = *static_cast<const answer_t*>(userctx);
  load(buffer, a.data, a.size);
  return 0x2001;
}

// A device whose every read is answered with the bytes (which outlive it); its
// updates are let go with it.
struct answering_device_t {
  mtpdevice_t dev;
  answer_t answer;
  answering_device_t(const u8* data, size_t size) : answer{data, size} {
    mtpdevice_init(dev);
    dev.io.read = read_answer;
    dev.io.userctx = &answer;
  }
  ~answering_device_t() {
    mtpdevice_clear_updates(dev);
    mtpdevice_free(dev);
  }
  answering_device_t(const answering_device_t&) = delete;
  answering_device_t& operator=(const answering_device_t&) = delete;
};

// Counts the leak lines of the core's shutdown report.
inline u64& leak_lines() {
  static u64 n = 0;
  return n;
}

inline void on_log_line(void*, u32, u32, const char* text, u64 length) {
  static const char needle[] = "memory leak";
  std::string_view line(text, length);
  if (line.find(needle) != std::string_view::npos) leak_lines()++;
}

// Whole-session targets (records, grid messages, a device session) bring the
// core up and down around each input instead of running in a round, since their
// first input creates the process-wide singletons a round would count as left
// behind; they are built without the shared core set-up.
// The core comes up for each input and goes down after it, so that its leak
// report covers exactly what the input left behind.
inline void checks_begin() {
  static bool once = [] {
    log_set_console(false);
    log_set_capture(on_log_line, nullptr);
    return true;
  }();
  (void)once;
  assert_reset();
  leak_lines() = 0;
  context_create();
}

inline void checks_end() {
  context_destroy();
  if (assert_count() != 0) {
    std::fprintf(stderr, "assertion on camera data: %s\n", assert_last_text().c_str());
    abort();
  }
  if (leak_lines() != 0) {
    std::fprintf(stderr, "blocks left behind: %llu\n", (unsigned long long)leak_lines());
    abort();
  }
}

// A started grid named "fuzz" at 10.0.0.1, for the targets that talk to a grid.
inline void grid_open(grid_t& grid) {
  gridsetup_t setup;
  gridsetup_init(setup);
  string_set_const(setup.name, "fuzz");
  string_set_const(setup.version, "v4.1");
  grid_init(grid, setup);
  gridsetup_free(setup);
  if (!grid_start(grid)) abort();
  grid_set_local_address(grid, ZU_STR("10.0.0.1"), ZU_STR("tcp://10.0.0.1:7000"));
}

inline void grid_close(grid_t& grid) {
  grid_stop(grid);
  grid_free(grid);
}

}  // namespace zu::fuzz
