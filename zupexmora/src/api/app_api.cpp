// The API hub's requests: taking a JSON text, answering SetConfig and Shutdown,
// forwarding the rest to the grid and matching the grid's replies to them.
#include "zu/app/app_api.h"

#include <QCoreApplication>

#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_externalapi.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_lrplugin.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgregistry.h"
#include "zu/grid/grid.h"

namespace zu {
namespace {

// Turns a client's JSON text into a message and a pending task that remembers who asked, under
// which sequence number and user id. SetConfig and Shutdown are settled during the call; other
// requests go to the grid under the task's mapping, which comes back as the reply's user id and
// finds the task again. A task ends by a local answer, a grid reply, a passed deadline or a
// discard at closing, and its reply leaves through appapi_reply. Opening the hub must come before
// forwarding, and closing before freeing.
constexpr u64 kTicksPerSecond = 1000000000ull;

// Mapping 0 stands for no task. The lookup is a binary search, so it relies on the pending tasks
// staying sorted by mapping.
apitask_t* find_task(appapi_t& hub, u32 mapping) {
  u64 index = 0;
  if (mapping == 0 || !array_bfind(hub.pending.tasks, mapping, index)) return nullptr;
  return *array_get(hub.pending.tasks, index);
}

// Reads the leading digits of the setting: "90s" gives 90, while an empty text, "abc" or "0" gives
// 60. The bound is tested before each digit, so it stops growth rather than clamps: "999999" stops
// at 99999, and no result exceeds 863999, which still fits in u64 once turned into ticks.
u64 timeout_seconds(appapi_t& hub) {
  u64 seconds = 0;
  if (record_is_valid(hub.timeout.record)) {
    const char* text = string_cstr(stringrecord_get(hub.timeout));
    for (; *text >= '0' && *text <= '9' && seconds < 86400; ++text) seconds = seconds * 10 + u64(*text - '0');
  }
  // No deadline at all would let one lost reply block its client for ever.
  return seconds ? seconds : 60;
}

// The session is stored with the request because a link raises its number when it closes or
// changes its server endpoint; a reply carrying the old number is then dropped instead of reaching
// a new client. Scripts get 0, since they are answered through their message header.
u32 client_session(bool from_externalapi, bool from_lrplugin) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  if (from_externalapi) return externalapi_session(*appcontext_externalapi(ctx));
  if (from_lrplugin) return lrplugin_session(*appcontext_lrplugin(ctx));
  return 0;
}

// Fails when the body, the key or the value is missing, or when the key is not one that clients
// may set; the client then sees msg_result false.
bool set_config(const msg_t* msg) {
  string_t key, value;
  string_init(key);
  string_init(value);
  const msgdata_t* body = msg_data(msg);
  return body && msgdata_get_str(body, nullptr, APPFIELD_ConfigKey, key) &&
         msgdata_get_str(body, nullptr, APPFIELD_ConfigValue, value) && appapi_set_config(key, value);
}

bool shutdown(const apirequest_t& r) {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "request to shutdown application");
  // A Lightroom request needs both the Lightroom command line and the option; other clients and
  // scripts are not held to either.
  if (r.from_lrplugin && !(cmdline_is_lightroom() && app_options().allowShutdownFromLightroom)) {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "ignoring Lightroom request to shutdown");
    return false;
  }
  // Only tells the event loop to return, so control comes back here and the client still gets its
  // reply.
  QCoreApplication::exit(0);
  return true;
}

// On false nothing is waiting at the grid, and dispatch must settle the task itself. Without a
// grid node, before opening or after closing, every request ends that way.
bool forward(appapi_t& hub, apitask_t* task, msg_t* msg) {
  if (!hub.gnode) return false;
  // The message layer takes id 0 for a fault of its own: refused here instead.
  if (msg->msg_id == 0) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Script, "refused API request: its msg_id names no message");
    return false;
  }
  // The flags come from the client's text; a request must not travel marked as a refusal.
  msg->flags &= ~u32(MSGFLAG_Nack);
  if (!msgnode_send_request(hub.node, hub.grid_id, task_mapping(task), msg)) return false;
  // Set only once the request is on its way. With a setting of 60, the deadline lies 60000000000
  // ticks after now.
  task->data.deadline = clock_ticks() + timeout_seconds(hub) * kTicksPerSecond;
  return true;
}

// True when the task is settled here (answered or failed), false when it waits for the grid.
bool dispatch(appapi_t& hub, apitask_t* task, msg_t* msg) {
  if (msg->msg_type == MSGTYPE_Request && msg->msg_id == APPMSG_SetConfig) {
    task_complete(task, set_config(msg));
    return true;
  }
  if (msg->msg_type == MSGTYPE_Request && msg->msg_id == APPMSG_Shutdown) {
    task_complete(task, shutdown(task->data));
    return true;
  }
  if (forward(hub, task, msg)) return false;
  task_complete(task, false);
  return true;
}

void invalid_request(const string_t& json) {
  logquote_t quote;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "received invalid API request:\n%s", log_quote(quote, json));
}

// Exactly one answer per script message: once the hub has taken the text, the reply goes out
// through appapi_reply, so the Nack is only for a wrong message id, missing text or a request that
// was not taken.
void handle_script_request(appapi_t& hub, const msg_t* msg) {
  string_t json;
  string_init(json);
  const msgdata_t* body = msg_data(msg);
  if (body && msg_id(msg) == APPMSG_APICommand && msgdata_get_str(body, nullptr, APPFIELD_JSONContent, json) &&
      appapi_handle_json(hub, json, msg, false, false))
    return;
  msgnode_send_nack(hub.node, msg, nullptr);
}

void handle_grid_reply(appapi_t& hub, const msg_t* msg) {
  if (msg_src(msg) != hub.grid_id) return;
  apitask_t* task = find_task(hub, msg_user_id(msg));
  if (!task) {
    // Its request was answered already, when its deadline passed.
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Script, "dropped late API reply: %s",
               string_cstr(msg_id_name(msg_id(msg))));
    return;
  }
  // A Nack from the grid still reaches the client, as a failed result.
  if (task_complete(task, !msg_is_nack(msg))) appapi_reply(hub, task, msg);
  taskmap_remove(hub.pending, task);
}

// A request text taken from a client: answered here, forwarded to the grid, or
// (refusing) answered as failed without being served.
bool take_json(appapi_t& hub, const string_t& json, const msg_t* script_request, bool from_externalapi,
               bool from_lrplugin, bool refusing) {
  // A request is one object; a root array would become a message of no id.
  if (!jsondoc_parse(hub.doc, json) || jsonnode_type(jsondoc_root(hub.doc)) != JSONTYPE_Object) {
    invalid_request(json);
    return false;
  }
  // The message is built in this writer, so the lock is held until dispatch and any immediate
  // reply are done; each way out below has to unlock it.
  msgwriter_lock(hub.request_writer);
  msg_t* msg = msgwriter_from_json(hub.request_writer, hub.doc);
  if (!msg) {
    invalid_request(json);
    msgwriter_unlock(hub.request_writer);
    return false;
  }
  if (msg->msg_id == GRIDMSG_NetworkPing) msg->flags |= MSGFLAG_TransportLayer;
  appapi_log_exchange(msg->msg_id == GRIDMSG_NetworkPing ? LOGLEVEL_Trace : LOGLEVEL_Info, "received API request",
                      msg->msg_id, msg->seq_num, nullptr, json);
  apitask_t* task = taskmap_add(hub.pending);
  if (!task) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to create API request");
    msgwriter_unlock(hub.request_writer);
    return false;
  }
  apirequest_t& r = task->data;
  r.from_externalapi = from_externalapi;
  r.from_lrplugin = from_lrplugin;
  r.msg_id = msg->msg_id;
  r.seq_num = msg->seq_num;
  // Kept because the message travels to the grid under the task's mapping; the reply is written
  // with the client's own number and id.
  r.user_id = msg->user_id;
  // A copy of the header, since the grid's reply may come long after the script's message has been
  // handled.
  if (script_request) r.request = *script_request;
  r.session = client_session(from_externalapi, from_lrplugin);
  bool settled = true;
  if (refusing)
    task_complete(task, false);
  else
    settled = dispatch(hub, task, msg);
  // A forwarded request is not answered here; handle_grid_reply or appapi_update does that later.
  if (settled && task->num_pending == 0) appapi_reply(hub, task, nullptr);
  msgwriter_unlock(hub.request_writer);
  taskmap_remove(hub.pending, task);
  // True means the client has its reply or will get one, even a failed one. On false nothing was
  // sent, and the caller must answer.
  return true;
}

}  // namespace

void appapi_init(appapi_t& hub) {
  msgnode_init(hub.node);
  hub.gnode = nullptr;
  hub.grid_id = 0;
  hub.relay_id = 0;
  msgwriter_init(hub.request_writer);
  msgwriter_init(hub.reply_writer);
  jsonwriter_init(hub.json);
  jsonmemo_init(hub.reply_memo);
  jsondoc_init(hub.doc);
  taskmap_init(hub.pending);
  stringrecord_init(hub.timeout);
}

// Needs appapi_close first, which clears the grid node. Members are freed in the reverse order of
// appapi_init.
void appapi_free(appapi_t& hub) {
  zu_ASSERT_TEXT(hub.gnode == nullptr, "obj.gnode == nullptr");
  stringrecord_free(hub.timeout);
  taskmap_free(hub.pending);
  jsondoc_free(hub.doc);
  jsonmemo_free(hub.reply_memo);
  jsonwriter_free(hub.json);
  msgwriter_free(hub.reply_writer);
  msgwriter_free(hub.request_writer);
  msgnode_free(hub.node);
}

void appapi_open(appapi_t& hub, grid_t& grid) {
  msgnode_set_name(hub.node.id, ZU_STR("api"));
  msgnode_attach(hub.node, appapi_handle_message, &hub);
  hub.grid_id = grid.node_grid.id;
  hub.relay_id = grid.node_relayevent.id;
  // Brings in the grid's events, which appapi_publish_event passes on to the clients.
  msgnode_subscribe(hub.node, hub.relay_id);
  stringrecord_open_default(hub.timeout, APPAPI_TimeoutKey, APPAPI_TimeoutDefault);
  if (hub.gnode) return;
  gridnode_t* node = grid_find_node(grid, ZU_STR("api"), true);
  // The hub then stays without a grid node: SetConfig and Shutdown still work, forwarded requests
  // fail.
  if (!node) return;
  grid_node_set_private(grid, node);
  grid_set_relay_node(grid, node);
  grid_open_node(grid, node, string_empty(), hub.node.id, nullptr, nullptr, nullptr);
  string_set_cstr(node->name, "API");
  grid_node_changed(grid, node, false);
  hub.gnode = node;
}

bool appapi_run_script(appapi_t& hub, const string_t& path) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  return applogic_run_script(*appcontext_logic(ctx), path, &hub.node);
}

void appapi_close(appapi_t& hub, grid_t& grid) {
  if (hub.gnode) grid_close_node(grid, hub.gnode);
  hub.gnode = nullptr;
  // Must come before the detach below, because scripts waiting for an answer get it through this
  // node.
  appapi_discard(hub);
  if (hub.relay_id) msgnode_unsubscribe(hub.node, hub.relay_id);
  hub.relay_id = 0;
  hub.grid_id = 0;
  stringrecord_free(hub.timeout);
  // Leaves an empty record, so that a later appapi_open or appapi_free finds it in a valid state.
  stringrecord_init(hub.timeout);
  msgnode_detach(hub.node);
}

void appapi_discard(appapi_t& hub) {
  const u64 n = array_size(hub.pending.tasks);
  if (n == 0) return;
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Script, "discarding %llu API requests", (unsigned long long)n);
  for (u64 i = 0; i < array_size(hub.pending.tasks); ++i) {
    apitask_t* task = *array_get(hub.pending.tasks, i);
    task_cancel(task);
    appapi_reply(hub, task, nullptr);
  }
  // Done after the loop, so that no task shifts position while the table is walked by index.
  taskmap_purge(hub.pending);
}

void appapi_update(appapi_t& hub) {
  if (array_is_empty(hub.pending.tasks)) return;
  const u64 now = clock_ticks();
  bool expired = false;
  for (u64 i = 0; i < array_size(hub.pending.tasks); ++i) {
    apitask_t* task = *array_get(hub.pending.tasks, i);
    // A task with nothing outstanding has no deadline to miss. One whose deadline equals the
    // current tick has expired.
    if (task->num_pending == 0 || now < task->data.deadline) continue;
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Script, "API request %s got no reply in %llu seconds",
               string_cstr(msg_id_name(task->data.msg_id)), (unsigned long long)timeout_seconds(hub));
    task_cancel(task);
    appapi_reply(hub, task, nullptr);
    expired = true;
  }
  if (expired) taskmap_purge(hub.pending);
}

bool appapi_request(appapi_t& hub, const string_t& json, bool from_externalapi, bool from_lrplugin) {
  return appapi_handle_json(hub, json, nullptr, from_externalapi, from_lrplugin);
}

bool appapi_handle_json(appapi_t& hub, const string_t& json, const msg_t* script_request, bool from_externalapi,
                        bool from_lrplugin) {
  return take_json(hub, json, script_request, from_externalapi, from_lrplugin, false);
}

// A well-formed request gets a reply with msg_result false and is never dispatched; a malformed
// one returns false, as in appapi_request.
bool appapi_refuse(appapi_t& hub, const string_t& json, bool from_externalapi, bool from_lrplugin) {
  return take_json(hub, json, nullptr, from_externalapi, from_lrplugin, true);
}

void appapi_handle_message(msgnode_t*, const msg_t* msg, void* userctx) {
  appapi_t& hub = *static_cast<appapi_t*>(userctx);
  switch (msg_type(msg)) {
    case MSGTYPE_Request: handle_script_request(hub, msg); return;
    case MSGTYPE_Reply: handle_grid_reply(hub, msg); return;
    case MSGTYPE_Event: appapi_publish_event(hub, msg); return;
    default: zu_ASSERT_TEXT(false, "a request, a reply or an event"); return;
  }
}

}  // namespace zu
