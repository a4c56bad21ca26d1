#pragma once
// The External API server: other programs send one JSON request at a time on a
// request/reply socket and receive every grid event on a publisher socket. It
// only moves texts; the API hub gives them their meaning and makes the replies
// and events. Main thread only, on the network link's ZeroMQ context.
#include "zu/app/app_apilink.h"

namespace zu {

struct externalapi_t {
  apilink_t link;  // REP server socket, PUB publisher socket
};

void externalapi_init(externalapi_t& api);
void externalapi_free(externalapi_t& api);
// Follows the options; opening needs the network link's ZeroMQ context.
void externalapi_reconfigure(externalapi_t& api, void* zmq_context);
// Every logic tick: hands received requests to the API hub.
void externalapi_update(externalapi_t& api);
void externalapi_close(externalapi_t& api);
// The reply to the oldest unanswered request of that session (the empty text
// sends the default reply).
void externalapi_reply(externalapi_t& api, u32 session, const string_t& json);
void externalapi_publish(externalapi_t& api, const string_t& json);
inline bool externalapi_is_open(const externalapi_t& api) { return api.link.is_open; }
inline u32 externalapi_session(const externalapi_t& api) { return api.link.session; }

}  // namespace zu
