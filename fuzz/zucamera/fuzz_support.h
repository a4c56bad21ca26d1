#pragma once
// What every camera fuzz target shares: the input framed as a data-in phase, and
// the core's round around each input (the core comes up once per process; a round
// aborts on an assertion or a block the input left behind): camera data, however
// broken, must be refused cleanly.
#include <cstdlib>

#include "../zucore/fuzz_support.h"
#include "zu/mtp/mtp_buffer.h"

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

}  // namespace zu::fuzz
