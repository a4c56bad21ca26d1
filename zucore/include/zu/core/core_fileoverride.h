#pragma once
// Reading a file a user drops into a folder to override a built-in one.
#include "zu/core/core_buffer.h"
#include "zu/core/core_string.h"

namespace zu {

// An override a user drops into a folder (a style, a sheet, an icon) is read only
// when it is a regular file of at most `max_bytes`, opened without blocking, so a
// named pipe or a device cannot stall the program and a huge file cannot exhaust
// it. A missing file is false without a word; any other refusal logs an Error in
// General naming the path. The text form refuses a NUL byte as the plain load does.
constexpr u64 FILE_OverrideMaxBytes = 2097152;
bool filesys_load_regular_str(const string_t& path, u64 max_bytes, buffer_t& buffer);
bool filesys_load_regular_text_str(const string_t& path, u64 max_bytes, string_t& text);

}  // namespace zu
