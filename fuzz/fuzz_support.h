#pragma once
// Shared set-up of the fuzz targets: the core comes up once (and goes down at
// exit), with a vocabulary of field and message names registered; every input
// runs inside a round that aborts when it leaks a block or trips an assertion.
#include <cstddef>
#include <cstdint>

#include "zu/core/core_string.h"

namespace zu::fuzz {

void start();

struct round_t {
  u32 blocks;
  u64 asserts;
};
round_t round_begin();
void round_end(const round_t& r);

// The input as a string: up to its first NUL byte (strings never hold one).
void input_string(string_t& s, const uint8_t* data, size_t size);

}  // namespace zu::fuzz
