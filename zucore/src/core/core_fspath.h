#pragma once
// A core text as a Boost path, for the files that hand paths to Boost.Filesystem.
#include <boost/filesystem/path.hpp>

#include "zu/core/core_string.h"

namespace zu {

inline boost::filesystem::path fspath_from(const string_t& s) { return boost::filesystem::path(string_cstr(s)); }

}  // namespace zu
