#pragma once
// Slot objects for record and resource tests that count how often they are made
// and freed, so a reference count that goes wrong shows as an early, late or
// missing free.
#include <atomic>

#include "zu/core/core_memory.h"

namespace zu::test {

inline std::atomic<int> g_made{0};
inline std::atomic<int> g_freed{0};

inline void counted_reset() {
  g_made = 0;
  g_freed = 0;
}

inline void* counted_make() {
  g_made++;
  return memory_alloc(8, 0, tag_make("tob"), MEMORYFLAG_ZeroClear);
}

inline void counted_atfree(void* ptr, void*) {
  g_freed++;
  memory_free(ptr);
}

}  // namespace zu::test
