/*
 * Looks up a code's name by binary search, so the table's entries must be sorted by ascending
 * code; an absent code gives null.
 */
#include "zu/mtp/mtp_codenames.h"

namespace zu {

const string_t* codenames_find(const codenames_t& table, u32 code) {
  u32 lo = 0, hi = table.count;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    const u32 at = table.entries[mid].code;
    if (at == code) return &table.entries[mid].name;
    if (at < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace zu
