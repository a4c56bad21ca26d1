// Conversions between messages and their JSON form.
#include "zu/core/core_msgjson.h"

#include <cstddef>
#include <cstring>

#include "zu/core/core_context.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// The envelope keys are shared by msgwriter_from_json and write_msg, so a change here alters what
// is read and what is written together.
constexpr string_t k_msg_type = ZU_STR("msg_type");
constexpr string_t k_msg_id = ZU_STR("msg_id");
constexpr string_t k_msg_seq_num = ZU_STR("msg_seq_num");
constexpr string_t k_msg_user_id = ZU_STR("msg_user_id");
constexpr string_t k_msg_result = ZU_STR("msg_result");

// A whole number becomes U32 when it fits, U64 above the signed range, else S64;
// any other number (fractions, 1e-3, and whole numbers beyond 64 bits such as
// 1e20, which would otherwise saturate) F32.
bool add_number(msgwriter_t& w, u16 id, const jsonnode_t* node) {
  u64 u = 0;
  s64 v = 0;
  // For example 3000000000 still fits U32, 5000000000 does not but is within the signed range and
  // becomes S64, and -1 is left to the signed test below.
  if (jsonnode_unsigned(node, u)) {
    if (u <= 0xFFFFFFFFull) return msgwriter_add_u32(w, id, u32(u));
    if (u > u64(INT64_MAX)) return msgwriter_add_u64(w, id, u);
    return msgwriter_add_s64(w, id, s64(u));
  }
  if (jsonnode_signed(node, v)) return msgwriter_add_s64(w, id, v);
  return msgwriter_add_f32(w, id, jsonnode_float(node));
}

// True for an empty array as well, so [] becomes an AStr field without payload and not an Array
// node.
bool all_strings(const jsonnode_t* array) {
  for (const jsonnode_t* e = jsonnode_next(array, nullptr); e; e = jsonnode_next(array, e))
    if (jsonnode_type(e) != JSONTYPE_String) return false;
  return true;
}

// The strings of an array packed into one AStr field.
bool add_string_list(msgwriter_t& w, u16 id, const jsonnode_t* array) {
  // Each string is counted with its terminating zero: ["a","bc"] needs 2 + 3 = 5 bytes. The total
  // is therefore 0 only when the array has no elements.
  u64 total = 0;
  for (const jsonnode_t* e = jsonnode_next(array, nullptr); e; e = jsonnode_next(array, e))
    total += string_length(jsonnode_string(e)) + 1;
  u32 offset = 0;
  if (!msgwriter_add_node(w, id, MSGDATATYPE_AStr, total, 1, offset)) return false;
  if (total == 0) return true;
  msgdata_t* n = msgwriter_node(w, offset);
  u8* out = reinterpret_cast<u8*>(n) + n->base_offset;
  for (const jsonnode_t* e = jsonnode_next(array, nullptr); e; e = jsonnode_next(array, e)) {
    const string_t& s = jsonnode_string(e);
    u64 len = string_length(s) + 1;
    std::memcpy(out, string_cstr(s), len);
    out += len;
  }
  return true;
}

// Recurses through msgwriter_add_json for each member. One unknown key or one value that cannot be
// written fails the whole object.
bool add_object(msgwriter_t& w, u16 id, const jsonnode_t* node) {
  if (!msgwriter_push(w, id, MSGDATATYPE_Object)) return false;
  bool ok = true;
  for (const jsonnode_t* m = jsonnode_next(node, nullptr); m && ok; m = jsonnode_next(node, m)) {
    // Inside a nested object every key must be a registered field.
    u16 field = msgdata_field_by_name(jsonnode_name(m));
    ok = field != 0 && msgwriter_add_json(w, field, m);
  }
  // The pop comes first in the condition so that the push above is matched even when a member
  // failed.
  return msgwriter_pop(w) && ok;
}

bool add_array(msgwriter_t& w, u16 id, const jsonnode_t* node) {
  if (all_strings(node)) return add_string_list(w, id, node);
  // Reached once an element is something other than a string: ["a",1] becomes an Array node whose
  // elements carry field id 0.
  if (!msgwriter_push(w, id, MSGDATATYPE_Array)) return false;
  bool ok = true;
  for (const jsonnode_t* e = jsonnode_next(node, nullptr); e && ok; e = jsonnode_next(node, e))
    ok = msgwriter_add_json(w, 0, e);
  return msgwriter_pop(w) && ok;
}

// Writes a value as a member named after the field, or as an element for id 0.
bool put_int(jsonwriter_t& w, const string_t* name, s64 v) {
  return name ? jsonwriter_add_int(w, *name, v) : jsonwriter_push_int(w, v);
}

bool put_uint(jsonwriter_t& w, const string_t* name, u64 v) {
  return name ? jsonwriter_add_uint(w, *name, v) : jsonwriter_push_uint(w, v);
}

// Writes an AStr, Object or Array node as a nested JSON block. The layout is taken over from the
// enclosing block, so one has to be open; jsonwriter_add_msgdata checks that before it calls here.
bool put_block(jsonwriter_t& w, const string_t* name, const msgdata_t* node, u32 type) {
  jsonblock_t block;
  bool pretty = w.block->pretty;
  if (!jsonwriter_begin_named(w, type, block, name ? *name : string_empty(), pretty)) return false;
  bool ok = true;
  if (node->datatype == MSGDATATYPE_AStr) {
    const char* p = static_cast<const char*>(msgdata_payload(node));
    u64 n = p ? node->num_bytes : 0;
    // Undoes the packing of add_string_list. For the 5 bytes of "a" and "bc" with their zeros, the
    // first zero is found at 1 and the next string starts at 2; the second zero is at 4, which
    // moves the position to 5 and ends the loop.
    for (u64 at = 0; at < n && ok;) {
      const void* nul = std::memchr(p + at, 0, n - at);
      // Bytes after the last zero form no complete string and are left out.
      if (!nul) break;
      u64 end = u64(static_cast<const char*>(nul) - p);
      string_t s;
      string_init_const_n(s, p + at, end - at);
      ok = jsonwriter_push_string(w, s);
      at = end + 1;
    }
  } else {
    // Array elements are written without a name even if their node has a field id. Object members
    // pass their own id, and a member whose id is 0 is written as an unnamed element.
    for (const msgdata_t* c = msgdata_next(node, nullptr); c && ok; c = msgdata_next(node, c))
      ok = jsonwriter_add_msgdata(w, type == JSONTYPE_Array ? 0 : c->field, c);
  }
  // The block lives on this stack frame: it is closed on every path.
  jsonwriter_end(w);
  return ok;
}

}  // namespace

// Central dispatch for JSON values; objects and arrays come back here for their children. Kinds
// not listed, JSON null among them, return false, and the enclosing object or array then fails
// too.
bool msgwriter_add_json(msgwriter_t& w, u16 id, const jsonnode_t* node) {
  switch (jsonnode_type(node)) {
    case JSONTYPE_String: return msgwriter_add_str(w, id, jsonnode_string(node));
    case JSONTYPE_Number: return add_number(w, id, node);
    case JSONTYPE_Object: return add_object(w, id, node);
    case JSONTYPE_Array: return add_array(w, id, node);
    case JSONTYPE_True: return msgwriter_add_bool(w, id, true);
    case JSONTYPE_False: return msgwriter_add_bool(w, id, false);
    default: return false;
  }
}

msg_t* msgwriter_from_json(msgwriter_t& w, const jsondoc_t& doc) {
  const jsonnode_t* root = jsondoc_root(doc);
  u32 type = jsonnode_type(root);
  // A message needs a container at its root; a bare string or number yields null.
  if (type != JSONTYPE_Object && type != JSONTYPE_Array) return nullptr;
  msg_t* msg = nullptr;
  if (type == JSONTYPE_Array) {
    // The elements of a root array have no names, so no field takes them.
    if (!msgwriter_push(w, 0, MSGDATATYPE_Array) || !msgwriter_pop(w, &msg)) return nullptr;
    msg->msg_type = MSGTYPE_Unknown;
    return msg;
  }
  const jsonnode_t* type_node = jsonnode_find(root, k_msg_type);
  msgtype_t msg_type =
      jsonnode_type(type_node) == JSONTYPE_String ? msgtype_from_name(jsonnode_string(type_node)) : MSGTYPE_Unknown;
  u16 msg_id = msg_id_by_name(jsonnode_string(jsonnode_find(root, k_msg_id)));
  // Sequence number and user id are cut to their low 32 bits.
  u32 seq_num = u32(jsonnode_integer(jsonnode_find(root, k_msg_seq_num)));
  u32 user_id = u32(jsonnode_integer(jsonnode_find(root, k_msg_user_id)));
  const jsonnode_t* result = jsonnode_find(root, k_msg_result);
  // A missing msg_result counts as success. Once the key is present, anything other than true,
  // such as false or 1, marks the message as Nack.
  bool nack = result && !jsonnode_is_true(result);
  if (!msgwriter_push(w, msg_id, MSGDATATYPE_Object)) return nullptr;
  bool ok = true;
  for (const jsonnode_t* m = jsonnode_next(root, nullptr); m && ok; m = jsonnode_next(root, m)) {
    // At the root, keys without a field (the envelope among them) are passed over.
    u16 field = msgdata_field_by_name(jsonnode_name(m));
    if (field != 0) ok = msgwriter_add_json(w, field, m);
  }
  // The pop is evaluated before ok, so the root is closed even after a failed member; the caller
  // still gets null in that case.
  if (!msgwriter_pop(w, &msg) || !ok) return nullptr;
  // The envelope is filled in last because the message pointer only becomes available from the
  // pop.
  msg->msg_type = msg_type;
  msg->seq_num = seq_num;
  msg->user_id = user_id;
  if (nack) msg->flags |= MSGFLAG_Nack;
  return msg;
}

// Id 0 writes the node as an array element, any other id as a member named after that field. The
// current block has to match: an element needs an open array, a member an open object.
bool jsonwriter_add_msgdata(jsonwriter_t& w, u16 id, const msgdata_t* node) {
  if (!zu_ASSERT_TEXT(node != nullptr, "value != nullptr")) return false;
  if (!zu_ASSERT_TEXT(w.block != nullptr, "obj.block != nullptr")) return false;
  const string_t* name = nullptr;
  if (id != 0) {
    name = &msgdata_field_name(id);
    // A member without a name cannot be written.
    if (string_is_empty(*name)) return false;
  }
  switch (node->datatype) {
    case MSGDATATYPE_Bool: {
      bool v = false;
      msgdata_to_bool(node, v);
      return name ? jsonwriter_add_bool(w, *name, v) : jsonwriter_push_bool(w, v);
    }
    // The whole range of these three types fits into s64, so they share the signed path. U64 is
    // kept apart because values above the signed maximum would turn negative.
    case MSGDATATYPE_S32:
    case MSGDATATYPE_U32:
    case MSGDATATYPE_S64: {
      s64 v = 0;
      msgdata_to_s64(node, v);
      return put_int(w, name, v);
    }
    case MSGDATATYPE_U64: {
      u64 v = 0;
      msgdata_to_u64(node, v);
      return put_uint(w, name, v);
    }
    case MSGDATATYPE_F32: {
      f32 v = 0;
      msgdata_to_f32(node, v);
      return name ? jsonwriter_add_float(w, *name, v) : jsonwriter_push_float(w, v);
    }
    case MSGDATATYPE_Str: {
      string_t s;
      string_init(s);
      msgdata_as_str(node, s);
      return name ? jsonwriter_add_string(w, *name, s) : jsonwriter_push_string(w, s);
    }
    // Raw bytes become base64 text. The way back is not symmetric: msgwriter_add_json sees a JSON
    // string and stores a Str field.
    case MSGDATATYPE_Raw: {
      buffer_t b;
      buffer_init(b);
      msgdata_as_raw(node, b);
      return name ? jsonwriter_add_base64(w, *name, b) : jsonwriter_push_base64(w, b);
    }
    case MSGDATATYPE_AStr: return put_block(w, name, node, JSONTYPE_Array);
    case MSGDATATYPE_Object: return put_block(w, name, node, JSONTYPE_Object);
    case MSGDATATYPE_Array: return put_block(w, name, node, JSONTYPE_Array);
    default: return false;
  }
}

namespace {

// Slots past this many are not kept: such an array is written as it stands.
constexpr u64 JSONMEMO_MaxSlots = 4096;

// The bytes of a node and its subtree; 0 when they do not lie within `end`.
u64 subtree_size(const msgdata_t* node, const u8* end) {
  const u8* p = reinterpret_cast<const u8*>(node);
  // The order matters: with end below p, the unsigned subtraction would wrap to a huge number and
  // pass the size test.
  if (end < p || u64(end - p) < sizeof(msgdata_t)) return 0;
  // The offset is widened before the addition. An offset of 32 and 100 payload bytes make 132; if
  // only 120 bytes are left before the end, the result is 0 and put_memo_object writes the node
  // without a slot.
  u64 size = u64(node->base_offset) + node->num_bytes;
  // At least a full node header is reported, which slot_matches needs to compare the bytes on both
  // sides of the link.
  if (size < sizeof(msgdata_t)) size = sizeof(msgdata_t);
  return size <= u64(end - p) ? size : 0;
}

// Whether the slot holds the object's bytes: its own link to the next sibling,
// which depends on where it stands, is left out.
bool slot_matches(const jsonmemoslot_t& slot, const u8* p, u64 size, u32 indent, bool pretty) {
  constexpr u64 link = offsetof(msgdata_t, next_offset);
  constexpr u64 after_link = link + sizeof(u32);
  const u8* kept = buffer_bytes(slot.bytes);
  // Indent and layout are compared because they shape the kept text. The size test has to precede
  // memcmp, which would otherwise read past the kept bytes; it also keeps a slot with no bytes
  // from matching.
  return slot.indent == indent && slot.pretty == pretty && buffer_num_bytes(slot.bytes) == size &&
         std::memcmp(kept, p, link) == 0 && std::memcmp(kept + after_link, p + after_link, size - after_link) == 0;
}

void slot_store(jsonmemoslot_t& slot, const u8* p, u64 size, u32 indent, bool pretty) {
  void* bytes = nullptr;
  // If no room can be had, the slot stays as put_memo_object left it, with no bytes, and the
  // object is simply written again next time.
  if (!buffer_lock_discard(slot.bytes, size, bytes)) return;
  std::memcpy(bytes, p, size);
  std::memset(static_cast<u8*>(bytes) + offsetof(msgdata_t, next_offset), 0, sizeof(u32));
  buffer_set_num_bytes(slot.bytes, size);
  slot.indent = indent;
  slot.pretty = pretty;
}

jsonmemoslot_t* memo_slot(jsonmemo_t& memo, u64 index) {
  if (index >= JSONMEMO_MaxSlots) return nullptr;
  // Slots are added as positions are first used and start without bytes, so their first lookup is
  // a miss.
  while (array_size(memo.slots) <= index) {
    jsonmemoslot_t slot;
    buffer_init(slot.bytes);
    buffer_set_tag(slot.bytes, tag_make("jsm"));
    string_init(slot.text);
    slot.indent = 0;
    slot.pretty = false;
    if (!array_append(memo.slots, slot)) return nullptr;
  }
  return array_get(memo.slots, index);
}

// One object of a root array: copied from its slot when the bytes are the same,
// else written and kept.
bool put_memo_object(jsonwriter_t& w, const msgdata_t* node, const u8* end, jsonmemo_t& memo, u64 index) {
  // Only objects whose bytes lie wholly inside the message get a slot; other nodes, and positions
  // from 4096 on, are written directly.
  const u64 size = node->datatype == MSGDATATYPE_Object ? subtree_size(node, end) : 0;
  jsonmemoslot_t* slot = size ? memo_slot(memo, index) : nullptr;
  if (!slot) return jsonwriter_add_msgdata(w, 0, node);
  const jsonblock_t& block = *w.block;
  const u8* p = reinterpret_cast<const u8*>(node);
  if (slot_matches(*slot, p, size, block.indent, block.pretty)) return jsonwriter_push_text(w, slot->text);
  // What the element's separator wrote is not part of its text.
  const u64 separator = (block.first ? 0 : 1) + (block.pretty ? 1 + u64(block.indent) : 1);
  // Taken before the element is written, while the writer's length and the block still describe
  // the state in front of it. For a later element in a pretty block with indent 4 the separator is
  // 1 + 1 + 4 = 6, so with 200 bytes written the text starts at 206. The sum has to agree with
  // what the writer puts before an element, or the kept text would be shifted.
  const u64 start = jsonwriter_length(w) + separator;
  const u32 indent = block.indent;
  const bool pretty = block.pretty;
  // Emptied before the text is replaced: should the write or the store fail, the old bytes can no
  // longer match and bring up the wrong text.
  buffer_clear(slot->bytes);
  if (!jsonwriter_add_msgdata(w, 0, node)) return false;
  jsonwriter_copy_tail(w, start, slot->text);
  slot_store(*slot, p, size, indent, pretty);
  return true;
}

// The index runs on over the arrays of one message: arrays of 3 and 2 elements use slots 0 to 2
// and 3 to 4. An element inserted early shifts the later ones to other slots, which costs rewrites
// but not correctness, since the bytes are compared.
bool put_memo_array(jsonwriter_t& w, u16 id, const msgdata_t* node, const u8* end, jsonmemo_t& memo, u64& index) {
  const string_t& name = msgdata_field_name(id);
  if (string_is_empty(name)) return false;
  jsonblock_t block;
  if (!jsonwriter_begin_named(w, JSONTYPE_Array, block, name, w.block->pretty)) return false;
  bool ok = true;
  for (const msgdata_t* c = msgdata_next(node, nullptr); c && ok; c = msgdata_next(node, c))
    ok = put_memo_object(w, c, end, memo, index++);
  jsonwriter_end(w);
  return ok;
}

// Writes the envelope and then each child of the root. Sequence number and user id come from the
// parameters and not from the message, so a caller can put its own in. A null message or a failed
// member gives the empty string.
const string_t& write_msg(jsonwriter_t& w, const msg_t* msg, bool pretty, u32 seq_num, u32 user_id,
                          jsonmemo_t* memo) {
  zu_ASSERT_TEXT(w.is_locked, "obj.is_locked");
  if (!zu_ASSERT_TEXT(w.block == nullptr, "obj.block == nullptr")) return string_empty();
  if (!msg) return string_empty();
  jsonblock_t block;
  if (!jsonwriter_begin(w, JSONTYPE_Object, block, pretty)) return string_empty();
  bool ok = jsonwriter_add_string(w, k_msg_type, msgtype_name(msg->msg_type)) &&
            jsonwriter_add_string(w, k_msg_id, msg_id_name(msg->msg_id)) &&
            jsonwriter_add_int(w, k_msg_seq_num, seq_num) && jsonwriter_add_int(w, k_msg_user_id, user_id) &&
            jsonwriter_add_bool(w, k_msg_result, (msg->flags & MSGFLAG_Nack) == 0);
  const msgdata_t* root = msg_data(msg);
  // One past the last byte of the message; subtree_size measures nodes against it.
  const u8* end = reinterpret_cast<const u8*>(msg) + msg->num_bytes;
  u64 index = 0;
  for (const msgdata_t* c = msgdata_next(root, nullptr); c && ok; c = msgdata_next(root, c))
    ok = memo && c->datatype == MSGDATATYPE_Array && c->field != 0 ? put_memo_array(w, c->field, c, end, *memo, index)
                                                                    : jsonwriter_add_msgdata(w, c->field, c);
  // The block is on this stack frame, so it is closed before ok is looked at.
  const string_t& text = jsonwriter_end(w);
  return ok ? text : string_empty();
}

}  // namespace

const string_t& jsonwriter_write_msg(jsonwriter_t& w, const msg_t* msg, bool pretty) {
  // The null test has to stand here because the arguments already read from the message.
  return msg ? write_msg(w, msg, pretty, msg->seq_num, msg->user_id, nullptr) : string_empty();
}

const string_t& jsonwriter_write_msg_memo(jsonwriter_t& w, const msg_t* msg, bool pretty, u32 seq_num, u32 user_id,
                                          jsonmemo_t& memo) {
  // The envelope is not part of any slot, so a new sequence number or user id does not spoil
  // matches. A memo helps only when the same one is passed again for later messages.
  return write_msg(w, msg, pretty, seq_num, user_id, &memo);
}

void jsonmemo_init(jsonmemo_t& memo) {
  array_init(memo.slots);
  array_set_tag(memo.slots, tag_make("jsm"));
}

// Each slot's buffer and text are released before the array that holds them, as nothing else
// refers to them.
void jsonmemo_free(jsonmemo_t& memo) {
  for (u64 i = 0; i < array_size(memo.slots); ++i) {
    jsonmemoslot_t* slot = array_get(memo.slots, i);
    buffer_free(slot->bytes);
    string_free(slot->text);
  }
  array_free(memo.slots);
}

}  // namespace zu
