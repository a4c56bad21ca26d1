// The External API server: a REP socket that takes one request at a time and a
// PUB socket for events, both bound.
#include "zu/app/app_externalapi.h"

#include <zmq.h>

#include "zu/app/app_context.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr zmqsockettexts_t kServerTexts{"failed to open External API server socket: %s",
                                        "failed to bind External API server socket: %s"};
constexpr zmqsockettexts_t kPublisherTexts{"failed to open External API publisher socket: %s",
                                           "failed to bind External API publisher socket: %s"};
constexpr zmqsendtexts_t kSendTexts{"failed to create External API message: %s",
                                    "failed to allocate External API message: %s",
                                    "failed to send External API message: %s"};

bool open_socket(apilink_t& link, void*& socket, int type, const string_t& endpoint,
                 const zmqsockettexts_t& texts) {
  zmqsocket_close(socket);
  socket = zmqsocket_create(link.zmq_context, type, texts);
  if (!socket || !zmqsocket_attach(socket, endpoint, true, texts)) return false;
  if (!zmq_endpoint_is_local(endpoint))
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "External API endpoint is reachable from other computers: %s",
               string_cstr(endpoint));
  return true;
}

void open_server(apilink_t& link, void*) {
  if (!open_socket(link, link.server_socket, ZMQ_REP, link.server_endpoint, kServerTexts)) return;
  link.last_read_error = 0;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened External API req/rep server on:  %s",
             string_cstr(link.server_endpoint));
}

void open_publisher(apilink_t& link, void*) {
  if (!open_socket(link, link.publisher_socket, ZMQ_PUB, link.publisher_endpoint, kPublisherTexts)) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened External API event publisher on: %s",
             string_cstr(link.publisher_endpoint));
}

bool receive(apilink_t& link, void*);

constexpr apilinkkind_t kKind{"failed to open External API",
                              "closed External API",
                              "network read error: %s",
                              "dropped External API reply: its server socket is gone",
                              open_publisher,
                              open_server,
                              receive,
                              true,
                              false};

bool receive(apilink_t& link, void*) {
  int err = 0;
  if (zmqsocket_recv(link.server_socket, link.received, err)) return true;
  apilink_read_error(link, err, kKind);
  return false;
}

}  // namespace

void externalapi_init(externalapi_t& api) { apilink_init(api.link); }
void externalapi_free(externalapi_t& api) { apilink_free(api.link); }

void externalapi_reconfigure(externalapi_t& api, void* zmq_context) {
  const appoptions_t& options = app_options();
  apilink_reconfigure(api.link, options.enableAPI, options.apiServerEndpoint, options.apiPublisherEndpoint,
                      zmq_context, kKind, &api);
}

void externalapi_update(externalapi_t& api) {
  if (api.link.is_open) apilink_poll(api.link, kKind, &api);
}

void externalapi_close(externalapi_t& api) { apilink_close(api.link, kKind); }

void externalapi_reply(externalapi_t& api, u32 session, const string_t& json) {
  apilink_t& link = api.link;
  if (!apilink_take_reply(link, session, kKind) || !link.server_socket) return;
  const string_t& text = string_is_empty(json) ? APILINK_DefaultReply : json;
  if (zmqsocket_send(link.server_socket, string_cstr(text), string_length(text), ZMQ_DONTWAIT, kSendTexts)) return;
  // A reply socket that could not answer refuses every later read: start it afresh.
  apilink_forget_requests(link);
  open_server(link, &api);
}

void externalapi_publish(externalapi_t& api, const string_t& json) {
  apilink_t& link = api.link;
  if (!link.publisher_socket) return;
  if (zmqsocket_send(link.publisher_socket, string_cstr(json), string_length(json), ZMQ_DONTWAIT, kSendTexts))
    link.events_sent++;
}

}  // namespace zu
