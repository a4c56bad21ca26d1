/*
 * Searches name tables from the front: text to an index, and a flag value to its name, with
 * names[0] for any other value.
 */
#include "zu/core/core_names.h"

namespace zu {

u32 enumnames_from_name(const enumnames_t& t, const string_t& name) {
  for (u32 i = 0; i <= t.count; ++i)
    if (string_ieq(t.names[i], name)) return i;
  return t.count;
}

const string_t& flagnames_name(const flagnames_t& t, u64 bits) {
  for (u32 i = 0; i < t.count; ++i)
    if (bits == (u64(t.first_bit) << i)) return t.names[i + 1];
  return t.names[0];
}

}  // namespace zu
