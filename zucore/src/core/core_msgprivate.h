#pragma once
// Shared between the message units, not part of the interface.
#include "zu/core/core_msg.h"

namespace zu {

// Whether the body of a message may be walked (its whole tree is sound); checks
// silently, so the dump can be safe on any message.
bool msg_body_is_sound(const msg_t* msg);

inline const msgdata_t* msgdata_at(const void* base, u64 offset) {
  return reinterpret_cast<const msgdata_t*>(static_cast<const u8*>(base) + offset);
}

}  // namespace zu
