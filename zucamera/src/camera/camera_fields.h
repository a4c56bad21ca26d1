#pragma once
// Readers shared by the record readers: each stores a present field when it
// differs from the member and says whether it did.
#include "zu/core/core_msg.h"

namespace zu {

// Any numeric or boolean member, through the matching msgdata_get_ reader.
template <class T>
bool field_update(const msgdata_t* fields, u16 id, T& target,
                  bool (*get)(const msgdata_t*, const msgdata_t**, u16, T&)) {
  T v{};
  if (!get(fields, nullptr, id, v) || v == target) return false;
  target = v;
  return true;
}

inline bool field_update_str(const msgdata_t* fields, u16 id, string_t& target) {
  bool changed = false;
  msgdata_update_str(fields, nullptr, id, changed, target);
  return changed;
}

// An enumerated member sent as its name. A name outside the table gives `unknown`,
// which is stored only when `take_unknown`.
template <class E>
bool field_update_enum(const msgdata_t* fields, u16 id, E& target, E (*from_name)(const string_t&), E unknown,
                       bool take_unknown) {
  string_t name;
  string_init(name);
  bool changed = false;
  if (msgdata_get_str(fields, nullptr, id, name)) {
    const E v = from_name(name);
    if (v != target && (take_unknown || v != unknown)) {
      target = v;
      changed = true;
    }
  }
  string_free(name);
  return changed;
}

}  // namespace zu
