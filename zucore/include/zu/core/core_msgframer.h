#pragma once
// Cuts a received byte stream into messages. The owner reserves room, receives
// into it, commits what arrived and takes complete messages out. Bytes that
// cannot start a message stop the framer until it is reset.
#include "zu/core/core_msg.h"

namespace zu {

// No message of this system comes near this size (a field holds at most
// MSGDATA_MAX_SIZE bytes); a stream that declares more is broken or hostile, and
// is refused before any byte of it is buffered.
constexpr u64 MSGFRAMER_MAX_BYTES = 128 * 1048576;

struct msgframer_t {
  buffer_t buffer;  // received bytes ("mfr", AutoResize)
  u64 offset;       // first byte not yet returned as a message
  u64 reserved;     // room handed out by the last reserve
  bool failed;      // a stream error: nothing more until reset
};

void msgframer_init(msgframer_t& obj);
void msgframer_free(msgframer_t& obj);
// Drops the bytes already returned, then makes room for n more bytes after those
// held and returns where they go; null after a stream error or when no memory.
u8* msgframer_reserve(msgframer_t& obj, u64 n);
void msgframer_commit(msgframer_t& obj, u64 n);
// The next complete message, valid until the next reserve or reset; null when the
// bytes do not form one yet, or after a stream error.
msg_t* msgframer_next(msgframer_t& obj);
bool msgframer_has_error(const msgframer_t& obj);
void msgframer_reset(msgframer_t& obj);

}  // namespace zu
