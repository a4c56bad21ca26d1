// The link's life: the ZeroMQ context, following the options (address, port,
// on/off), the listener, the per-tick service with its reconnect and
// unresponsive sweep, and the node panel's manual nodes, interface and port.
#include <zmq.h>

#include <cstdarg>

#include "app_network_private.h"
#include "zu/app/app_context.h"
#include "zu/core/core_log.h"

namespace zu {

// Runs the network link from start to shutdown. appnetwork_update() drives it: at intervals it
// compares the options with the running listener through appnetwork_reconfigure(), which chooses
// an address and opens or closes the link, and while the link is ready it receives messages,
// reconnects nodes and closes silent ones. The status, the reason text and the listener socket
// change together in open and close. The grid owns the nodes; the link keeps a peer record with
// the socket for those it talks to. Call appnetwork_attach() before updates and appnetwork_close()
// before appnetwork_free().
const char* networkstatus_name(u32 status) {
  switch (status) {
    case NETWORK_Down:
      return "Down";
    case NETWORK_Ready:
      return "Ready";
    case NETWORK_Error:
      return "Error";
    default:
      return "Unknown";
  }
}

void appnetwork_init(appnetwork_t& link) {
  link.status = NETWORK_Down;
  link.enabled = false;
  link.last_read_error = 0;
  link.listener = nullptr;
  link.interface_index = 0;
  link.port = 0;
  string_init(link.address);
  string_init(link.endpoint);
  string_init(link.mac_address);
  stringarray_init(link.addresses);
  string_init(link.reason);
  timer_init(link.recheck_timer);
  link.grid = nullptr;
  link.options = nullptr;
  link.interfaces = netinterfaces_platform;
  link.interfaces_userctx = nullptr;
  string_init(link.version);
  link.peers.clear();
  // Without a context the link still exists, but appnetwork_open() refuses to listen and leaves
  // the status at Error.
  link.context = zmq_ctx_new();
  if (!link.context)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to open network: %s", zmq_strerror(zmq_errno()));
}

void appnetwork_free(appnetwork_t& link) {
  zu_ASSERT_TEXT(link.status == NETWORK_Down, "obj.status == NETWORK_Down");
  // Nodes are not touched: the grid may be gone already, and a close left none linked.
  for (appnetworkpeer_t* p : link.peers) {
    if (p->socket) zmq_close(p->socket);
    delete p;
  }
  link.peers.clear();
  if (link.listener) zmq_close(link.listener);
  link.listener = nullptr;
  // zmq_ctx_term() blocks until the context's sockets are closed, so the peers' sockets and the
  // listener have to go first.
  if (link.context) zmq_ctx_term(link.context);
  link.context = nullptr;
  string_free(link.address);
  string_free(link.endpoint);
  string_free(link.mac_address);
  stringarray_free(link.addresses);
  string_free(link.reason);
  string_free(link.version);
}

// Both pointers are borrowed: appnetwork_free() does not release them. With null options the link
// falls back to the application's own.
void appnetwork_attach(appnetwork_t& link, grid_t* grid, appoptions_t* options) {
  link.grid = grid;
  link.options = options;
}

void appnetwork_set_interfaces(appnetwork_t& link, netinterfaces_fn fn, void* userctx) {
  link.interfaces = fn;
  link.interfaces_userctx = userctx;
}

appnetworkpeer_t* appnetwork_peer(appnetwork_t& link, const gridnode_t* node) {
  for (appnetworkpeer_t* p : link.peers)
    if (p->node == node) return p;
  return nullptr;
}

// Returns the existing record if there is one, so a node has at most one peer. Records are
// allocated one by one because nodes point to them through link_context, and growing the list must
// not move them.
appnetworkpeer_t* appnetwork_peer_make(appnetwork_t& link, gridnode_t* node) {
  if (appnetworkpeer_t* p = appnetwork_peer(link, node)) return p;
  link.peers.push_back(new appnetworkpeer_t{&link, node, nullptr, 0, 0});
  return link.peers.back();
}

appoptions_t& appnetwork_options(appnetwork_t& link) { return link.options ? *link.options : app_options(); }

// Options ------------------------------------------------------------------------------

namespace {

// The panel shows the reason beside "Down" or "Error"; the log hears it once per
// change, not at every recheck.
void set_reason(appnetwork_t& link, const string_t& why, bool log) {
  // An unchanged reason returns before the log, which keeps the five-second recheck from repeating
  // it. Once the reason has been cleared, the same text is logged again.
  if (string_eq(why, link.reason)) return;
  string_set(link.reason, why);
  if (log && string_not_empty(why))
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "network is down: %s", string_cstr(why));
}

__attribute__((format(printf, 3, 4))) void set_reason_printf(appnetwork_t& link, bool log, const char* format, ...) {
  string_t why;
  string_init(why);
  va_list args;
  va_start(args, format);
  string_vprintf(why, format, args);
  va_end(args);
  set_reason(link, why, log);
  string_free(why);
}

}  // namespace

void appnetwork_reconfigure(appnetwork_t& link) {
  appoptions_t& o = appnetwork_options(link);
  // link.enabled can also be false because the interface was lost, not just because the option is
  // off. This test then sets it to true again, and the code below looks for an address afresh.
  if (o.enableNetwork != link.enabled) {
    link.enabled = o.enableNetwork;
    if (!link.enabled) {
      appnetwork_close(link);
      string_clear(link.reason);
    }
  }
  if (!link.enabled) return;
  if (link.status == NETWORK_Ready && u32(o.networkPort) == link.port && string_eq(o.networkAddress, link.address)) {
    // A link that is listening with unchanged settings only has its interface checked. On failure
    // enabled becomes false while the option stays true, which makes the next call start over.
    link.enabled = appnetwork_check_interface(link, link.address);
    if (!link.enabled) {
      string_t gone;
      string_init(gone);
      // Copied first, because appnetwork_close() clears link.address and the reason still has to
      // name it.
      string_set(gone, link.address);
      appnetwork_close(link);
      set_reason_printf(link, false, "network interface is down: %s", string_cstr(gone));  // logged by the check
      string_free(gone);
    }
    return;
  }
  string_t chosen;
  string_init(chosen);
  // The MAC address identifies the interface even after its IP address has changed; the address
  // found here replaces a configured one that is no longer present.
  if (appnetwork_choose_address(link, o.networkMACAddress, chosen)) {
    // A configured address that is present is kept even when the MAC chose another.
    if (!appnetwork_check_interface(link, o.networkAddress)) string_set(o.networkAddress, chosen);
    // Set before opening, since appnetwork_open() binds to this endpoint, and the next reconfigure
    // compares the options with the port and address.
    link.port = u32(o.networkPort);
    string_set(link.address, o.networkAddress);
    string_printf(link.endpoint, "tcp://%s:%d", string_cstr(link.address), int(link.port));
    appnetwork_open(link);
  } else if (string_is_empty(o.networkMACAddress)) {
    set_reason_printf(link, true, "no IPv4 address on an interface that is up");
  } else {
    set_reason_printf(link, true, "no IPv4 address on the interface with MAC address %s",
                      string_cstr(o.networkMACAddress));
  }
  string_free(chosen);
}

// Listener -------------------------------------------------------------------------------

void appnetwork_open(appnetwork_t& link) {
  // Error is assumed until the bind succeeds, so each early return below leaves the right status
  // without setting it.
  link.status = NETWORK_Error;
  link.last_read_error = 0;
  if (!link.context) {
    set_reason_printf(link, false, "the network could not be opened");  // logged at start
    return;
  }
  if (link.listener) zmq_close(link.listener);
  link.listener = zmq_socket(link.context, ZMQ_PULL);
  const char* endpoint = string_cstr(link.endpoint);
  if (!link.listener) {
    // Fetched before logging, because later calls may change the ZeroMQ error number.
    const char* why = zmq_strerror(zmq_errno());
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to open network router socket: %s - %s", endpoint, why);
    set_reason_printf(link, false, "cannot listen on %s: %s", endpoint, why);
    return;
  }
  appnetwork_set_option(link.listener, ZMQ_LINGER, 0, "failed to set linger socket option: %d %s");
  // A peer declaring a frame larger than any message is cut off before ZeroMQ
  // allocates for it.
  appnetwork_set_max_frame(link.listener);
  // The frame limit has to be set before this call: ZeroMQ applies it to later binds, not to one
  // already made.
  if (zmq_bind(link.listener, endpoint) != 0) {
    const char* why = zmq_strerror(zmq_errno());
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to bind network router socket: %s - %s", endpoint, why);
    set_reason_printf(link, false, "cannot listen on %s: %s", endpoint, why);
    zmq_close(link.listener);
    link.listener = nullptr;
    return;
  }
  link.status = NETWORK_Ready;
  string_clear(link.reason);
  // Discovery reads the interface index to choose where it sends and which interface joins the
  // multicast group, so it is looked up as soon as the link is ready.
  appnetwork_lookup_mac(link, link.address, link.mac_address, link.interface_index);
  if (link.grid) grid_set_local_address(*link.grid, link.address, link.endpoint);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "waiting for GRID client connection on: %s", endpoint);
}

// The reason is left alone, because the caller knows why the link closes: reconfigure clears it
// when the network is switched off and sets it when the interface is gone.
void appnetwork_close(appnetwork_t& link) {
  if (link.grid) {
    const array_t<gridnode_t*>& nodes = grid_node_list(*link.grid);
    for (u64 i = 0; i < array_size(nodes); ++i) {
      gridnode_t* n = *array_get(nodes, i);
      appnetworkpeer_t* p = appnetwork_peer(link, n);
      // Nodes without a peer here, or whose link_context is not that peer, are not connected
      // through this link and are left as they are.
      if (!p || n->link_context != p) continue;
      grid_close_node(*link.grid, n);
      zu_ASSERT_TEXT(p->socket == nullptr, "node->socket == nullptr");
    }
  }
  if (link.listener) {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_Network, "closed endpoint for GRID client connections");
    zmq_close(link.listener);
    link.listener = nullptr;
  }
  link.status = NETWORK_Down;
  link.interface_index = 0;
  // With port and address cleared, the stored settings no longer describe a running listener, and
  // appnetwork_node_for_address() stops matching the old local address.
  link.port = 0;
  string_clear(link.address);
  string_clear(link.endpoint);
  string_clear(link.mac_address);
}

// Per tick --------------------------------------------------------------------------------

void appnetwork_update(appnetwork_t& link, s64 amount, timeunit_t unit) {
  // Options and interface are checked when the timer has run out, not on each tick. This comes
  // before the status test so that a link that is down or in error gets another try every five
  // seconds.
  if (!timer_update(link.recheck_timer)) {
    appnetwork_reconfigure(link);
    timer_start(link.recheck_timer, 5, TIMEUNIT_Seconds);
  }
  if (link.status != NETWORK_Ready || !link.grid) return;
  appnetwork_receive(link, amount, unit);
  grid_t& grid = *link.grid;
  string_t endpoint;
  string_init(endpoint);
  // By index: a connection or a close may notify listeners but adds no node.
  for (u64 i = 0; i < array_size(grid_node_list(grid)); ++i) {
    gridnode_t* n = *array_get(grid_node_list(grid), i);
    if (grid_node_should_reconnect(n)) {
      // A node that has no endpoint yet is reached through its key, taken as an address, and this
      // computer's own port; that works when both nodes use the same port.
      if (string_is_empty(n->endpoint))
        string_printf(endpoint, "tcp://%s:%d", string_cstr(n->key), int(link.port));
      else
        string_set(endpoint, n->endpoint);
      if (n->log_attempts)
        log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "reconnecting node: %s (%s)", string_cstr(endpoint),
                   log_quote(logquote_t(), n->name));
      // A socket that could not be made (out of descriptors, say) is tried again on
      // the node's retry timer, not every tick, and its failures go quiet after three.
      if (!appnetwork_connect_node(link, n, endpoint) && n->status == GRIDNODESTATUS_Disconnected) {
        timer_start(n->retry_timer, 5, TIMEUNIT_Seconds);
        if (++n->failed_attempts >= 3) n->log_attempts = false;
      }
    } else if (grid_node_is_unresponsive(n)) {
      if (n->log_attempts)
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "disconnecting unresponsive node: %s (%s)",
                   string_cstr(n->endpoint), log_quote(logquote_t(), n->name));
      // Reconnecting and closing are two branches of one test, so a node closed here is considered
      // for reconnection on a later tick at the earliest.
      grid_close_node(grid, n);
    }
  }
  string_free(endpoint);
}

// Node panel --------------------------------------------------------------------------------

void appnetwork_add_node(appnetwork_t& link, const string_t& address) {
  if (!link.grid) return;
  if (string_eq(address, link.address)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "manually added GRID node clashes with local address: %s",
               string_cstr(address));
    return;
  }
  // The node is linked by this text and every frame from it must come from it:
  // only a plain IPv4 address can ever match.
  if (!grid_is_ipv4_address(address)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "manually added GRID node is no IPv4 address: %s",
               string_cstr(address));
    return;
  }
  // An address that is already known returns its existing node, so adding it twice makes no
  // duplicate; it is just marked as manual.
  gridnode_t* node = appnetwork_node_for_address(link, address, true);
  if (!node) return;
  grid_node_set_manual(*link.grid, node);
  // A node removed earlier would stay out of use although the user has asked for it again, so it
  // is reconnected. The grid call takes a selection, hence the temporary one holding this single
  // node.
  if (node->status == GRIDNODESTATUS_Removed) {
    nodeselection_t sel;
    selection_init(sel);
    sel.mode = NODESELECTION_Single;
    sel.node = node;
    grid_node_reconnect(*link.grid, sel);
    selection_free(sel);
  }
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "manually added GRID node: %s", string_cstr(node->key));
}

void appnetwork_set_interface(appnetwork_t& link, const string_t& address) {
  string_t mac;
  string_init(mac);
  u32 index = 0;
  appoptions_t& o = appnetwork_options(link);
  // An address for which no interface is found changes nothing. Address and MAC are stored
  // together, since reconfigure would otherwise look for the new address on the old interface.
  if (appnetwork_lookup_mac(link, address, mac, index) &&
      (string_ne(o.networkAddress, address) || string_ne(o.networkMACAddress, mac))) {
    string_set(o.networkAddress, address);
    string_set(o.networkMACAddress, mac);
    appoptions_apply(o);
  }
  string_free(mac);
}

void appnetwork_set_port(appnetwork_t& link, u32 port) {
  appoptions_t& o = appnetwork_options(link);
  // Compared with the port in use, not the option. A closed link has port 0, so choosing a port
  // while the network is down still stores it.
  if (port == link.port) return;
  o.networkPort = s32(port);
  appoptions_apply(o);
}

gridnode_t* appnetwork_node_for_address(appnetwork_t& link, const string_t& address, bool create) {
  // The empty test must come before the comparison below: while the link is down its own address
  // is empty too, and an empty text would name the local node.
  if (!link.grid || string_is_empty(address)) return nullptr;
  // This computer's own address names the local node, whose key is not an address.
  if (string_eq(address, link.address)) return link.grid->local_node;
  // With create false an unknown address gives whatever the grid's search returns, so callers test
  // for null as appnetwork_add_node() does.
  return grid_find_node(*link.grid, address, create);
}

}  // namespace zu
