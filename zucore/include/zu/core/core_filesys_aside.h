#pragma once
// Keeping an unreadable stored file aside, as `filesys_set_aside` does, for a
// caller that tells the user where it went: `kept_as` gets the new name.
#include "zu/core/core_string.h"

namespace zu {

bool filesys_set_aside_as(const string_t& path, u32 category, string_t& kept_as);

}  // namespace zu
