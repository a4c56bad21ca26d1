#pragma once
// The binary message: a 64-byte header followed by a tree of 16-byte field nodes
// whose links are offsets relative to the node that holds them, so a message is
// copied, queued and sent as plain little-endian bytes. The builder, the readers,
// the validator and the text dump.
#include <bit>

#include "zu/core/core_ag.h"
#include "zu/core/core_stringarray.h"

namespace zu {

static_assert(std::endian::native == std::endian::little, "messages are little-endian in memory");

constexpr u32 MSG_MARKER = 0x0000757A;  // "zu"
// Largest payload of a field that the validator accepts.
constexpr u32 MSGDATA_MAX_SIZE = 99999999;
// Containers lie at most this many levels below the root; the builder refuses to
// open a deeper one and the validator rejects one with children at this level.
constexpr s32 MSGDATA_MAX_DEPTH = 32;

// Packed (alignment 1): a message received in a stream may start at any address.
struct __attribute__((packed)) msg_t {
  u32 marker;
  u32 num_bytes;
  u32 data_offset;
  u32 seq_num;
  u32 user_id;
  u16 msg_id;
  u16 reserved0;
  u32 msg_type;
  u32 flags;
  u32 reserved1;
  u32 src_id;
  u32 src_session;
  u32 reserved2;
  u32 dst_id;
  u32 dst_session;
  u64 reserved3;
};
static_assert(sizeof(msg_t) == 64);

struct __attribute__((packed)) msgdata_t {
  u32 num_bytes;
  u16 field;
  u8 datatype;
  u8 reserved;
  u32 next_offset;
  u32 base_offset;
};
static_assert(sizeof(msgdata_t) == 16);

// Header ------------------------------------------------------------------------

u32 msg_num_bytes(const msg_t* msg);
u32 msg_seq_num(const msg_t* msg);
u32 msg_user_id(const msg_t* msg);
u16 msg_id(const msg_t* msg);
msgtype_t msg_type(const msg_t* msg);
u32 msg_flags(const msg_t* msg);
bool msg_is_nack(const msg_t* msg);
u32 msg_src(const msg_t* msg);
u32 msg_src_session(const msg_t* msg);
u32 msg_dst(const msg_t* msg);
u32 msg_dst_session(const msg_t* msg);
const msgdata_t* msg_data(const msg_t* msg);

void msg_init_header(msg_t* msg);
// Views received bytes as a message (no copy) after checking the header's shape;
// the tree is trusted only after msg_validate.
const msg_t* msg_from_bytes(const void* bytes, u64 count);
bool msg_check_header(const msg_t* msg, u64 count);
bool msg_check(const msg_t* msg, bool deep, bool log);
bool msg_validate(const msg_t* msg);
// Appends a readable dump; the body is dumped only when its tree is sound.
void msg_dump(const msg_t* msg, string_t& text);
// Logs `line` followed by the dump, the dump quoted as outside text is (a message
// from a peer can be as large as a frame).
void msg_log_dump(u32 level, u32 category, const char* line, const msg_t* msg);

// Builder -----------------------------------------------------------------------

struct msgwriter_t {
  u8* data;  // memory block "msg", null before the first message
  u32 capacity;
  u32 num_bytes;
  u32 header_offset;
  u32 current;     // innermost open container, 0 = none
  u32 last_child;  // last node appended to it, 0 = none yet
  s32 depth;
  bool is_locked;
};

void msgwriter_init(msgwriter_t& w);
void msgwriter_free(msgwriter_t& w);
void msgwriter_clear(msgwriter_t& w);
void msgwriter_lock(msgwriter_t& w);
void msgwriter_unlock(msgwriter_t& w);
bool msgwriter_push(msgwriter_t& w, u16 id, u32 datatype);
bool msgwriter_pop(msgwriter_t& w, msg_t** msg = nullptr);
bool msgwriter_copy(msgwriter_t& w, const msg_t* msg, msg_t** copy);
bool msgwriter_reserve(msgwriter_t& w, u64 num_bytes, u32 alignment, u32& offset);
bool msgwriter_add_node(msgwriter_t& w, u16 id, u32 datatype, u64 num_bytes, u32 alignment, u32& offset);
bool msgwriter_add_field(msgwriter_t& w, u16 id, u32 datatype, u64 num_bytes, u32 alignment, const void* src);
bool msgwriter_add_bool(msgwriter_t& w, u16 id, bool value);
bool msgwriter_add_s32(msgwriter_t& w, u16 id, s32 value);
bool msgwriter_add_u32(msgwriter_t& w, u16 id, u32 value);
bool msgwriter_add_f32(msgwriter_t& w, u16 id, f32 value);
bool msgwriter_add_s64(msgwriter_t& w, u16 id, s64 value);
bool msgwriter_add_u64(msgwriter_t& w, u16 id, u64 value);
bool msgwriter_add_str(msgwriter_t& w, u16 id, const string_t& value);
bool msgwriter_add_astr(msgwriter_t& w, u16 id, const stringarray_t& value);
bool msgwriter_add_raw(msgwriter_t& w, u16 id, const buffer_t& value);
// Appends a node with its whole subtree as bytes kept from an earlier message (the
// node first); `phase` is the node's offset in that writer's block modulo 16, kept
// here so that its payloads stay as aligned as they were. The node's own link to a
// next sibling is cleared.
bool msgwriter_add_subtree(msgwriter_t& w, const void* bytes, u64 num_bytes, u32 phase);
// The node at an offset of the writer's block (valid until the block grows).
msgdata_t* msgwriter_node(msgwriter_t& w, u32 offset);

// Node readers --------------------------------------------------------------------

u32 msgdata_type(const msgdata_t* node);
u16 msgdata_field(const msgdata_t* node);
u32 msgdata_num_bytes(const msgdata_t* node);
const void* msgdata_payload(const msgdata_t* node);
const msgdata_t* msgdata_next(const msgdata_t* container, const msgdata_t* prev);
const msgdata_t* msgdata_find(const msgdata_t* container, const msgdata_t* cursor, u16 id);
bool msgdata_validate(const msgdata_t* node, s32 depth);
void msgdata_dump(const msgdata_t* node, string_t& text, u32 indent);

// Typed payload readers: false (after the report) for another datatype or size.
bool msgdata_as_bool(const msgdata_t* node, bool& value);
bool msgdata_as_s32(const msgdata_t* node, s32& value);
bool msgdata_as_u32(const msgdata_t* node, u32& value);
bool msgdata_as_f32(const msgdata_t* node, f32& value);
bool msgdata_as_s64(const msgdata_t* node, s64& value);
bool msgdata_as_u64(const msgdata_t* node, u64& value);
// Views into the message: valid while its bytes are.
bool msgdata_as_str(const msgdata_t* node, string_t& value);
bool msgdata_as_astr(const msgdata_t* node, stringarray_t& value);
bool msgdata_as_raw(const msgdata_t* node, buffer_t& value);

// Converting readers: any numeric datatype, as a plain numeric cast (a float out of
// an integer's range saturates, NaN gives 0).
bool msgdata_to_s32(const msgdata_t* node, s32& value);
bool msgdata_to_u32(const msgdata_t* node, u32& value);
bool msgdata_to_f32(const msgdata_t* node, f32& value);
bool msgdata_to_s64(const msgdata_t* node, s64& value);
bool msgdata_to_u64(const msgdata_t* node, u64& value);
bool msgdata_to_bool(const msgdata_t* node, bool& value);

// Lookup readers: find the child with the id after the cursor (which may be null),
// move the cursor there, read it.
bool msgdata_get_s32(const msgdata_t* container, const msgdata_t** cursor, u16 id, s32& value);
bool msgdata_get_u32(const msgdata_t* container, const msgdata_t** cursor, u16 id, u32& value);
bool msgdata_get_f32(const msgdata_t* container, const msgdata_t** cursor, u16 id, f32& value);
bool msgdata_get_s64(const msgdata_t* container, const msgdata_t** cursor, u16 id, s64& value);
bool msgdata_get_u64(const msgdata_t* container, const msgdata_t** cursor, u16 id, u64& value);
bool msgdata_get_bool(const msgdata_t* container, const msgdata_t** cursor, u16 id, bool& value);
bool msgdata_get_str(const msgdata_t* container, const msgdata_t** cursor, u16 id, string_t& value);
bool msgdata_get_astr(const msgdata_t* container, const msgdata_t** cursor, u16 id, stringarray_t& value);
bool msgdata_get_raw(const msgdata_t* container, const msgdata_t** cursor, u16 id, buffer_t& value);
bool msgdata_copy_str(const msgdata_t* container, const msgdata_t** cursor, u16 id, string_t& value);
bool msgdata_copy_astr(const msgdata_t* container, const msgdata_t** cursor, u16 id, stringarray_t& value);
bool msgdata_copy_raw(const msgdata_t* container, const msgdata_t** cursor, u16 id, buffer_t& value);
bool msgdata_update_bool(const msgdata_t* container, const msgdata_t** cursor, u16 id, bool& changed, bool& target);
bool msgdata_update_u32(const msgdata_t* container, const msgdata_t** cursor, u16 id, bool& changed, u32& target);
bool msgdata_update_str(const msgdata_t* container, const msgdata_t** cursor, u16 id, bool& changed,
                        string_t& target);

}  // namespace zu
