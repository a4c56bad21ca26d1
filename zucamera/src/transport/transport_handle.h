#pragma once
// Devices and objects are handles on reference-counted records (memory blocks):
// sharing adds a reference, releasing drops one and empties the handle.
#include "zu/core/core_memory.h"

namespace zu {

template <class Handle>
void handle_release(Handle& obj) {
  if (obj.record) memory_free(obj.record);
  obj.record = nullptr;
}

template <class Handle>
void handle_set(Handle& dst, const Handle& src) {
  auto* keep = src.record;
  if (keep) memory_addref(keep);
  handle_release(dst);
  dst.record = keep;
}

}  // namespace zu
