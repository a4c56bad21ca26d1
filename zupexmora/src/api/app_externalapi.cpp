// The External API server: a ROUTER socket that takes one request at a time and
// a PUB socket for events, both bound.
#include "zu/app/app_externalapi.h"

#include <zmq.h>

#include <cerrno>
#include <cstring>

#include "zu/app/app_api.h"
#include "zu/app/app_context.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr zmqsockettexts_t kExternalServerTexts{"failed to open External API server socket: %s",
                                                "failed to bind External API server socket: %s"};
constexpr zmqsockettexts_t kExternalPublisherTexts{"failed to open External API publisher socket: %s",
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
  if (!open_socket(link, link.server_socket, ZMQ_ROUTER, link.server_endpoint, kExternalServerTexts)) return;
  link.last_read_error = 0;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened External API req/rep server on:  %s",
             string_cstr(link.server_endpoint));
}

void open_publisher(apilink_t& link, void*) {
  if (!open_socket(link, link.publisher_socket, ZMQ_PUB, link.publisher_endpoint, kExternalPublisherTexts)) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened External API event publisher on: %s",
             string_cstr(link.publisher_endpoint));
}

bool externalapi_receive(apilink_t& link, void*);

constexpr apilinkkind_t kExternalApiKind{"failed to open External API",
                                         "closed External API",
                                         "network read error: %s",
                                         "dropped External API reply: its server socket is gone",
                                         open_publisher,
                                         open_server,
                                         externalapi_receive,
                                         true,
                                         false};

// The rest of a message whose routing id has been read: every frame is taken, so
// that whatever a peer sends, the next message starts clean. A REQ client sends an
// empty delimiter and then the request; a DEALER may leave the delimiter out.
// Anything but one frame of text gives the empty text (refused by the hub).
void receive_body(externalapi_t& api, void* socket, string_t& text) {
  string_clear(text);
  api.client_delimiter = false;
  u32 frames = 0;
  u64 bytes = 0;
  int more = 0;
  size_t more_size = sizeof more;
  zmq_getsockopt(socket, ZMQ_RCVMORE, &more, &more_size);
  while (more) {
    zmq_msg_t frame;
    zmq_msg_init(&frame);
    // The parts of a message arrive together: none is left to wait for.
    if (zmq_msg_recv(&frame, socket, ZMQ_DONTWAIT) < 0) {
      zmq_msg_close(&frame);
      break;
    }
    const size_t n = zmq_msg_size(&frame);
    if (frames == 0 && n == 0 && !api.client_delimiter) {
      api.client_delimiter = true;
    } else {
      frames++;
      bytes += n;
      if (frames == 1 && n <= ZMQ_MaxFrameBytes && !std::memchr(zmq_msg_data(&frame), 0, n))
        string_set_n(text, zmq_msg_data(&frame), n);
    }
    more = zmq_msg_more(&frame);
    zmq_msg_close(&frame);
  }
  if (frames == 1 && bytes <= ZMQ_MaxFrameBytes) return;
  string_clear(text);
  if (frames != 1)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "refused External API request of %u frames", frames);
  else
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "refused External API request of %llu bytes (at most %llu)",
               (unsigned long long)bytes, (unsigned long long)ZMQ_MaxFrameBytes);
}

bool externalapi_receive(apilink_t& link, void* owner) {
  externalapi_t& api = *static_cast<externalapi_t*>(owner);
  if (!link.server_socket) return false;
  const int n = zmq_recv(link.server_socket, api.client_id, sizeof api.client_id, ZMQ_DONTWAIT);
  if (n < 0) {
    apilink_read_error(link, errno, kExternalApiKind);
    return false;
  }
  api.client_id_size = u32(n) < sizeof api.client_id ? u32(n) : u32(sizeof api.client_id);
  receive_body(api, link.server_socket, link.received);
  return true;
}

// The reply to the client whose request was read last, with its envelope.
bool send_reply(externalapi_t& api, const string_t& text) {
  void* socket = api.link.server_socket;
  const int more = ZMQ_SNDMORE | ZMQ_DONTWAIT;
  return zmqsocket_send(socket, api.client_id, api.client_id_size, more, kSendTexts) &&
         (!api.client_delimiter || zmqsocket_send(socket, "", 0, more, kSendTexts)) &&
         zmqsocket_send(socket, string_cstr(text), string_length(text), ZMQ_DONTWAIT, kSendTexts);
}

// How long a closing server looks for requests still on their way in, and how
// long its replies may take to leave.
constexpr s64 kQuietMs = 50;
constexpr s64 kDrainMs = 1000;
constexpr int kLingerMs = 1000;

// Every request received before the close is answered: the one with the hub now
// as failed, the queued ones as the hub answers them without the grid.
void answer_before_close(externalapi_t& api) {
  apilink_t& link = api.link;
  if (!link.server_socket) return;
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_t& hub = *appcontext_api(ctx);
  if (!apilink_may_receive(link)) externalapi_reply(api, link.session, string_empty());
  const u64 until = clock_ticks() + u64(kDrainMs) * 1000000u;
  for (;;) {
    zmq_pollitem_t item{link.server_socket, 0, ZMQ_POLLIN, 0};
    if (clock_ticks() >= until || zmq_poll(&item, 1, kQuietMs) <= 0) break;
    if (!externalapi_receive(link, &api)) break;
    link.request_in++;
    if (!appapi_refuse(hub, link.received, true, false)) externalapi_reply(api, link.session, string_empty());
  }
  zmq_setsockopt(link.server_socket, ZMQ_LINGER, &kLingerMs, sizeof kLingerMs);
}

}  // namespace

void externalapi_init(externalapi_t& api) {
  apilink_init(api.link);
  api.client_id_size = 0;
  api.client_delimiter = false;
}
void externalapi_free(externalapi_t& api) { apilink_free(api.link); }

void externalapi_reconfigure(externalapi_t& api, void* zmq_context) {
  const appoptions_t& options = app_options();
  apilink_reconfigure(api.link, options.enableAPI, options.apiServerEndpoint, options.apiPublisherEndpoint,
                      zmq_context, kExternalApiKind, &api);
}

void externalapi_update(externalapi_t& api) {
  if (api.link.is_open) apilink_poll(api.link, kExternalApiKind, &api);
}

void externalapi_close(externalapi_t& api) {
  answer_before_close(api);
  apilink_close(api.link, kExternalApiKind);
}

void* externalapi_wait_socket(const externalapi_t& api) {
  return api.link.is_open && apilink_may_receive(api.link) ? api.link.server_socket : nullptr;
}

void externalapi_reply(externalapi_t& api, u32 session, const string_t& json) {
  apilink_t& link = api.link;
  if (!apilink_take_reply(link, session, kExternalApiKind) || !link.server_socket) return;
  // A reply that cannot leave (its client gone, its queue full) is logged and
  // dropped: the socket serves the next request all the same.
  send_reply(api, string_is_empty(json) ? APILINK_DefaultReply : json);
}

void externalapi_publish(externalapi_t& api, const string_t& json) {
  apilink_t& link = api.link;
  if (!link.publisher_socket) return;
  if (zmqsocket_send(link.publisher_socket, string_cstr(json), string_length(json), ZMQ_DONTWAIT, kSendTexts))
    link.events_sent++;
}

}  // namespace zu
