/*
 * Cuts a byte stream into messages that stay in the framer's own buffer. A caller reserves room,
 * writes into it, commits the count that arrived, then calls msgframer_next until it returns null.
 * Reading only moves the offset; the framed bytes are dropped by the next reserve, so a returned
 * message has to be used before then. After a stream error the failed flag makes reserve and next
 * return null until a reset or a new init.
 */
#include "zu/core/core_msgframer.h"

#include <cstring>

#include "zu/core/core_context.h"

namespace zu {
namespace {

msg_t* stream_error(msgframer_t& obj, const char* reason, u64 value) {
  obj.failed = true;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Message, "msgframer stream error: %s (%llu)", reason,
             (unsigned long long)value);
  return nullptr;
}

u32 read_u32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void msgframer_init(msgframer_t& obj) {
  obj = msgframer_t{};
  buffer_init(obj.buffer);
  buffer_set_tag(obj.buffer, tag_make("mfr"));
  buffer_set_flags(obj.buffer, BUFFERFLAG_AutoResize);
}

void msgframer_free(msgframer_t& obj) {
  buffer_free(obj.buffer);
  obj.offset = 0;
  obj.reserved = 0;
}

u8* msgframer_reserve(msgframer_t& obj, u64 n) {
  obj.reserved = 0;
  if (obj.failed || n == 0) return nullptr;
  zu_ASSERT_TEXT(obj.offset <= buffer_num_bytes(obj.buffer), "obj.offset <= buffer_num_bytes(obj.buffer)");
  // Framed bytes are dropped first, which brings an unfinished message to the front. With 100
  // bytes held and offset 40, 60 remain and the caller writes from byte 60 on.
  if (obj.offset > 0) {
    if (!buffer_consume(obj.buffer, obj.offset)) return nullptr;
    obj.offset = 0;
  }
  u64 held = buffer_num_bytes(obj.buffer);
  void* out = nullptr;
  if (!buffer_lock(obj.buffer, held + n, out)) return nullptr;
  obj.reserved = n;
  return static_cast<u8*>(out) + held;
}

void msgframer_commit(msgframer_t& obj, u64 n) {
  if (!zu_ASSERT_TEXT(n <= obj.reserved, "num_bytes <= obj.reserved")) n = obj.reserved;
  // A reservation may be committed in parts: of 100 reserved bytes, a commit of 60 leaves 40 that
  // may still follow.
  obj.reserved -= n;
  buffer_set_num_bytes(obj.buffer, buffer_num_bytes(obj.buffer) + n);
}

// Null means either that more bytes are needed or that the stream failed; msgframer_has_error
// tells the two apart.
msg_t* msgframer_next(msgframer_t& obj) {
  if (obj.failed) return nullptr;
  u64 total = buffer_num_bytes(obj.buffer);
  if (!zu_ASSERT_TEXT(obj.offset <= total, "obj.offset <= buffer_num_bytes(obj.buffer)")) return nullptr;
  u64 have = total - obj.offset;
  if (have == 0) return nullptr;
  u8* p = static_cast<u8*>(obj.buffer.mem) + obj.offset;
  // The marker and the declared size are judged as soon as they arrive, so a
  // broken stream is refused before the framer waits for (and buffers) its bytes.
  if (have >= 4 && read_u32(p) != MSG_MARKER) return stream_error(obj, "wrong marker", read_u32(p));
  if (have < 8) return nullptr;
  u32 size = read_u32(p + 4);
  if (size < sizeof(msg_t) || size > MSGFRAMER_MAX_BYTES) return stream_error(obj, "bad message size", size);
  if (have < size) return nullptr;
  const msg_t* msg = msg_from_bytes(p, have);
  if (!msg) return stream_error(obj, "malformed message header", size);
  obj.offset += size;
  if ((msg->flags & MSGFLAG_TransportLayer) == 0)
    msg_log_dump(LOGLEVEL_Trace, LOGCATEGORY_Message, "new message framed:\n", msg);
  return reinterpret_cast<msg_t*>(p);
}

bool msgframer_has_error(const msgframer_t& obj) { return obj.failed; }

void msgframer_reset(msgframer_t& obj) {
  buffer_clear(obj.buffer);
  obj.offset = 0;
  obj.reserved = 0;
  obj.failed = false;
}

}  // namespace zu
