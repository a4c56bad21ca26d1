#pragma once
// The API hub: where requests from outside the grid come in and grid events go
// out, in JSON. Its clients are the External API, the Lightroom link and the
// script worker. A request text becomes a message by the registered names;
// SetConfig and Shutdown are answered here, every other request goes to the grid
// as one of its private node "api" and waits in the pending table for the grid's
// reply, which goes back to the client that asked with the client's own
// "msg_seq_num" and "msg_user_id". Main thread only; the script worker reaches
// the hub by message. All its log lines are in the Script category.
#include "zu/core/core_json.h"
#include "zu/core/core_msgjson.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_record.h"
#include "zu/core/inline/core_task.h"

namespace zu {

struct grid_t;
struct gridnode_t;

// How long a forwarded request may wait for the grid before it is answered as
// failed, in whole seconds.
inline constexpr string_t APPAPI_TimeoutKey = ZU_STR("zupexmora.api_timeout");
inline constexpr string_t APPAPI_TimeoutDefault = ZU_STR("60");

// One pending request.
struct apirequest_t {
  bool from_externalapi;
  bool from_lrplugin;  // neither: the script worker
  u16 msg_id;
  u32 seq_num;  // the client's
  u32 user_id;  // the client's
  msg_t request;  // the script worker's APICommand header, zero otherwise
  u32 session;    // the client's connection when the request came in
  u64 deadline;   // clock ticks after which the grid's reply is no longer awaited
};
using apitask_t = task_t<apirequest_t>;

struct appapi_t {
  msgnode_t node;      // "api"
  gridnode_t* gnode;   // the grid's node for the hub, none while closed
  u32 grid_id;         // the grid's node "grid"
  u32 relay_id;        // the grid's node "relayevent"
  msgwriter_t request_writer;
  msgwriter_t reply_writer;
  jsonwriter_t json;
  jsonmemo_t reply_memo;  // the grid replies' records as last written
  jsondoc_t doc;
  taskmap_t<apirequest_t> pending;
  stringrecord_t timeout;
};

void appapi_init(appapi_t& hub);
void appapi_free(appapi_t& hub);
// Attaches the node to this thread and joins the grid as its relay node.
void appapi_open(appapi_t& hub, grid_t& grid);
// Starts a script file on the script thread, from the hub's node (the tray's
// --run); false, with the reason logged, when it could not be sent.
bool appapi_run_script(appapi_t& hub, const string_t& path);
// Answers what is pending as failed, leaves the grid and detaches.
void appapi_close(appapi_t& hub, grid_t& grid);
// Answers every pending request as failed (closing does it too).
void appapi_discard(appapi_t& hub);
// Every logic tick: answers forwarded requests whose deadline passed as failed.
void appapi_update(appapi_t& hub);

// False when the text is no request (the client sends its default reply); true
// otherwise, whatever becomes of the request.
bool appapi_request(appapi_t& hub, const string_t& json, bool from_externalapi, bool from_lrplugin);
bool appapi_handle_json(appapi_t& hub, const string_t& json, const msg_t* script_request, bool from_externalapi,
                        bool from_lrplugin);
// Answers the request as failed without serving it (a closing link's queue);
// false as appapi_request.
bool appapi_refuse(appapi_t& hub, const string_t& json, bool from_externalapi, bool from_lrplugin);
// One line at `level` for a request or reply: its message name, sequence number,
// result (`ok` null for a request) and size; with `whole`, the whole text follows
// at Debug.
void appapi_log_exchange(u32 level, const char* what, u16 msg_id, u32 seq_num, const bool* ok, const string_t& text,
                         bool whole = true);
void appapi_handle_message(msgnode_t* node, const msg_t* msg, void* userctx);
// Answers a finished task to its client; `grid_reply` may be null.
void appapi_reply(appapi_t& hub, apitask_t* task, const msg_t* grid_reply);
void appapi_publish_event(appapi_t& hub, const msg_t* event);

// The configuration keys a client may set with SetConfig.
bool appapi_config_is_settable(const string_t& key);
// SetConfig's work: false (logged) for a key outside the list.
bool appapi_set_config(const string_t& key, const string_t& value);

}  // namespace zu
