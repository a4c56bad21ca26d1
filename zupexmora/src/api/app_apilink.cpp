// The ground the External API server and the Lightroom link share.
#include "zu/app/app_apilink.h"

#include <cerrno>

#include "zu/app/app_api.h"
#include "zu/app/app_context.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {

void apilink_init(apilink_t& link) {
  link = apilink_t{};
  string_init(link.server_endpoint);
  string_init(link.publisher_endpoint);
  string_init(link.received);
}

void apilink_free(apilink_t& link) {
  zu_ASSERT_TEXT(link.is_open == false, "obj.is_open == false");
  zu_ASSERT_TEXT(link.request_in == link.reply_out, "obj.request_in == obj.reply_out");
  zmqsocket_close(link.server_socket);
  zmqsocket_close(link.publisher_socket);
  string_free(link.server_endpoint);
  string_free(link.publisher_endpoint);
  string_free(link.received);
}

bool apilink_reconfigure(apilink_t& link, bool enabled, const string_t& server, const string_t& publisher,
                         void* zmq_context, const apilinkkind_t& kind, void* owner) {
  link.zmq_context = zmq_context;
  bool opened = false;
  if (enabled != link.enabled) {
    link.enabled = enabled;
    if (!enabled) {
      apilink_close(link, kind);
    } else if (zmq_context) {
      link.is_open = opened = true;
    } else {
      log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, kind.open_failed);
    }
  }
  if (!link.is_open) return false;
  // Closing empties both endpoints, so every open makes both sockets.
  if (string_ne(publisher, link.publisher_endpoint)) {
    string_set(link.publisher_endpoint, publisher);
    kind.open_publisher(link, owner);
  }
  if (string_ne(server, link.server_endpoint)) {
    string_set(link.server_endpoint, server);
    apilink_forget_requests(link);
    kind.open_server(link, owner);
  }
  return opened;
}

void apilink_close(apilink_t& link, const apilinkkind_t& kind) {
  zmqsocket_close(link.server_socket);
  zmqsocket_close(link.publisher_socket);
  if (link.is_open) log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, kind.closed);
  link.is_open = false;
  link.enabled = false;  // the next reconfiguration opens it again when the option is on
  string_clear(link.server_endpoint);
  string_clear(link.publisher_endpoint);
  apilink_forget_requests(link);
}

void apilink_poll(apilink_t& link, const apilinkkind_t& kind, void* owner) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_t& hub = *appcontext_api(ctx);
  // A request answered during the call (or refused) lets the next one in at once;
  // a forwarded one keeps the rest waiting in ZeroMQ.
  while (link.server_socket && apilink_may_receive(link) && kind.receive(link, owner)) {
    link.request_in++;
    link.last_read_error = 0;
    if (!appapi_request(hub, link.received, kind.from_externalapi, kind.from_lrplugin)) {
      if (kind.from_externalapi)
        externalapi_reply(*appcontext_externalapi(ctx), link.session, string_empty());
      else
        lrplugin_reply(*appcontext_lrplugin(ctx), link.session, string_empty());
    }
  }
}

void apilink_forget_requests(apilink_t& link) {
  link.reply_out = link.request_in;
  link.session++;
}

void apilink_read_error(apilink_t& link, int err, const apilinkkind_t& kind) {
  if (err != 0 && err != EBADF && err != EAGAIN && u32(err) != link.last_read_error)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, kind.read_error, zmq_error_text(err));
  link.last_read_error = u32(err);
}

bool apilink_take_reply(apilink_t& link, u32 session, const apilinkkind_t& kind) {
  if (session != link.session) {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, kind.reply_dropped);
    return false;
  }
  if (!zu_ASSERT_TEXT(link.request_in > link.reply_out, "obj.request_in > obj.reply_out")) return false;
  // Counted even when it cannot go out, so the link reads on and closes cleanly.
  link.reply_out++;
  return true;
}

}  // namespace zu
