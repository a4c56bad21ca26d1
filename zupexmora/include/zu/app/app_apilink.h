#pragma once
// What the External API server and the Lightroom link have in common: an option
// that opens them, a socket that takes requests and one that carries replies and
// events, each on an endpoint option, request and reply counters that let one
// request in at a time, and a session that keeps a reply from reaching a later
// connection. Each link gives its own words and its own way of opening sockets.
#include "zu/core/core_string.h"

namespace zu {

// The answer to a text that is no request at all.
inline constexpr string_t APILINK_DefaultReply =
    ZU_STR("{ \"msg_type\": \"Reply\", \"msg_id\": 0, \"msg_seq_num\": 0, \"msg_result\": false }");

struct apilink_t {
  bool is_open;
  bool enabled;
  string_t server_endpoint;
  string_t publisher_endpoint;
  void* server_socket;
  void* publisher_socket;
  u32 last_read_error;
  u32 request_in;
  u32 reply_out;
  u32 events_sent;
  // Moves on whenever what was asked can no longer be answered (socket gone,
  // peer gone): a reply of an earlier session is dropped, not sent as the answer
  // to a later request.
  u32 session;
  void* zmq_context;  // the network link's, as given at the last reconfiguration
  string_t received;
};

struct apilinkkind_t {
  const char* open_failed;   // Error: no ZeroMQ context
  const char* closed;        // Info
  const char* read_error;    // Warning, with the error text
  const char* reply_dropped;  // Info
  // Each is given the link's owner (the External API or the Lightroom link).
  void (*open_publisher)(apilink_t& link, void* owner);
  void (*open_server)(apilink_t& link, void* owner);
  // Reads one request into `received`; false when none is there.
  bool (*receive)(apilink_t& link, void* owner);
  bool from_externalapi;  // the hub's origin flags
  bool from_lrplugin;
};

void apilink_init(apilink_t& link);
void apilink_free(apilink_t& link);
// True when the link opened now.
bool apilink_reconfigure(apilink_t& link, bool enabled, const string_t& server, const string_t& publisher,
                         void* zmq_context, const apilinkkind_t& kind, void* owner);
void apilink_close(apilink_t& link, const apilinkkind_t& kind);
// Hands every request that comes in to the API hub.
void apilink_poll(apilink_t& link, const apilinkkind_t& kind, void* owner);
void apilink_forget_requests(apilink_t& link);
inline bool apilink_may_receive(const apilink_t& link) { return link.reply_out >= link.request_in; }
void apilink_read_error(apilink_t& link, int err, const apilinkkind_t& kind);
// Counts the reply of that session as answered; false when it is to be dropped.
bool apilink_take_reply(apilink_t& link, u32 session, const apilinkkind_t& kind);

}  // namespace zu
