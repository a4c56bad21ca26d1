// The part of each transport kind (USB, test), which each kind installs here when
// it starts; a kind without one has transports that never open.
#include <atomic>

#include "zu/transport/transport.h"

namespace zu {

namespace {
std::atomic<const transportkind_t*> g_kinds[TRANSPORTTYPE_Unknown] = {};
}  // namespace

const transportkind_t* transportkind_get(u32 kind) {
  return kind < TRANSPORTTYPE_Unknown ? g_kinds[kind].load(std::memory_order_acquire) : nullptr;
}

const transportkind_t* transportkind_set(u32 kind, const transportkind_t* part) {
  zu_ASSERT(kind < TRANSPORTTYPE_Unknown);
  if (kind >= TRANSPORTTYPE_Unknown) return nullptr;
  return g_kinds[kind].exchange(part, std::memory_order_acq_rel);
}

}  // namespace zu
