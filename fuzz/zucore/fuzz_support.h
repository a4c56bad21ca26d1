#pragma once
// Shared set-up of the fuzz targets: the core comes up once (and goes down at
// exit), with a vocabulary of field and message names registered; every input
// runs inside a round that aborts when it leaks a block or trips an assertion.
#include <cstddef>
#include <cstdint>

#include "zu/core/core_json.h"
#include "zu/core/core_msg.h"

namespace zu::fuzz {

void start();

struct round_t {
  u32 blocks;
  u64 asserts;
  u32 first_seq;  // allocation number of the round's first block
};
round_t round_begin();
void round_end(const round_t& r);

// Parses the input (up to its first NUL byte: strings never hold one).
bool input_json(jsondoc_t& doc, const uint8_t* data, size_t size);
// Aborts unless the text parses, to `nodes` nodes when that is not 0.
void require_json(const string_t& text, u64 nodes);
// Writes the message as JSON; text that comes out must parse again.
void msg_to_json(const msg_t* msg, bool pretty);

}  // namespace zu::fuzz
