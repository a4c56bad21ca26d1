// The API hub's way out: replies to the client that asked and grid events to
// every client that listens, each written as JSON once.
#include "zu/app/app_api.h"
#include "zu/app/app_context.h"
#include "zu/app/app_externalapi.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_lrplugin.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"
#include "zu/grid/grid.h"

namespace zu {
namespace {

// The reply of a request that the grid never answered (settled here, or failed).
const string_t& write_own_reply(appapi_t& hub, const apitask_t* task, bool pretty) {
  const apirequest_t& r = task->data;
  jsonblock_t block;
  if (!jsonwriter_begin(hub.json, JSONTYPE_Object, block, pretty)) return string_empty();
  jsonwriter_add_string(hub.json, ZU_STR("msg_type"), ZU_STR("Reply"));
  jsonwriter_add_string(hub.json, ZU_STR("msg_id"), msg_id_name(r.msg_id));
  jsonwriter_add_uint(hub.json, ZU_STR("msg_seq_num"), r.seq_num);
  jsonwriter_add_uint(hub.json, ZU_STR("msg_user_id"), r.user_id);
  jsonwriter_add_bool(hub.json, ZU_STR("msg_result"), task->ok);
  return jsonwriter_end(hub.json);
}

// Under the request's sequence number and user id; the records of a reply that
// lists many (GetCamera of every camera) are written again only where they changed.
const string_t& write_grid_reply(appapi_t& hub, const apitask_t* task, const msg_t* reply, bool pretty) {
  return jsonwriter_write_msg_memo(hub.json, reply, pretty, task->data.seq_num, task->data.user_id, hub.reply_memo);
}

void log_reply(const apitask_t* task, u16 id, bool ok, const string_t& text) {
  const u32 level = id == GRIDMSG_NetworkPing ? LOGLEVEL_Trace : LOGLEVEL_Info;
  // A Synchronise reply carries the whole grid: never whole in the log.
  appapi_log_exchange(level, "sending API reply", id, task->data.seq_num, &ok, text, id != GRIDMSG_Synchronise);
}

// A message to the script worker whose root holds the JSON text.
msg_t* script_message(appapi_t& hub, u16 id, const string_t& text) {
  msg_t* msg = nullptr;
  if (!msgwriter_push(hub.reply_writer, id, MSGDATATYPE_Object) ||
      !msgwriter_add_str(hub.reply_writer, APPFIELD_JSONContent, text) || !msgwriter_pop(hub.reply_writer, &msg))
    return nullptr;
  return msg;
}

void reply_to_script(appapi_t& hub, const apirequest_t& r, const string_t& text) {
  if (r.request.msg_id != APPMSG_APICommand) return;  // no script asked
  msgwriter_unlock(hub.reply_writer);
  msgwriter_lock(hub.reply_writer);
  msg_t* msg = script_message(hub, APPMSG_APICommand, text);
  if (!msg || !msgnode_send_reply(hub.node, &r.request, msg)) msgnode_send_nack(hub.node, &r.request, nullptr);
}

}  // namespace

void appapi_reply(appapi_t& hub, apitask_t* task, const msg_t* grid_reply) {
  const apirequest_t& r = task->data;
  const bool pretty = !r.from_lrplugin;
  jsonwriter_lock(hub.json);
  msgwriter_lock(hub.reply_writer);
  const string_t& text =
      grid_reply ? write_grid_reply(hub, task, grid_reply, pretty) : write_own_reply(hub, task, pretty);
  log_reply(task, grid_reply ? msg_id(grid_reply) : r.msg_id, grid_reply ? !msg_is_nack(grid_reply) : task->ok, text);
  appcontext_t ctx;
  appcontext_acquire(ctx);
  if (r.from_externalapi)
    externalapi_reply(*appcontext_externalapi(ctx), r.session, text);
  else if (r.from_lrplugin)
    lrplugin_reply(*appcontext_lrplugin(ctx), r.session, text);
  else
    reply_to_script(hub, r, text);
  msgwriter_unlock(hub.reply_writer);
  jsonwriter_unlock(hub.json);
}

void appapi_publish_event(appapi_t& hub, const msg_t* event) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  lrplugin_t& lrplugin = *appcontext_lrplugin(ctx);
  externalapi_t& api = *appcontext_externalapi(ctx);
  const bool to_lrplugin = lrplugin_is_connected(lrplugin);
  const bool to_api =
      externalapi_is_open(api) && (msg_id(event) != GRIDMSG_LiveviewUpdated || app_options().apiLiveviewConsumer);
  const bool to_scripts = msgnode_num_subscribers(hub.node) > 0;
  if (!to_lrplugin && !to_api && !to_scripts) return;
  jsonwriter_lock(hub.json);
  const string_t& text = jsonwriter_write_msg(hub.json, event, false);
  if (string_not_empty(text)) {
    if (hub.gnode) hub.gnode->bytes_out += s32(string_length(text));
    if (!(msg_flags(event) & MSGFLAG_TransportLayer)) {
      logquote_t quote;
      log_printf(LOGLEVEL_Trace, LOGCATEGORY_Script, "sending API event:\n%s", log_quote(quote, text));
    }
    if (to_lrplugin) lrplugin_publish(lrplugin, text);
    if (to_api) externalapi_publish(api, text);
    if (to_scripts) {
      msgwriter_lock(hub.reply_writer);
      if (msg_t* msg = script_message(hub, APPMSG_APIEvent, text)) msgnode_send_event(hub.node, msg);
      msgwriter_unlock(hub.reply_writer);
    }
  }
  jsonwriter_unlock(hub.json);
}

}  // namespace zu
