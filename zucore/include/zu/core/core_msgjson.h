#pragma once
// The JSON form of messages: the envelope members "msg_type", "msg_id",
// "msg_seq_num", "msg_user_id" and "msg_result", then one member per field under
// its registered name.
#include "zu/core/core_json.h"
#include "zu/core/core_msg.h"

namespace zu {

// Builds a message in a locked writer; null when a value cannot be converted.
msg_t* msgwriter_from_json(msgwriter_t& w, const jsondoc_t& doc);
bool msgwriter_add_json(msgwriter_t& w, u16 id, const jsonnode_t* node);
// The JSON text of a message (writer locked, no block open); the empty string when
// the message is null or a field cannot be written.
const string_t& jsonwriter_write_msg(jsonwriter_t& w, const msg_t* msg, bool pretty);
bool jsonwriter_add_msgdata(jsonwriter_t& w, u16 id, const msgdata_t* node);

// The JSON text of the objects in a message root's arrays, kept from one message to
// the next by their place in the array: an object whose bytes (and depth and layout)
// are those of the last time is copied instead of written again. For replies that
// carry many records of which few change between requests (every camera, say).
// Field names are taken as fixed once registered.
struct jsonmemoslot_t {
  buffer_t bytes;  // the object's node and subtree, its link to the next sibling zeroed
  string_t text;
  u32 indent;
  bool pretty;
};

struct jsonmemo_t {
  array_t<jsonmemoslot_t> slots;
};

void jsonmemo_init(jsonmemo_t& memo);
void jsonmemo_free(jsonmemo_t& memo);
// As jsonwriter_write_msg, under the given sequence number and user id (a reply
// goes back under its request's), the root's array objects taken from the memo.
const string_t& jsonwriter_write_msg_memo(jsonwriter_t& w, const msg_t* msg, bool pretty, u32 seq_num, u32 user_id,
                                          jsonmemo_t& memo);

}  // namespace zu
