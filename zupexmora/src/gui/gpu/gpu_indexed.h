#pragma once
// Records kept by a grid object's index number (its GPU camera or photo, a
// scene's per-camera state): the array grows with empty slots until the index
// fits, and the slot is filled on first use.
#include "zu/core/inline/core_array.h"

namespace zu {

// The slot of `index`, or null when the array could not grow.
template <class T>
T* indexed_slot(array_t<T>& a, u64 index) {
  while (array_size(a) <= index)
    if (!array_append(a, T{})) return nullptr;
  return array_get(a, index);
}

}  // namespace zu
