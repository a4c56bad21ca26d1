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

}  // namespace zu
