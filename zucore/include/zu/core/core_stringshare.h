#pragma once
// Texts that thousands of records repeat (a camera's key, a photo folder) kept
// once for the process.
#include "zu/core/core_string.h"

namespace zu {

// Points the text at the one block that holds the same bytes, made by the first
// text that asks and gone with the last text that uses it; a text in a block of
// its own otherwise keeps its block. The text reads, copies and changes as
// before (a change takes a block of its own). Literals, empty texts and texts in
// memory we do not own stay as they are. Thread-safe.
void string_share(string_t& s);
// True when the text's bytes are a shared block's (string_pack leaves it alone).
bool string_is_shared(const string_t& s);

}  // namespace zu
