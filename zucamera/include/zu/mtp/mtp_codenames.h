#pragma once
// Name tables for sparse codes (PTP operations, properties, value texts ...): a
// constant array of {code, name} sorted by code, searched by bisection. Tables are
// built at compile time with codenames_make, which refuses unsorted or doubled codes.
#include <cstddef>

#include "zu/core/core_string.h"

namespace zu {

struct codename_t {
  u32 code;
  string_t name;
};

struct codenames_t {
  const codename_t* entries;  // strictly increasing codes
  u32 count;
};

consteval bool codenames_is_strictly_sorted(const codename_t* entries, size_t count) {
  for (size_t i = 1; i < count; ++i)
    if (entries[i - 1].code >= entries[i].code) return false;
  return true;
}

// A table view over a constant array; fails to compile when the codes are not
// strictly increasing (a doubled or misplaced row).
template <size_t N>
consteval codenames_t codenames_make(const codename_t (&entries)[N]) {
  if (!codenames_is_strictly_sorted(entries, N)) throw "codename table is not strictly sorted by code";
  return codenames_t{entries, u32(N)};
}

// The name of `code`, or null when the table does not hold it.
const string_t* codenames_find(const codenames_t& table, u32 code);

}  // namespace zu
