// The message builder: one growing block, reused from message to message. While a
// container is open its num_bytes holds the offset of its parent container and its
// next_offset its own offset; both get their final values when it is closed.
#include <cstring>

#include "zu/core/core_memory.h"
#include "zu/core/core_msg.h"

namespace zu {
namespace {

// Builds messages in a single block as a header followed by a tree of nodes tied together by
// relative offsets. A caller locks the writer, pushes the root container, adds fields or nested
// containers, pops each container and unlocks once the message is no longer needed. All space
// comes from msgwriter_reserve, which may move the block, so positions are kept as offsets and
// pointers are fetched again after each reserve. The current container and its last child are the
// shared state that decides where the next node is linked.
msg_t* header_at(msgwriter_t& w, u32 offset) { return reinterpret_cast<msg_t*>(w.data + offset); }

// Links the node at `node`, the last thing in the block, into the open container.
void link_node(msgwriter_t& w, u32 node) {
  // Offset 0 can mean "none" for both fields because a message header always precedes the first
  // node. The first child is reached through the parent's base_offset, later ones through the
  // next_offset of the sibling before; a node at 120 after one at 100 stores 20 there.
  if (w.last_child) {
    msgdata_t* prev = msgwriter_node(w, w.last_child);
    zu_ASSERT_TEXT(prev->next_offset == 0, "prev->next_offset == 0");
    prev->next_offset = node - w.last_child;
  } else if (w.current) {
    msgdata_t* parent = msgwriter_node(w, w.current);
    zu_ASSERT_TEXT(parent->base_offset == 0, "parent->base_offset == 0");
    parent->base_offset = node - w.current;
  }
  w.last_child = node;
}

// Appends a node (and room for its payload) and links it into the open container.
bool append_node(msgwriter_t& w, u16 id, u32 datatype, u64 num_bytes, u32 alignment, u32& offset) {
  // Such a field would fail validation everywhere it is sent.
  if (num_bytes > MSGDATA_MAX_SIZE) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Message, "message field too large: %llu bytes",
               (unsigned long long)num_bytes);
    return false;
  }
  u32 node = 0;
  if (!msgwriter_reserve(w, sizeof(msgdata_t), 4, node)) return false;
  u32 payload = 0;
  if (num_bytes > 0 && !msgwriter_reserve(w, num_bytes, alignment, payload)) {
    // Gives the node's space back, so a failed field leaves no unlinked node in the message.
    w.num_bytes = node;
    return false;
  }
  // Fetched only now, since reserving the payload may have moved the block.
  msgdata_t* n = msgwriter_node(w, node);
  n->num_bytes = u32(num_bytes);
  n->field = id;
  n->datatype = u8(datatype);
  n->reserved = 0;
  n->next_offset = 0;
  // Counted from the node itself, so a tree stays valid wherever it is copied. A node at 100 with
  // its payload at 120 stores 20; 0 means no payload.
  n->base_offset = num_bytes > 0 ? payload - node : 0;
  link_node(w, node);
  offset = node;
  return true;
}

}  // namespace

msgdata_t* msgwriter_node(msgwriter_t& w, u32 offset) { return reinterpret_cast<msgdata_t*>(w.data + offset); }

void msgwriter_init(msgwriter_t& w) { w = msgwriter_t{}; }

void msgwriter_free(msgwriter_t& w) {
  memory_free(w.data);
  w = msgwriter_t{};
}

// Keeps the block and its capacity for the next message, but drops the lock without wiping the old
// header as msgwriter_unlock does.
void msgwriter_clear(msgwriter_t& w) {
  w.num_bytes = 0;
  w.header_offset = 0;
  w.current = 0;
  w.last_child = 0;
  w.depth = 0;
  w.is_locked = false;
}

// Starts again at the front of the block, so messages built earlier in this writer get
// overwritten.
void msgwriter_lock(msgwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked == false, "obj.is_locked == false");
  w.is_locked = true;
  w.num_bytes = 0;
  w.header_offset = 0;
  w.current = 0;
  w.last_child = 0;
  w.depth = 0;
}

void msgwriter_unlock(msgwriter_t& w) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  w.is_locked = false;
  // A stale pointer to the message now fails every marker check.
  if (w.data && u64(w.header_offset) + sizeof(msg_t) <= w.num_bytes)
    std::memset(w.data + w.header_offset, 0, sizeof(msg_t));
}

// Hands out space at the end of the block and returns its offset. On failure the writer is
// unchanged. The new bytes are not cleared; the caller has to fill them.
bool msgwriter_reserve(msgwriter_t& w, u64 num_bytes, u32 alignment, u32& offset) {
  if (!zu_ASSERT_TEXT(num_bytes > 0, "num_bytes > 0")) return false;
  if (!zu_ASSERT_TEXT(alignment <= 16 && (alignment & (alignment - 1)) == 0, "alignment is 0 or a power of 2 up to 16"))
    return false;
  // A mask, not a division: every field of a message passes here.
  const u64 mask = alignment ? u64(alignment) - 1 : 0;
  // With 13 bytes used and alignment 8, (13 + 7) & ~7 gives 16. Alignment 0 makes the mask 0 and
  // leaves the position as it is.
  u64 start = (u64(w.num_bytes) + mask) & ~mask;
  if (start + num_bytes >= w.capacity) {
    // The first reserve of 64 bytes makes a block of 1088, and the next growth more than doubles
    // that, so long messages are copied few times. The size must fit in 32 bits because offsets
    // and capacity do.
    u64 size = num_bytes + 2 * u64(w.capacity) + 1024;
    if (size > UINT32_MAX) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Message, "message too large: %llu bytes", (unsigned long long)size);
      return false;
    }
    u8* block = static_cast<u8*>(memory_alloc(size, 16, tag_make("msg"), 0));
    if (!block) return false;
    if (w.num_bytes) std::memcpy(block, w.data, w.num_bytes);
    // Freed only after the copy. Pointers into the old block, finished messages included, are
    // invalid from here on.
    memory_free(w.data);
    w.data = block;
    w.capacity = u32(size);
  }
  // Gaps are zeroed: no stale bytes of an earlier message go out on the wire.
  if (start > w.num_bytes) std::memset(w.data + w.num_bytes, 0, start - w.num_bytes);
  w.num_bytes = u32(start + num_bytes);
  offset = u32(start);
  return true;
}

// Leaves the payload unset for the caller to fill through `offset`; fields need an open container.
bool msgwriter_add_node(msgwriter_t& w, u16 id, u32 datatype, u64 num_bytes, u32 alignment, u32& offset) {
  if (!zu_ASSERT_TEXT(w.is_locked, "obj.is_locked")) return false;
  if (!zu_ASSERT_TEXT(w.depth > 0, "obj.depth > 0")) return false;
  return append_node(w, id, datatype, num_bytes, alignment, offset);
}

bool msgwriter_add_field(msgwriter_t& w, u16 id, u32 datatype, u64 num_bytes, u32 alignment, const void* src) {
  u32 offset = 0;
  if (!msgwriter_add_node(w, id, datatype, num_bytes, alignment, offset)) return false;
  // An empty field never reads `src`, which may then be null.
  if (num_bytes > 0) {
    msgdata_t* n = msgwriter_node(w, offset);
    std::memcpy(reinterpret_cast<u8*>(n) + n->base_offset, src, num_bytes);
  }
  return true;
}

// Copies a finished node with everything below it. `bytes` must lie outside this writer's block,
// since the reserve may free that block before the copy.
bool msgwriter_add_subtree(msgwriter_t& w, const void* bytes, u64 num_bytes, u32 phase) {
  if (!zu_ASSERT_TEXT(w.is_locked, "obj.is_locked")) return false;
  if (!zu_ASSERT_TEXT(w.depth > 0, "obj.depth > 0")) return false;
  if (!zu_ASSERT_TEXT(phase % 4 == 0 && phase < 16, "phase % 4 == 0 && phase < 16")) return false;
  if (num_bytes < sizeof(msgdata_t) || num_bytes > MSGDATA_MAX_SIZE) return false;
  // Moves the node to an offset that leaves `phase` modulo 16, so payloads inside keep the
  // alignment they had at that phase. With 90 bytes used and phase 4 the pad is 10, and the node
  // lands at 100, which is 6 * 16 + 4.
  const u64 pad = (u64(phase) - w.num_bytes) & 15;
  u32 at = 0;
  if (!msgwriter_reserve(w, pad + num_bytes, 0, at)) return false;
  std::memset(w.data + at, 0, pad);
  const u32 node = at + u32(pad);
  std::memcpy(w.data + node, bytes, num_bytes);
  // The copied link pointed to a sibling in the source tree.
  msgwriter_node(w, node)->next_offset = 0;
  link_node(w, node);
  return true;
}

// Opens a container. At depth 0 it also starts a message, and `id` becomes the message id while
// the root node gets field id 0; deeper down `id` is the field id.
bool msgwriter_push(msgwriter_t& w, u16 id, u32 datatype) {
  if (!zu_ASSERT_TEXT(w.is_locked, "obj.is_locked")) return false;
  if (!zu_ASSERT_TEXT(datatype == MSGDATATYPE_Object || datatype == MSGDATATYPE_Array,
                      "datatype == MSGDATATYPE_Object || datatype == MSGDATATYPE_Array"))
    return false;
  // Readers refuse deeper trees.
  if (w.depth >= MSGDATA_MAX_DEPTH) return false;
  u32 node = 0;
  if (w.depth == 0) {
    u32 header = 0;
    if (!msgwriter_reserve(w, sizeof(msg_t), 4, header)) return false;
    // Without this the root would be linked to a node of a previous message.
    w.current = 0;
    w.last_child = 0;
    if (!append_node(w, 0, datatype, 0, 0, node)) {
      w.num_bytes = header;
      return false;
    }
    w.header_offset = header;
    msg_t* msg = header_at(w, header);
    msg_init_header(msg);
    msg->msg_id = id;
    // With the 64-byte header at offset 0, the root node follows at 64.
    msg->data_offset = node - header;
  } else if (!append_node(w, id, datatype, 0, 0, node)) {
    return false;
  }
  msgdata_t* n = msgwriter_node(w, node);
  // Parked here, the parents form a stack inside the block itself, so nesting needs no other
  // memory.
  n->num_bytes = w.current;
  n->next_offset = node;
  w.depth++;
  w.current = node;
  w.last_child = 0;
  return true;
}

// Closes the innermost container. Only the pop that closes the root yields the message, so inner
// pops may pass null; the pointer lasts until the block moves or is reused.
bool msgwriter_pop(msgwriter_t& w, msg_t** msg) {
  if (msg) *msg = nullptr;
  if (w.depth <= 0 || w.current == 0) return false;
  u32 node = w.current;
  msgdata_t* n = msgwriter_node(w, node);
  u32 parent = n->num_bytes;
  // The container's own offset: once closed, it is the last child of its parent, and the next
  // field is linked after it.
  u32 saved = n->next_offset;
  n->next_offset = 0;
  // Counts from the first child to the end of the block. For a container at 64 with its first
  // child at 80 and the block ending at 120, this is 120 - 64 - 16 = 40.
  n->num_bytes = w.num_bytes - node - n->base_offset;
  w.depth--;
  w.current = parent;
  w.last_child = saved;
  if (w.depth > 0) return true;
  msg_t* header = header_at(w, w.header_offset);
  header->num_bytes = w.num_bytes - w.header_offset;
  if (zu_ASSERT_TEXT(msg != nullptr, "msg != nullptr")) *msg = header;
  return true;
}

bool msgwriter_copy(msgwriter_t& w, const msg_t* msg, msg_t** copy) {
  if (copy) *copy = nullptr;
  if (!msg || !copy) return false;
  u32 n = msg->num_bytes;
  // The length comes from the message itself and must at least cover a whole header.
  if (n < sizeof(msg_t)) return false;
  // The source may lie in this writer's block, which may move while it grows.
  const u8* src = reinterpret_cast<const u8*>(msg);
  // Noted as an offset before the reserve, because a comparison with the old address means nothing
  // once the block has moved.
  bool inside = w.data && src >= w.data && src < w.data + w.num_bytes;
  u64 src_offset = inside ? u64(src - w.data) : 0;
  u32 offset = 0;
  if (!msgwriter_reserve(w, n, 4, offset)) return false;
  if (inside) src = w.data + src_offset;
  std::memmove(w.data + offset, src, n);
  *copy = header_at(w, offset);
  return true;
}

bool msgwriter_add_bool(msgwriter_t& w, u16 id, bool value) {
  u8 b = value ? 1 : 0;
  return msgwriter_add_field(w, id, MSGDATATYPE_Bool, 1, 1, &b);
}

bool msgwriter_add_s32(msgwriter_t& w, u16 id, s32 value) {
  return msgwriter_add_field(w, id, MSGDATATYPE_S32, 4, 4, &value);
}

bool msgwriter_add_u32(msgwriter_t& w, u16 id, u32 value) {
  return msgwriter_add_field(w, id, MSGDATATYPE_U32, 4, 4, &value);
}

bool msgwriter_add_f32(msgwriter_t& w, u16 id, f32 value) {
  return msgwriter_add_field(w, id, MSGDATATYPE_F32, 4, 4, &value);
}

bool msgwriter_add_s64(msgwriter_t& w, u16 id, s64 value) {
  // The block is allocated on a 16-byte boundary, so an aligned offset also gives an aligned
  // address.
  return msgwriter_add_field(w, id, MSGDATATYPE_S64, 8, 8, &value);
}

bool msgwriter_add_u64(msgwriter_t& w, u16 id, u64 value) {
  return msgwriter_add_field(w, id, MSGDATATYPE_U64, 8, 8, &value);
}

bool msgwriter_add_str(msgwriter_t& w, u16 id, const string_t& value) {
  // The terminating zero is sent too, so an empty string takes 1 byte.
  return msgwriter_add_field(w, id, MSGDATATYPE_Str, string_length(value) + 1, 1, string_cstr(value));
}

bool msgwriter_add_astr(msgwriter_t& w, u16 id, const stringarray_t& value) {
  // Packed from the strings themselves: the character block of a split list also
  // holds the delimiters between them.
  u64 total = 0;
  // Each string counts with its terminator: "ab" and "c" make 3 + 2 = 5 bytes, and the copy loop
  // below must write exactly that many.
  for (u64 i = 0; i < stringarray_size(value); ++i) total += string_length(stringarray_get(value, i)) + 1;
  u32 offset = 0;
  if (!msgwriter_add_node(w, id, MSGDATATYPE_AStr, total, 1, offset)) return false;
  // An empty list is sent as a field without payload, where base_offset is 0 and there is nothing
  // to write to.
  if (total == 0) return true;
  msgdata_t* n = msgwriter_node(w, offset);
  u8* out = reinterpret_cast<u8*>(n) + n->base_offset;
  for (u64 i = 0; i < stringarray_size(value); ++i) {
    const string_t& s = stringarray_get(value, i);
    u64 len = string_length(s) + 1;
    std::memcpy(out, string_cstr(s), len);
    out += len;
  }
  return true;
}

bool msgwriter_add_raw(msgwriter_t& w, u16 id, const buffer_t& value) {
  return msgwriter_add_field(w, id, MSGDATATYPE_Raw, buffer_num_bytes(value), 1, buffer_bytes(value));
}

}  // namespace zu
