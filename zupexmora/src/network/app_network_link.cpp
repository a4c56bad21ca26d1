// Frames between nodes: one PUSH socket per remote node and its send callback,
// the listener's drain within the tick's budget, and the admission of each
// received message (its check, its sender, the node's link session) before the
// grid sees it.
#include <zmq.h>

#include <cerrno>
#include <cstring>

#include "app_network_private.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgframer.h"
#include "zu/core/core_msgregistry.h"

namespace zu {

namespace {

void log_with_dump(u32 level, const char* line, const msg_t* msg) {
  msg_log_dump(level, LOGCATEGORY_Network, line, msg);
}

// False when the message has no body as well as when the field is absent; callers cannot tell the
// two apart.
bool read_str(const msg_t* msg, u16 field, string_t& out) {
  const msgdata_t* root = msg_data(msg);
  return root && msgdata_get_str(root, nullptr, field, out);
}

// A missing mode gives Unknown, which appnetwork_accept_message later replaces with the mode
// stored in the node.
gridnetworkmode_t read_mode(const msg_t* msg) {
  string_t text;
  string_init(text);
  gridnetworkmode_t mode = GRIDNETWORKMODE_Unknown;
  if (read_str(msg, GRIDFIELD_NetworkMode, text)) mode = gridnetworkmode_from_name(text);
  string_free(text);
  return mode;
}

// A peer names itself: its name is quoted as outside text. The quote lives until
// the end of the log call that asks for it.
const char* cstr_of(const gridnode_t* node, logquote_t&& quote = logquote_t()) { return log_quote(quote, node->name); }

}  // namespace

// `failure` is itself the format string, so it must take an int and then a string, as in "%d %s".
void appnetwork_set_option(void* socket, int option, int value, const char* failure) {
  int rc = zmq_setsockopt(socket, option, &value, sizeof value);
  if (rc != 0) log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, failure, rc, zmq_strerror(zmq_errno()));
}

// ZMQ_MAXMSGSIZE takes a 64-bit value and libzmq refuses other sizes, so the int helper above
// cannot set it.
void appnetwork_set_max_frame(void* socket) {
  int64_t max = int64_t(MSGFRAMER_MAX_BYTES);
  if (zmq_setsockopt(socket, ZMQ_MAXMSGSIZE, &max, sizeof max) != 0)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "failed to set max message size socket option: %s",
               zmq_strerror(zmq_errno()));
}

// Callers ask right before they write a line, and only then, because each call goes through the
// sender's limit. Frames without a sender address share the entry of the empty key.
bool appnetwork_may_log(appnetwork_t& link, const string_t& from) {
  constexpr size_t most = 256;
  std::string key(string_cstr(from), string_length(from));
  auto it = link.log_limits.find(key);
  if (it == link.log_limits.end()) {
    // Past the bound (many forged addresses) the table starts over.
    if (link.log_limits.size() >= most) link.log_limits.clear();
    it = link.log_limits.emplace(key, loglimit_t{}).first;
    loglimit_init(it->second);
  }
  return loglimit_allow(it->second, LOGCATEGORY_Network, string_cstr(from));
}

// True means a socket exists for exactly this endpoint, not that the peer is reachable, since
// ZeroMQ connects in the background. A node stored with port 7000 that now names port 7001 counts
// as not connected, which leads the callers to appnetwork_connect_node. The local node needs no
// socket.
bool appnetwork_is_connected(appnetwork_t& link, gridnode_t* node, const string_t& endpoint) {
  if (!node) return false;
  if (grid_is_local(node)) return true;
  appnetworkpeer_t* p = appnetwork_peer(link, node);
  return p && p->socket && string_eq(node->endpoint, endpoint);
}

// Connecting -----------------------------------------------------------------------------

bool appnetwork_connect_node(appnetwork_t& link, gridnode_t* node, const string_t& endpoint) {
  // True is returned only when a new socket was opened. A node already linked to the same endpoint
  // gives false, so callers test appnetwork_is_connected first.
  if (!link.grid || !node || grid_is_local(node)) return false;
  if (!zu_ASSERT_TEXT(string_not_empty(endpoint), "string_not_empty(endpoint)")) return false;
  grid_t& grid = *link.grid;
  // A non-local node under our own address would lead frames back to this process, so it is handed
  // to the grid as removed and gets no socket.
  if (string_eq(node->key, link.address)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "GRID node clashes with local address: %s",
               string_cstr(node->key));
    grid_mark_node_removed(grid, node);
    return false;
  }
  // Frames to a node go only to the listener at its own address.
  if (!grid_endpoint_names(endpoint, node->key)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "refusing GRID node endpoint: %s for: %s",
               log_quote(logquote_t(), endpoint), string_cstr(node->key));
    return false;
  }
  appnetworkpeer_t* peer = appnetwork_peer_make(link, node);
  if (!peer) return false;
  // A link to another endpoint is closed first and the code then goes on to open the new one. The
  // old socket has to be closed before peer->socket is overwritten below, or its handle would be
  // lost.
  if (peer->socket) {
    if (string_eq(node->endpoint, endpoint)) return false;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "removing stale GRID node endpoint: %s", string_cstr(endpoint));
    grid_close_node(grid, node);
  }
  if (!link.context) return false;
  void* s = zmq_socket(link.context, ZMQ_PUSH);
  if (!s) {
    if (node->log_attempts)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to open network dealer socket: %s - %s",
                 string_cstr(endpoint), zmq_strerror(zmq_errno()));
    return false;
  }
  // With no linger, zmq_close drops unsent frames at once, and ending the context does not wait
  // for an unreachable peer.
  appnetwork_set_option(s, ZMQ_LINGER, 0, "failed to set linger socket option: %d %s");
  // Frames are queued only for a completed connection. Until then the non-blocking send fails with
  // EAGAIN instead of piling up frames for a dead peer. It must be set before zmq_connect to take
  // effect on that connection.
  appnetwork_set_option(s, ZMQ_IMMEDIATE, 1, "failed to set immediate socket option: %d %s");
  // From the local address, so the peer sees the frames come from where they say.
  string_t route;
  string_init(route);
  if (string_not_empty(link.address))
    string_printf(route, "tcp://%s:0;%s", string_cstr(link.address), string_cstr(endpoint) + 6);
  else
    string_set(route, endpoint);
  // Zero means the route was accepted; the connection itself is made later, so a peer that is down
  // does not fail here.
  const bool connected = zmq_connect(s, string_cstr(route)) == 0;
  string_free(route);
  if (!connected) {
    if (node->log_attempts)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to connect network dealer socket: %s - %s",
                 string_cstr(endpoint), zmq_strerror(zmq_errno()));
    zmq_close(s);
    return false;
  }
  if (node->log_attempts)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "added new GRID node endpoint: %s", string_cstr(endpoint));
  // Set before the grid gets appnetwork_send, which refuses to run while the peer has no socket.
  peer->socket = s;
  grid_open_node(grid, node, endpoint, 0, appnetwork_send, appnetwork_disconnect, peer);
  return true;
}

// Can be called again without harm: the socket is set to null after closing, and a missing node,
// peer or socket returns early. The peer record itself stays, with its remote_session.
void appnetwork_disconnect(gridnode_t* node) {
  if (!node) return;
  appnetworkpeer_t* peer = static_cast<appnetworkpeer_t*>(node->link_context);
  if (!peer || !peer->socket) return;
  if (node->log_attempts)
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "disconnecting GRID node: %s (%s)", string_cstr(node->endpoint),
               cstr_of(node));
  zmq_close(peer->socket);
  peer->socket = nullptr;
}

// Sending -------------------------------------------------------------------------------------

bool appnetwork_send(msgsocket_t*, msg_t* msg, void* userctx) {
  gridnode_t* node = static_cast<gridnode_t*>(userctx);
  if (!zu_ASSERT(msg != nullptr) || !zu_ASSERT(node != nullptr)) return false;
  appnetworkpeer_t* peer = static_cast<appnetworkpeer_t*>(node->link_context);
  if (!zu_ASSERT_TEXT(peer && peer->socket, "node.socket != nullptr")) return false;
  // This only reports a mismatch; the message is sent all the same.
  zu_ASSERT_TEXT(msg_src_session(msg) == msgsocket_session(node->socket),
                 "msg_src_session(msg) == msgsocket_session(node.msgsocket)");
  // The receiver compares this with its own session in appnetwork_accept_message and drops
  // non-ping messages that do not match. A reply keeps the session it was built with. The field
  // must be set before the bytes are copied into the frame.
  if (msg_type(msg) != MSGTYPE_Reply) msg->dst_session = peer->remote_session;
  const msgdata_t* root = msg_data(msg);
  // Logged but not refused: a reply without a body is still of use, as the receiver can recognise
  // a linked node by its sender address.
  if (!root || !msgdata_find(root, nullptr, GRIDFIELD_NetworkAddress) ||
      !msgdata_find(root, nullptr, GRIDFIELD_NetworkEndpoint))
    log_with_dump(LOGLEVEL_Error, "outgoing message does not contain node address:\n", msg);
  const u32 n = msg_num_bytes(msg);
  zmq_msg_t frame;
  if (zmq_msg_init_size(&frame, n) != 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "failed to create network message: %s",
               zmq_strerror(zmq_errno()));
    return false;
  }
  if (zmq_msg_size(&frame) < n) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "failed to allocate network message: %s",
               zmq_strerror(zmq_errno()));
    zmq_msg_close(&frame);
    return false;
  }
  // The message travels as one flat block of msg_num_bytes. As the frame holds a copy, ZeroMQ does
  // not refer to `msg` after this call.
  std::memcpy(zmq_msg_data(&frame), msg, n);
  // After a successful send ZeroMQ owns the frame; after a failed one it is still ours and must be
  // closed. The error number is read first because closing may change it. EAGAIN means a full
  // queue or no finished connection, so it returns false without a log line.
  if (zmq_msg_send(&frame, peer->socket, ZMQ_DONTWAIT) < 0) {
    const int e = zmq_errno();
    zmq_msg_close(&frame);
    if (e != EAGAIN)
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "failed to send network message to: %s (%s) - %d %s",
                 string_cstr(node->endpoint), cstr_of(node), e, zmq_strerror(e));
    return false;
  }
  node->bytes_out += s32(n);
  if (!(msg_flags(msg) & MSGFLAG_TransportLayer) && log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Network)) {
    string_t line;
    string_init(line);
    string_printf(line, "sent network message to: %s (%s)\n", string_cstr(node->endpoint), cstr_of(node));
    log_with_dump(LOGLEVEL_Trace, string_cstr(line), msg);
    string_free(line);
  }
  return true;
}

// Receiving ------------------------------------------------------------------------------------

// Nothing is read from a message before it passed the full check: a corrupt frame
// is refused before it can create or connect a node.
void appnetwork_take_frame(appnetwork_t& link, void* bytes, u64 size, const char* peer) {
  string_t from;
  string_init_const(from, peer ? peer : "");
  // The message is read and changed in place inside the frame's bytes, hence the const_cast. It is
  // gone once drain closes the frame, so whatever must outlive this call needs its own copy.
  msg_t* msg = const_cast<msg_t*>(msg_from_bytes(bytes, size));
  if (!msg || !msg_validate(msg)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "corrupt data detected from node: %s", string_cstr(from));
    // The node is found by the transport's sender address, never by anything in the corrupt bytes.
    // An unknown sender creates nothing, and only a remote node with a peer record has its link
    // closed.
    gridnode_t* node = link.grid && string_not_empty(from) ? grid_find_node(*link.grid, from, false) : nullptr;
    if (node && !grid_is_local(node) && appnetwork_peer(link, node)) grid_close_node(*link.grid, node);
    return;
  }
  // Admission compares the claimed address with the sender's, which is impossible without one.
  if (!peer) {
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring network message without sender address");
    return;
  }
  // Node ids are local to each process.
  msg->src_id = 0;
  msg->dst_id = 0;
  if (!(msg_flags(msg) & MSGFLAG_TransportLayer)) {
    if (msg_type(msg) == MSGTYPE_Request)
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "network request: %s", string_cstr(msg_id_name(msg_id(msg))));
    if (log_is_enabled(LOGLEVEL_Trace, LOGCATEGORY_Network))
      log_with_dump(LOGLEVEL_Trace, "received network message:\n", msg);
  }
  appnetwork_accept_message(link, msg, from);
}

namespace {

// Takes frames until a receive fails and returns that error: EAGAIN when the queue is empty, EBADF
// when there is no listener. The listener is tested again for each frame because handling the last
// one may have closed it.
int drain(appnetwork_t& link) {
  for (;;) {
    if (!link.listener) return EBADF;
    zmq_msg_t frame;
    zmq_msg_init(&frame);
    if (zmq_msg_recv(&frame, link.listener, ZMQ_DONTWAIT) < 0) {
      const int e = zmq_errno();
      zmq_msg_close(&frame);
      return e;
    }
    // The "Peer-Address" text belongs to the frame, so it too is valid only until the close below.
    appnetwork_take_frame(link, zmq_msg_data(&frame), zmq_msg_size(&frame), zmq_msg_gets(&frame, "Peer-Address"));
    zmq_msg_close(&frame);
  }
}

}  // namespace

// Alternates between emptying the queue and waiting for more. With 5 ms given and 2 ms spent
// draining, the poll waits at most 3 ms before the next drain. An amount of 0 still drains once.
// Time is checked between drains, not between frames.
void appnetwork_receive(appnetwork_t& link, s64 amount, timeunit_t unit) {
  if (!link.listener) return;
  timer_t countdown;
  timer_init(countdown);
  timer_start(countdown, amount, unit);
  for (;;) {
    const int e = drain(link);
    // EAGAIN and EBADF are ordinary ends of a drain. Any other error is logged when it differs
    // from the last one logged, so one that persists over many ticks gives a single line.
    if (e != 0 && e != EBADF && e != EAGAIN && u32(e) != link.last_read_error) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "network read error: %s", zmq_strerror(e));
      link.last_read_error = u32(e);
    }
    const s64 ms = timer_remaining(countdown, TIMEUNIT_Milliseconds);
    if (ms <= 0 || !link.listener) return;
    zmq_pollitem_t item{link.listener, 0, ZMQ_POLLIN, 0};
    // A timeout, a failed poll and an event other than input all end this tick; the next call
    // starts again with a drain.
    if (zmq_poll(&item, 1, long(ms)) <= 0 || !(item.revents & ZMQ_POLLIN)) return;
  }
}

// Admission --------------------------------------------------------------------------------------

void appnetwork_accept_message(appnetwork_t& link, msg_t* msg, const string_t& from) {
  // Each step relies on the ones before it: the sender's identity, then the node and its mode,
  // then the connection, then the sessions, and delivery last. A message that fails any step is
  // dropped here.
  if (!link.grid || !msg) return;
  grid_t& grid = *link.grid;
  string_t address, endpoint;
  string_init(address);
  string_init(endpoint);
  auto done = [&]() {
    string_free(address);
    string_free(endpoint);
  };
  if (!read_str(msg, GRIDFIELD_NetworkAddress, address) || !read_str(msg, GRIDFIELD_NetworkEndpoint, endpoint)) {
    // A bare answer (a refusal has no body to carry the address) from a node we
    // are linked with is known by the address it came from; dropped, it would
    // leave the request it answers waiting until the link closes.
    gridnode_t* known = msg_data(msg) ? nullptr : grid_find_node(grid, from, false);
    appnetworkpeer_t* linked = known && !grid_is_local(known) ? appnetwork_peer(link, known) : nullptr;
    if (!linked || !linked->socket || msg_type(msg) != MSGTYPE_Reply) {
      if (appnetwork_may_log(link, from))
        log_with_dump(LOGLEVEL_Warning, "incoming message does not contain node address:\n", msg);
      return done();
    }
    // Filled from the transport and the stored link, so the bare reply passes through the same
    // checks as every other message.
    string_set(address, from);
    string_set(endpoint, known->endpoint);
  }
  if (string_is_empty(address) || string_is_empty(endpoint)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring network message with empty node address from: %s",
                 string_cstr(from));
    return done();
  }
  // A peer speaks only for the address its frames come from, and names only its
  // own listener.
  if (string_ne(address, from)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring network message from: %s claiming address: %s",
                 string_cstr(from), log_quote(logquote_t(), address));
    return done();
  }
  if (!grid_endpoint_names(endpoint, address)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring network message from: %s naming endpoint: %s",
                 string_cstr(from), log_quote(logquote_t(), endpoint));
    return done();
  }
  gridnetworkmode_t mode = read_mode(msg);
  // An unknown sender becomes a node only if the grid accepts the mode read from the message;
  // otherwise only an existing node is found. The stored mode cannot help yet, as there is no node
  // to take it from.
  gridnode_t* node = appnetwork_node_for_address(link, address, grid_accepts_networkmode(grid, mode));
  if (!node) return done();
  if (grid_is_local(node)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "ignoring rogue %s %s from %s (%s %s)",
                 string_cstr(msg_id_name(msg_id(msg))), string_cstr(msgtype_name(msg_type(msg))), string_cstr(address),
                 log_quote(logquote_t(), endpoint), string_cstr(gridnetworkmode_name(mode)));
    return done();
  }
  // A node the operator removed stays removed until added again by hand: its own
  // frames would otherwise link it anew at once.
  if (node->status == GRIDNODESTATUS_Removed) return done();
  if (mode == GRIDNETWORKMODE_Unknown) mode = node->network_mode;
  // A first frame from a node also opens our socket towards it, and a changed endpoint replaces
  // the old one. If connecting fails, the message is dropped.
  if (!grid_accepts_networkmode(grid, mode) ||
      (!appnetwork_is_connected(link, node, endpoint) && !appnetwork_connect_node(link, node, endpoint)))
    return done();
  appnetworkpeer_t* peer = appnetwork_peer(link, node);
  // Read after the connect step, so it is the session of the link that step may just have opened.
  const u32 local_session = msgsocket_session(node->socket);
  if (!peer || msg_src_session(msg) == 0 || local_session == 0) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring %s %s without session from: %s (%s)",
                 string_cstr(msg_id_name(msg_id(msg))), string_cstr(msgtype_name(msg_type(msg))),
                 string_cstr(endpoint), cstr_of(node));
    return done();
  }
  // A new source session is believed only if the sender already knows ours. With ours 12 and the
  // peer stored as 7, a frame 9 -> 12 means the peer started a new session: requests still waiting
  // on 7 are discarded, its cameras detached, and 9 is stored. A frame 9 -> 11 changes nothing.
  if (msg_dst_session(msg) == local_session && msg_src_session(msg) != peer->remote_session) {
    grid_discard_node_requests(grid, node);
    grid_detach_node_cameras(grid, node);
    peer->remote_session = msg_src_session(msg);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "established new node session: %u -> %u, %s (%s)",
               peer->remote_session, local_session, string_cstr(endpoint), cstr_of(node));
  }
  // A peer that does not yet know our session can still reach us with a ping. With ours 12, a ping
  // 9 -> 0 is delivered, though it does not set remote_session, while a request 9 -> 0 is dropped
  // as stale. Replies to pings get no exemption.
  const bool ping = msg_id(msg) == GRIDMSG_NetworkPing && msg_type(msg) != MSGTYPE_Reply;
  if (!ping && msg_dst_session(msg) != local_session) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network,
                 "ignoring stale %s %s for session: %u -> %u (expected %u -> %u), %s (%s)",
                 string_cstr(msg_id_name(msg_id(msg))), string_cstr(msgtype_name(msg_type(msg))),
                 msg_src_session(msg), msg_dst_session(msg), peer->remote_session, local_session,
                 string_cstr(endpoint), cstr_of(node));
    return done();
  }
  // The strings are freed first because delivery needs only the message. Nothing here uses the
  // link or the node after the hand-over.
  done();
  msgsocket_receive(node->socket, grid.node_grid.id, msg);
}

}  // namespace zu
