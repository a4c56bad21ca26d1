// The Lightroom link's two STREAM connections. Every message on them is a
// routing-id frame and a data frame; an empty data frame is a connection notice.
#include "zu/app/app_lrplugin.h"

#include <zmq.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zu/app/app_context.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_record.h"

namespace zu {
namespace {

// Links to the Lightroom plug-in over two ZeroMQ STREAM sockets that both connect outward: request
// text arrives on the server socket, while replies and events leave on the publisher socket. The
// shared apilink code calls the connect and receive functions here through kLrPluginKind. Each
// update first reads the publisher's notices, which keep the connected flag and routing id that
// send() depends on, and then polls for requests. Replies and events share send(), which refuses
// to write until a connect notice has been seen.
constexpr zmqsockettexts_t kLrServerTexts{"failed to open Lightroom plugin server socket: %s",
                                          "failed to connect Lightroom plugin server socket: %s"};
constexpr zmqsockettexts_t kLrPublisherTexts{"failed to open Lightroom plugin publisher socket: %s",
                                             "failed to connect Lightroom plugin publisher socket: %s"};
constexpr zmqsendtexts_t kIdTexts{"failed to send Lightroom plugin id message: %s",
                                  "failed to send Lightroom plugin id message: %s",
                                  "failed to send Lightroom plugin id message: %s"};
constexpr zmqsendtexts_t kDataTexts{"failed to send Lightroom plugin data message: %s",
                                    "failed to send Lightroom plugin data message: %s",
                                    "failed to send Lightroom plugin data message: %s"};

void set_cache_images(bool on) {
  stringrecord_t record;
  stringrecord_init(record);
  stringrecord_open_default(record, ZU_STR("zucamera.cache_images"), string_empty());
  stringrecord_set(record, on ? ZU_STR("true") : ZU_STR("false"));
  stringrecord_free(record);
}

// Works on a local socket and stores it in the link only once the connect call has succeeded, so
// after a failure publisher_socket stays null and replies and events return early.
void connect_publisher(apilink_t& link, void* owner) {
  lrplugin_t& lr = *static_cast<lrplugin_t*>(owner);
  zmqsocket_close(link.publisher_socket);
  lr.routing_id_size = 0;
  lr.publisher_connected = false;
  void* socket = zmqsocket_create(link.zmq_context, ZMQ_STREAM, kLrPublisherTexts);
  if (!socket) return;
  // Our own id for the connection, set before it exists: replies are addressed
  // right from the start, and the plug-in's restarts keep it (a notice naming
  // another id would be taken instead).
  char id[32];
  // The counter gives each attempt a fresh id: "lr1", then "lr2". Even ten digits make 12
  // characters, well within the buffer, and n leaves out the terminator.
  const int n = std::snprintf(id, sizeof id, "lr%u", ++lr.connects);
  // A failure here is only logged. The connection then gets an id from ZeroMQ, and its connect
  // notice replaces the one stored below.
  if (zmq_setsockopt(socket, ZMQ_CONNECT_ROUTING_ID, id, size_t(n)) != 0)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to get Lightroom plugin publisher socket id: %s",
               zmq_error_text(errno));
  // Nothing leaks on this return: zmqsocket_attach closes the socket itself when it fails.
  if (!zmqsocket_attach(socket, link.publisher_endpoint, false, kLrPublisherTexts)) return;
  link.publisher_socket = socket;
  std::memcpy(lr.routing_id, id, size_t(n));
  lr.routing_id_size = u32(n);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened Lightroom plugin event publisher on: %s",
             string_cstr(link.publisher_endpoint));
}

// Needs no routing id of its own, as nothing is sent on this socket. A failed attach nulls
// link.server_socket through the reference it takes.
void connect_server(apilink_t& link, void*) {
  zmqsocket_close(link.server_socket);
  link.server_socket = zmqsocket_create(link.zmq_context, ZMQ_STREAM, kLrServerTexts);
  if (!link.server_socket || !zmqsocket_attach(link.server_socket, link.server_endpoint, false, kLrServerTexts)) return;
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "opened Lightroom plugin request server on:  %s",
             string_cstr(link.server_endpoint));
}

// One routing-id frame (kept in `id` when given) and its data frame, without waiting.
bool receive_pair(void* socket, string_t& data, u8* id, u32& id_size, int& err) {
  // The id frame has to be taken off the socket even when the caller has no use for it, or it
  // would be read as the data.
  u8 scratch[LRPLUGIN_MaxRoutingId];
  const int n = zmq_recv(socket, id ? id : scratch, LRPLUGIN_MaxRoutingId, ZMQ_DONTWAIT);
  if (n < 0) {
    err = errno;
    return false;
  }
  // zmq_recv returns the frame's full length even when it cut the frame to fit, so the size is
  // capped at what was really stored.
  id_size = u32(n) < LRPLUGIN_MaxRoutingId ? u32(n) : LRPLUGIN_MaxRoutingId;
  return zmqsocket_recv(socket, data, err);
}

// The publisher connection's own notices: whether it is up, and the id it has now.
void read_publisher_notices(lrplugin_t& lr) {
  // Uses link.received as scratch space, so this has to run before the poll puts a request there,
  // as lrplugin_update does.
  u8 id[LRPLUGIN_MaxRoutingId];
  u32 size = 0;
  int err = 0;
  while (lr.link.publisher_socket && receive_pair(lr.link.publisher_socket, lr.link.received, id, size, err)) {
    if (string_not_empty(lr.link.received)) continue;  // the plug-in says nothing here
    // A STREAM notice looks the same for connect and disconnect, so the flag flips: from false,
    // the first notice gives true, the second false, and the one after a reconnect true again.
    lr.publisher_connected = !lr.publisher_connected;
    if (!lr.publisher_connected || size == 0) continue;
    std::memcpy(lr.routing_id, id, size);
    lr.routing_id_size = size;
  }
}

// Declared ahead because the table below needs its address and its body needs the table.
bool lrplugin_receive(apilink_t& link, void* owner);

// The values are positional, and the two connect functions have the same signature: swapped, they
// would still compile.
constexpr apilinkkind_t kLrPluginKind{"failed to open Lightroom plugin",
                                      "closed Lightroom plugin",
                                      "lightroom plugin read error: %s",
                                      "dropped Lightroom plugin reply: its connection is gone",
                                      connect_publisher,
                                      connect_server,
                                      lrplugin_receive,
                                      false,
                                      true};

// Returns true only with a non-empty request in link.received. Connection notices are handled
// inside the loop, so one call may pass several before it finds a request or the socket runs dry.
bool lrplugin_receive(apilink_t& link, void* owner) {
  lrplugin_t& lr = *static_cast<lrplugin_t*>(owner);
  int err = 0;
  u32 size = 0;
  for (;;) {
    if (!receive_pair(link.server_socket, link.received, nullptr, size, err)) {
      apilink_read_error(link, err, kLrPluginKind);
      return false;
    }
    if (string_not_empty(link.received)) return true;
    lr.is_connected = !lr.is_connected;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "lightroom plugin: %s", lr.is_connected ? "connected" : "disconnected");
    set_cache_images(lr.is_connected);
    // A plug-in that went away takes its unanswered request with it.
    if (!lr.is_connected) apilink_forget_requests(link);
  }
}

// Sends one line as a STREAM pair: the routing id, flagged as having more to come, and then the
// data. If the id frame fails, the data frame is not tried.
bool send(lrplugin_t& lr, const string_t& json) {
  void* socket = lr.link.publisher_socket;
  if (!zu_ASSERT_TEXT(socket != nullptr, "obj.publisher_socket != nullptr")) return false;
  if (!lr.publisher_connected) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, kIdTexts.send_failed, zmq_error_text(EHOSTUNREACH));
    return false;
  }
  if (!zmqsocket_send(socket, lr.routing_id, lr.routing_id_size, ZMQ_DONTWAIT | ZMQ_SNDMORE, kIdTexts)) return false;
  string_t line;
  string_init(line);
  string_set(line, json);
  // A STREAM socket carries raw bytes without message boundaries, so the newline marks where a
  // text ends: "{}" leaves as three bytes.
  string_append_char(line, '\n');
  const bool ok = zmqsocket_send(socket, string_cstr(line), string_length(line), ZMQ_DONTWAIT, kDataTexts);
  string_free(line);
  return ok;
}

}  // namespace

void lrplugin_init(lrplugin_t& lr) {
  apilink_init(lr.link);
  lr.is_connected = false;
  lr.routing_id_size = 0;
  lr.publisher_connected = false;
  lr.connects = 0;
}

void lrplugin_free(lrplugin_t& lr) { apilink_free(lr.link); }

void lrplugin_reconfigure(lrplugin_t& lr, void* zmq_context) {
  const appoptions_t& options = app_options();
  // The flag flips with each notice, so it has to be false before a new connection's first one.
  // Left at true, the plug-in's arrival would be logged as a disconnect and would drop its
  // requests.
  if (apilink_reconfigure(lr.link, options.enableLightroomPlugin, options.lightroomServerEndpoint,
                          options.lightroomPublisherEndpoint, zmq_context, kLrPluginKind, &lr))
    lr.is_connected = false;
}

void lrplugin_update(lrplugin_t& lr) {
  if (!lr.link.is_open) return;
  read_publisher_notices(lr);
  apilink_poll(lr.link, kLrPluginKind, &lr);
}

void lrplugin_close(lrplugin_t& lr) {
  apilink_close(lr.link, kLrPluginKind);
  lr.is_connected = false;
  lr.publisher_connected = false;
}

void lrplugin_reply(lrplugin_t& lr, u32 session, const string_t& json) {
  if (!apilink_take_reply(lr.link, session, kLrPluginKind) || !lr.link.publisher_socket) return;
  send(lr, string_is_empty(json) ? APILINK_DefaultReply : json);
}

// The socket test keeps the assertion in send() from firing while the link is closed. The counter
// covers events ZeroMQ accepted, which does not prove that they arrived.
void lrplugin_publish(lrplugin_t& lr, const string_t& json) {
  if (lr.link.publisher_socket && send(lr, json)) lr.link.events_sent++;
}

}  // namespace zu
