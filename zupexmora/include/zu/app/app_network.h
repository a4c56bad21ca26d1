#pragma once
// The node network link: carries grid messages between the copies of the program
// that form one grid. Each node listens on one ZeroMQ PULL socket bound to its own
// address and keeps one PUSH socket per remote node it talks to; every frame is
// one whole binary message. The grid owns the node records, the link owns the
// ZeroMQ side and the process's one ZeroMQ context. Main thread only.
//
// Nothing a peer sends is believed before the frame passed the full message check
// and the address it claims is the address the frame came from.
#include <string>
#include <unordered_map>
#include <vector>

#include "zu/app/app_options.h"
#include "zu/core/core_loglimit.h"
#include "zu/grid/grid.h"

namespace zu {

enum networkstatus_t : u32 {
  NETWORK_Down = 0,   // not listening
  NETWORK_Ready = 1,  // listener bound
  NETWORK_Error = 2,  // the last attempt to open the listener failed
};
const char* networkstatus_name(u32 status);

// One network interface as the platform reports it.
struct netinterface_t {
  u32 index;
  std::string name;
  std::string mac;
  bool up;
  bool loopback;
  std::vector<std::string> addresses;  // every entry, IPv4 or not, in dotted or colon form
};
// Fills the machine's interfaces in the platform's order.
using netinterfaces_fn = void (*)(std::vector<netinterface_t>& out, void* userctx);
// The platform's list (Qt's view of the machine).
void netinterfaces_platform(std::vector<netinterface_t>& out, void* userctx);

struct appnetwork_t;

// What the link keeps per remote node; the node's link context while it is linked.
struct appnetworkpeer_t {
  appnetwork_t* link;
  gridnode_t* node;
  void* socket;        // the PUSH socket, null while not connected
  u32 remote_session;  // last seen from the peer, 0 = none yet
  u32 discovered;      // announcements seen from it
};

struct appnetwork_t {
  u32 status;
  bool enabled;
  u32 last_read_error;
  void* context;   // the ZeroMQ context
  void* listener;  // the PULL socket or null
  u32 interface_index;
  u32 port;
  string_t address;
  string_t endpoint;
  string_t mac_address;
  stringarray_t addresses;
  string_t reason;  // why the link is on but not listening (node panel); empty otherwise
  timer_t recheck_timer;
  // What the link works with: the grid it links, the options it follows, where
  // it learns the machine's interfaces, and the program's version text.
  grid_t* grid;
  appoptions_t* options;
  netinterfaces_fn interfaces;
  void* interfaces_userctx;
  string_t version;
  std::vector<appnetworkpeer_t*> peers;  // pointer-stable: a linked node holds one
  std::vector<netinterface_t> scratch;
  // The log budget of each sender address that made us log (bounded in number).
  std::unordered_map<std::string, loglimit_t> log_limits;
};

void appnetwork_init(appnetwork_t& link);
void appnetwork_free(appnetwork_t& link);
// The grid and options the link serves; the options default to the application's.
void appnetwork_attach(appnetwork_t& link, grid_t* grid, appoptions_t* options);
void appnetwork_set_interfaces(appnetwork_t& link, netinterfaces_fn fn, void* userctx);

void appnetwork_reconfigure(appnetwork_t& link);
void appnetwork_update(appnetwork_t& link, s64 amount, timeunit_t unit);
void appnetwork_close(appnetwork_t& link);
void appnetwork_add_node(appnetwork_t& link, const string_t& address);
void appnetwork_set_interface(appnetwork_t& link, const string_t& address);
void appnetwork_set_port(appnetwork_t& link, u32 port);

gridnode_t* appnetwork_node_for_address(appnetwork_t& link, const string_t& address, bool create);
bool appnetwork_is_connected(appnetwork_t& link, gridnode_t* node, const string_t& endpoint);
bool appnetwork_connect_node(appnetwork_t& link, gridnode_t* node, const string_t& endpoint);

// The steps inside, open for the node panel and the tests.
bool appnetwork_choose_address(appnetwork_t& link, const string_t& wanted_mac, string_t& out);
bool appnetwork_check_interface(appnetwork_t& link, const string_t& address);
bool appnetwork_lookup_mac(appnetwork_t& link, const string_t& address, string_t& mac, u32& index);
void appnetwork_open(appnetwork_t& link);
void appnetwork_receive(appnetwork_t& link, s64 amount, timeunit_t unit);
// One received frame; `peer` is the address it came from (null: unknown).
void appnetwork_take_frame(appnetwork_t& link, void* bytes, u64 size, const char* peer);
// A received message; `from` is the address the frame came from.
void appnetwork_accept_message(appnetwork_t& link, msg_t* msg, const string_t& from);

// The grid's callbacks of a linked node.
bool appnetwork_send(msgsocket_t* socket, msg_t* msg, void* userctx);
void appnetwork_disconnect(gridnode_t* node);

// Node discovery's announcement, built and taken here; `from` is the sender of the
// datagram.
bool appnetwork_build_discovery(appnetwork_t& link, msgwriter_t& writer);
void appnetwork_accept_discovery(appnetwork_t& link, const msg_t* msg, const string_t& from);

inline u32 appnetwork_status(const appnetwork_t& link) { return link.status; }
inline const string_t& appnetwork_address(const appnetwork_t& link) { return link.address; }
inline const string_t& appnetwork_endpoint(const appnetwork_t& link) { return link.endpoint; }
inline u32 appnetwork_port(const appnetwork_t& link) { return link.port; }
inline const string_t& appnetwork_reason(const appnetwork_t& link) { return link.reason; }
inline u32 appnetwork_interface_index(const appnetwork_t& link) { return link.interface_index; }
inline const stringarray_t& appnetwork_addresses(const appnetwork_t& link) { return link.addresses; }
inline void* appnetwork_context(const appnetwork_t& link) { return link.context; }
// The link's record of a node, null when it has none.
appnetworkpeer_t* appnetwork_peer(appnetwork_t& link, const gridnode_t* node);

}  // namespace zu
