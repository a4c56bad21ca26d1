#pragma once
// What the file code shares between whole-file saves and the safe save.
#include <cstdio>
#include <string>

#include "zu/core/core_file.h"

namespace zu {

// The C library's text for an error number.
std::string error_text(int err);
// What is written for a buffer: without its final NUL when it is a text.
u64 save_length(const buffer_t& buffer, u32 flags);
// Writes the optional mark and the bytes to an open stream; false on a short write.
bool write_contents(FILE* fp, const string_t& path, const buffer_t& buffer, u32 flags);

enum safesave_t { SAFESAVE_Saved, SAFESAVE_NoTemporary, SAFESAVE_Failed };
// NoTemporary: no temporary file could be made, and only then may the caller write
// the target in place; Failed: the target was left as it was.
safesave_t safe_save(const string_t& path, const buffer_t& buffer, u32 flags);

}  // namespace zu
