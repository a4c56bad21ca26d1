// Message headers and the validator. Every offset sum is taken in 64 bits, so a
// hostile offset cannot wrap around into the message.
#include <cstring>

#include "zu/core/core_msg.h"

#include "core_msgprivate.h"

namespace zu {
namespace {

// Payload size limits in bytes, both inclusive. A scalar has min equal to max, so only its exact
// size passes.
struct sizerule_t {
  u32 min;
  u32 max;
};

// Indexed by the datatype value, so the rows must stand in the order of the datatype constants,
// and a new datatype needs its row here. Str starts at 1 because even an empty string carries its
// NUL.
constexpr sizerule_t k_size_rules[] = {
    {1, 1},                 // Bool
    {4, 4},                 // S32
    {4, 4},                 // U32
    {8, 8},                 // S64
    {8, 8},                 // U64
    {4, 4},                 // F32
    {1, MSGDATA_MAX_SIZE},  // Str
    {0, MSGDATA_MAX_SIZE},  // AStr
    {0, MSGDATA_MAX_SIZE},  // Raw
    {0, MSGDATA_MAX_SIZE},  // Object
    {0, MSGDATA_MAX_SIZE},  // Array
};

bool is_container(u32 dt) { return dt == MSGDATATYPE_Object || dt == MSGDATATYPE_Array; }

void report(const char* reason) { log_printf(LOGLEVEL_Error, LOGCATEGORY_Message, "failed msgdata validation: %s", reason); }

// The first failed check of a node and, for a container, of the nodes below it;
// null when the node is sound. The caller has checked that the node and the area
// its offsets cover lie inside the message.
const char* node_fault(const msgdata_t* obj, s32 depth, bool log) {
  if (!obj) return "obj != nullptr";
  u32 dt = obj->datatype;
  // Has to come before the size checks, since dt indexes k_size_rules.
  if (!msgdatatype_is_valid(dt)) return "msgdatatype_is_valid(dt)";
  if (obj->num_bytes < k_size_rules[dt].min) return "obj->num_bytes >= min_size";
  if (obj->num_bytes > k_size_rules[dt].max) return "obj->num_bytes <= max_size";
  // Offsets count from the node's own first byte, so a smaller one would point into the node's
  // header.
  if (obj->base_offset != 0 && obj->base_offset < sizeof(msgdata_t))
    return "obj->base_offset == 0 || obj->base_offset >= sizeof(msgdata_t)";
  if (obj->base_offset != 0 && obj->num_bytes == 0) return "obj->num_bytes > 0";
  // A payload size without a payload would send readers to the node itself.
  if (!is_container(dt) && obj->num_bytes != 0 && obj->base_offset == 0)
    return "obj->num_bytes == 0 || obj->base_offset != 0";
  if (obj->next_offset != 0) {
    if (obj->next_offset < sizeof(msgdata_t)) return "obj->next_offset >= sizeof(msgdata_t)";
    // A sibling starts behind this node's payload: base_offset 40 with num_bytes 8 needs a
    // next_offset of 48 or more.
    if (u64(obj->next_offset) < u64(obj->base_offset) + obj->num_bytes)
      return "obj->next_offset >= obj->base_offset + obj->num_bytes";
  }
  const u8* payload = reinterpret_cast<const u8*>(obj) + obj->base_offset;
  if (dt == MSGDATATYPE_Str) {
    // The first NUL must be the last byte, which refuses a missing NUL and an embedded one alike:
    // "ab" with num_bytes 3 has it at index 2 and passes, while a, NUL, b, NUL has it at index 1
    // instead of 3.
    const void* nul = std::memchr(payload, 0, obj->num_bytes);
    if (nul != payload + obj->num_bytes - 1) return "cstr[length] == 0 && length == strlen(cstr)";
  }
  // A string list ends with the NUL of its last string.
  if (dt == MSGDATATYPE_AStr && obj->num_bytes > 0 && payload[obj->num_bytes - 1] != 0)
    return "cstr[num_bytes - 1] == 0";
  if (!is_container(dt) || obj->base_offset == 0) return nullptr;
  // Bounds the recursion, and with it the stack a deeply nested message can use. Leaves and
  // containers without a payload have returned already, so they may sit at the limit.
  if (depth >= MSGDATA_MAX_DEPTH) return "depth < MSGDATA_MAX_DEPTH";
  u64 end = u64(obj->base_offset) + obj->num_bytes;
  u64 at = obj->base_offset;
  for (;;) {
    // The child's header must fit before its fields are read. The check after it covers the
    // child's payload, which is what the recursive call relies on.
    if (at + sizeof(msgdata_t) > end) return "ptr + sizeof(msgdata_t) <= end";
    const msgdata_t* next = msgdata_at(obj, at);
    if (at + next->base_offset + next->num_bytes > end) return "next->base_offset + next->num_bytes <= end";
    // With log set, the inner reason is written here and a general one handed up, so a fault two
    // levels down gives one line per level, innermost first.
    if (const char* fault = node_fault(next, depth + 1, log)) {
      if (log) report(fault);
      return "msgdata_validate(next, depth + 1)";
    }
    if (next->next_offset == 0) return nullptr;
    // The subtraction cannot go below zero, as a whole header was found to fit before end above.
    if (u64(next->next_offset) > end - sizeof(msgdata_t))
      return "next->next_offset <= obj->base_offset + obj->num_bytes - sizeof(msgdata_t)";
    // The recursive call refused a nonzero next_offset smaller than a header, so at grows each
    // round and the loop ends.
    at += next->next_offset;
  }
}

const char* header_fault(const msg_t* obj) {
  if (!obj) return "obj != nullptr";
  if (obj->marker != MSG_MARKER) return "obj->marker == MSG_MARKER";
  if (!msgtype_is_valid(obj->msg_type)) return "msgtype_is_valid(mt)";
  return nullptr;
}

// The checks of the body's shape; with deep set, of the whole tree (whose node
// faults are logged when log_nodes is set).
const char* body_fault(const msg_t* obj, bool deep, bool log_nodes) {
  if (obj->data_offset != 0 && obj->data_offset < sizeof(msg_t))
    return "obj->data_offset == 0 || obj->data_offset >= sizeof(msg_t)";
  if (obj->data_offset == 0) return obj->num_bytes == sizeof(msg_t) ? nullptr : "obj->num_bytes == sizeof(msg_t)";
  if (obj->num_bytes < sizeof(msg_t) + sizeof(msgdata_t)) return "obj->num_bytes >= sizeof(msg_t) + sizeof(msgdata_t)";
  // The root's fields are read next, so its header must lie inside the message.
  if (u64(obj->data_offset) + sizeof(msgdata_t) > obj->num_bytes)
    return "obj->data_offset + sizeof(msgdata_t) <= obj->num_bytes";
  const msgdata_t* data = msgdata_at(obj, obj->data_offset);
  // The root's payload must end exactly where the message does: data_offset 64, base_offset 40 and
  // num_bytes 24 need a message of 128 bytes. This also gives node_fault the bounds it expects for
  // the root.
  if (u64(obj->num_bytes) != u64(obj->data_offset) + data->base_offset + data->num_bytes)
    return "obj->num_bytes == obj->data_offset + data->base_offset + data->num_bytes";
  if (!is_container(data->datatype))
    return "data->datatype == MSGDATATYPE_Object || data->datatype == MSGDATATYPE_Array";
  if (data->next_offset != 0) return "data->next_offset == 0";
  if (deep) {
    if (const char* fault = node_fault(data, 0, log_nodes)) {
      if (log_nodes) report(fault);
      return "msgdata_validate(data, 0)";
    }
  }
  return nullptr;
}

}  // namespace

bool msgdata_validate(const msgdata_t* node, s32 depth) {
  const char* fault = node_fault(node, depth, true);
  if (fault) report(fault);
  return fault == nullptr;
}

bool msg_check(const msg_t* msg, bool deep, bool log) {
  const char* fault = header_fault(msg);
  if (!fault) fault = body_fault(msg, deep, true);
  if (fault && log) report(fault);
  return fault == nullptr;
}

bool msg_validate(const msg_t* msg) { return msg_check(msg, true, true); }

// At least sizeof(msg_t) bytes must be readable. num_bytes is compared with count first, because
// body_fault measures only against num_bytes. The nodes below the root are not walked.
bool msg_check_header(const msg_t* msg, u64 count) {
  if (!msg || msg->marker != MSG_MARKER || msg->num_bytes > count) return false;
  return msg_check(msg, false, false);
}

// The result points into bytes, so it is valid no longer than they are. count may exceed the
// message's own num_bytes.
const msg_t* msg_from_bytes(const void* bytes, u64 count) {
  if (!bytes || count < sizeof(msg_t)) return nullptr;
  const msg_t* msg = static_cast<const msg_t*>(bytes);
  return msg_check_header(msg, count) ? msg : nullptr;
}

// Looks at the body alone and logs nothing; the marker and the type are not checked.
bool msg_body_is_sound(const msg_t* msg) { return msg && body_fault(msg, true, false) == nullptr; }

// Leaves num_bytes at 0, so the header does not pass msg_check until the size is filled in.
void msg_init_header(msg_t* msg) {
  if (!zu_ASSERT_TEXT(msg != nullptr, "obj != nullptr")) return;
  std::memset(static_cast<void*>(msg), 0, sizeof(msg_t));
  msg->marker = MSG_MARKER;
}

#define ZU_MSG_GETTER(type, name, expr)                       \
  type name(const msg_t* obj) {                               \
    if (!zu_ASSERT_TEXT(obj != nullptr, "obj != nullptr")) return type{}; \
    return expr;                                              \
  }

// A null message is reported and gives the zero value of the getter's type, so msg_is_nack is
// false for it.
ZU_MSG_GETTER(u32, msg_num_bytes, obj->num_bytes)
ZU_MSG_GETTER(u32, msg_seq_num, obj->seq_num)
ZU_MSG_GETTER(u32, msg_user_id, obj->user_id)
ZU_MSG_GETTER(u16, msg_id, obj->msg_id)
ZU_MSG_GETTER(msgtype_t, msg_type, msgtype_t(obj->msg_type))
ZU_MSG_GETTER(u32, msg_flags, obj->flags)
ZU_MSG_GETTER(bool, msg_is_nack, (obj->flags & MSGFLAG_Nack) != 0)
ZU_MSG_GETTER(u32, msg_src, obj->src_id)
ZU_MSG_GETTER(u32, msg_src_session, obj->src_session)
ZU_MSG_GETTER(u32, msg_dst, obj->dst_id)
ZU_MSG_GETTER(u32, msg_dst_session, obj->dst_session)

#undef ZU_MSG_GETTER

const msgdata_t* msg_data(const msg_t* obj) {
  if (!zu_ASSERT_TEXT(obj != nullptr, "obj != nullptr")) return nullptr;
  return obj->data_offset ? msgdata_at(obj, obj->data_offset) : nullptr;
}

}  // namespace zu
