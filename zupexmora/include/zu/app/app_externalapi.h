#pragma once
// The External API server: other programs send one JSON request at a time on a
// request/reply socket and receive every grid event on a publisher socket. It
// only moves texts; the API hub gives them their meaning and makes the replies
// and events. Main thread only, on the network link's ZeroMQ context.
//
// The request socket is a ROUTER that answers as a REP socket would (the client's
// routing id and empty delimiter frame go back before the reply), so REQ clients
// cannot tell the difference; unlike REP it reads every frame of whatever comes
// and never wedges on a malformed message.
#include "zu/app/app_apilink.h"

namespace zu {

// A ZeroMQ routing id is at most 255 bytes.
constexpr u32 EXTERNALAPI_MaxClientId = 256;

struct externalapi_t {
  apilink_t link;  // ROUTER server socket, PUB publisher socket
  // Where the reply of the request being answered goes: the client's routing id,
  // and whether it sent the empty delimiter frame (a REQ socket does).
  u8 client_id[EXTERNALAPI_MaxClientId];
  u32 client_id_size;
  bool client_delimiter;
};

void externalapi_init(externalapi_t& api);
void externalapi_free(externalapi_t& api);
// Follows the options; opening needs the network link's ZeroMQ context.
void externalapi_reconfigure(externalapi_t& api, void* zmq_context);
// Every logic tick: hands received requests to the API hub.
void externalapi_update(externalapi_t& api);
// Answers what was received before the sockets close (what the hub cannot
// answer at once, as failed), then closes them.
void externalapi_close(externalapi_t& api);
// The request socket while it may take a request (for the tick's wait), else null.
void* externalapi_wait_socket(const externalapi_t& api);
// The reply to the oldest unanswered request of that session (the empty text
// sends the default reply).
void externalapi_reply(externalapi_t& api, u32 session, const string_t& json);
void externalapi_publish(externalapi_t& api, const string_t& json);
inline bool externalapi_is_open(const externalapi_t& api) { return api.link.is_open; }
inline u32 externalapi_session(const externalapi_t& api) { return api.link.session; }

}  // namespace zu
