#pragma once
// The Lightroom link: the plug-in inside Lightroom listens on two local TCP
// ports and this program connects to both as a raw TCP client. Requests (one
// JSON text each) come in on the server connection and go to the API hub;
// replies and events go out on the publisher connection, one JSON text per line.
// While the plug-in is connected, photos saved as files are cached for it.
// Main thread only, on the network link's ZeroMQ context. The installer copies
// the plug-in's files into Lightroom's modules folder with a file that tells the
// plug-in where this program lives.
#include "zu/app/app_apilink.h"
#include "zu/core/core_path.h"

namespace zu {

constexpr u32 LRPLUGIN_MaxRoutingId = 256;

struct lrplugin_t {
  apilink_t link;  // STREAM sockets, both connected
  bool is_connected;  // toggled by the server connection's notices
  u8 routing_id[LRPLUGIN_MaxRoutingId];  // of the publisher connection
  u32 routing_id_size;
  // Toggled by the publisher connection's own notices: while it is down, replies
  // and events are dropped instead of piling up for a later plug-in.
  bool publisher_connected;
  u32 connects;  // publisher connections made, for their routing ids
};

void lrplugin_init(lrplugin_t& lr);
void lrplugin_free(lrplugin_t& lr);
void lrplugin_reconfigure(lrplugin_t& lr, void* zmq_context);
// Every logic tick: connection notices and requests.
void lrplugin_update(lrplugin_t& lr);
void lrplugin_close(lrplugin_t& lr);
void lrplugin_reply(lrplugin_t& lr, u32 session, const string_t& json);
void lrplugin_publish(lrplugin_t& lr, const string_t& json);
inline bool lrplugin_is_connected(const lrplugin_t& lr) { return lr.is_connected; }
inline u32 lrplugin_session(const lrplugin_t& lr) { return lr.link.session; }

// Installs the plug-in from this program's folder; true when every step worked.
bool lrplugin_install();
// The installer's work between given folders: the plug-in folder's top-level
// files into `target`, then the location file naming `exe`.
bool lrplugin_install_files(const path_t& source, const path_t& target, const string_t& exe);

}  // namespace zu
