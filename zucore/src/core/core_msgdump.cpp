// The readable dump of a message, for logs.
#include <algorithm>
#include <cstring>

#include "core_msgprivate.h"
#include "zu/core/core_context.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// Falls back to the number when the id has no name or no temporary string is to be had. The pop
// depends on a successful push, which keeps the two paired.
void append_endpoint(string_t& text, const char* label, u32 id) {
  string_t* name = string_push_temp();
  if (name && msgnode_get_name(id, *name))
    string_appendf(text, "%s%s\n", label, string_cstr(*name));
  else
    string_appendf(text, "%s%u\n", label, id);
  if (name) string_pop_temp();
}

// Splits a packed list at its NULs: a, NUL, b, c, NUL with n 5 has ends at 1 and 4 and prints
// ["a","bc"]. With n 0 it prints [] without reading p, which may then be null.
void append_list(string_t& text, const char* p, u64 n) {
  string_append_cstr(text, " [");
  u64 at = 0;
  bool first = true;
  while (at < n) {
    const void* nul = std::memchr(p + at, 0, n - at);
    // A last string without a NUL runs to n.
    u64 end = nul ? u64(static_cast<const char*>(nul) - p) : n;
    if (!first) string_append_char(text, ',');
    string_append_char(text, '"');
    string_append_n(text, p + at, end - at);
    string_append_char(text, '"');
    first = false;
    at = end + 1;
  }
  string_append_cstr(text, "]\n");
}

}  // namespace

void msgdata_dump(const msgdata_t* node, string_t& text, u32 indent) {
  if (!zu_ASSERT_TEXT(node != nullptr, "obj != nullptr")) return;
  const char* pad = "                ";
  // pad holds 16 blanks, so the indent is capped there; at 2 per level, fields more than 8 levels
  // down line up with the eighth.
  int blanks = int(std::min<u32>(indent, 16));
  const string_t& name = msgdata_field_name(node->field);
  if (string_not_empty(name))
    string_appendf(text, "%.*s%s:", blanks, pad, string_cstr(name));
  else
    string_appendf(text, "%.*sfield[%hu]:", blanks, pad, node->field);
  const char* payload = static_cast<const char*>(msgdata_payload(node));
  switch (node->datatype) {
    case MSGDATATYPE_Bool: {
      bool v = false;
      // The result is ignored here and in the number cases: a node that cannot be read prints as
      // false or 0.
      msgdata_to_bool(node, v);
      string_appendf(text, " %s\n", v ? "true" : "false");
      break;
    }
    case MSGDATATYPE_S32: {
      s32 v = 0;
      msgdata_to_s32(node, v);
      string_appendf(text, " %d\n", v);
      break;
    }
    case MSGDATATYPE_U32: {
      u32 v = 0;
      msgdata_to_u32(node, v);
      string_appendf(text, " %u\n", v);
      break;
    }
    case MSGDATATYPE_S64: {
      s64 v = 0;
      msgdata_to_s64(node, v);
      string_appendf(text, " %lld\n", (long long)v);
      break;
    }
    case MSGDATATYPE_U64: {
      u64 v = 0;
      msgdata_to_u64(node, v);
      string_appendf(text, " %llu\n", (unsigned long long)v);
      break;
    }
    case MSGDATATYPE_F32: {
      f32 v = 0;
      msgdata_to_f32(node, v);
      string_appendf(text, " %f\n", f64(v));
      break;
    }
    case MSGDATATYPE_Str:
      string_append_cstr(text, " \"");
      // num_bytes includes the closing NUL, which is left out; a size of 1 is the empty string.
      if (payload && node->num_bytes > 1) string_append_n(text, payload, node->num_bytes - 1);
      string_append_cstr(text, "\"\n");
      break;
    case MSGDATATYPE_AStr:
      append_list(text, payload, payload ? node->num_bytes : 0);
      break;
    case MSGDATATYPE_Raw: {
      // The line gives the full size, even though the hex dump stops at 64 bytes.
      u64 n = payload ? node->num_bytes : 0;
      string_appendf(text, " %llu bytes (showing max 64)\n", (unsigned long long)n);
      string_append_hexdump(text, payload, std::min<u64>(n, 64));
      string_append_char(text, '\n');
      break;
    }
    case MSGDATATYPE_Object:
    case MSGDATATYPE_Array:
      string_append_char(text, '\n');
      // This recursion has no depth limit of its own. msg_dump checks the whole tree before it
      // calls here, and a direct caller needs a validated node too.
      for (const msgdata_t* c = msgdata_next(node, nullptr); c; c = msgdata_next(node, c))
        msgdata_dump(c, text, indent + 2);
      break;
    default:
      // The label is written already, so its line still has to be ended.
      string_append_char(text, '\n');
      break;
  }
}

void msg_dump(const msg_t* msg, string_t& text) {
  if (!zu_ASSERT_TEXT(msg != nullptr, "obj != nullptr")) return;
  string_appendf(text, "num_bytes:   %u\n", msg->num_bytes);
  string_appendf(text, "seq_num:     %u\n", msg->seq_num);
  string_appendf(text, "user_id:     %u\n", msg->user_id);
  append_endpoint(text, "src_id:      ", msg->src_id);
  append_endpoint(text, "dst_id:      ", msg->dst_id);
  string_appendf(text, "src_session: %u\n", msg->src_session);
  string_appendf(text, "dst_session: %u\n", msg->dst_session);
  const string_t& id_name = msg_id_name(msg->msg_id);
  if (string_not_empty(id_name))
    string_appendf(text, "msg_id:      %s\n", string_cstr(id_name));
  else
    string_appendf(text, "msg_id:      %hu\n", msg->msg_id);
  string_appendf(text, "type:        %s\n", string_cstr(msgtype_name(msg->msg_type)));
  string_appendf(text, "flags:       0x%08x\n", msg->flags);
  if (msg->data_offset == 0) return;
  // A body whose tree does not hold together is not walked.
  if (!msg_body_is_sound(msg)) {
    string_append_cstr(text, "(body not valid)\n");
    return;
  }
  // The root itself is not printed; its children start at indent 0.
  const msgdata_t* root = msg_data(msg);
  for (const msgdata_t* c = msgdata_next(root, nullptr); c; c = msgdata_next(root, c)) msgdata_dump(c, text, 0);
}

void msg_log_dump(u32 level, u32 category, const char* line, const msg_t* msg) {
  // Asked first, so a disabled level costs neither the walk nor the text.
  if (!log_is_enabled(level, category)) return;
  string_t* text = string_push_temp();
  if (!text) return;
  // msg_dump appends, so whatever the temporary string held has to go first.
  string_clear(*text);
  msg_dump(msg, *text);
  logquote_t quote;
  log_printf(level, category, "%s%s", line, log_quote(quote, *text));
  // Popped only after log_printf is done with the quoted text. append_endpoint has popped its own
  // string by then, so this pop matches the push above.
  string_pop_temp();
}

}  // namespace zu
