#pragma once
// Whether photos can be saved in the photo folder, asked the way a download
// would find out: by making a file there. A folder that is read-only, full or
// not allowed to this user keeps every photo on its camera, so the window shows
// the reason where the operator looks.
#include "zu/core/core_string.h"

namespace zu {

// Below this much free space a photo cannot be counted on to fit.
constexpr u64 PHOTOFOLDER_MinFreeBytes = 64ull << 20;

// 0 when a file can be made in the folder (or, when it is not there yet, in the
// nearest parent it would be made in) and the space left holds a photo; else
// the errno of the failure (ENOSPC for a folder too full).
s32 photofolder_probe(const string_t& folder);
// The words shown for a probe's failure, e.g. "the folder is read-only".
const char* photofolder_reason(s32 error);

}  // namespace zu
