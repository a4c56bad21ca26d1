// The node announcement as the link writes and takes it: what this node tells the
// others, and what it does with what they tell it (version, mode, connection).
#include "app_network_private.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// Returns a reference, either to link.version or to a static that lives as long as the process, so
// no caller frees it.
const string_t& own_version(appnetwork_t& link) {
  static const string_t fallback = ZU_STR("v4.28");
  return string_not_empty(link.version) ? link.version : fallback;
}

}  // namespace

// The chain stops at the first write that fails and returns false, leaving what was already
// written in the writer. Address and endpoint are the two fields appnetwork_accept_discovery
// cannot do without.
bool appnetwork_build_discovery(appnetwork_t& link, msgwriter_t& w) {
  const appoptions_t& o = appnetwork_options(link);
  return msgwriter_push(w, GRIDMSG_NetworkDiscovery, MSGDATATYPE_Object) &&
         msgwriter_add_s64(w, GRIDFIELD_NetworkTimestamp, clock_wall_us()) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkAddress, link.address) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkEndpoint, link.endpoint) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkVersion, own_version(link)) &&
         msgwriter_add_str(w, GRIDFIELD_NetworkMode, gridnetworkmode_name(u64(o.networkMode)));
}

// The checks run from sender identity through version to mode, and only then is a node looked up
// or created, so an announcement refused by one of them leaves no node behind.
void appnetwork_accept_discovery(appnetwork_t& link, const msg_t* msg, const string_t& from) {
  if (!zu_ASSERT_TEXT(msg != nullptr, "msg != nullptr")) return;
  if (link.status != NETWORK_Ready || !link.grid || msg_id(msg) != GRIDMSG_NetworkDiscovery) return;
  const msgdata_t* root = msg_data(msg);
  if (!root) return;
  grid_t& grid = *link.grid;
  string_t address, endpoint, version, mode_text;
  string_init(address);
  string_init(endpoint);
  string_init(version);
  string_init(mode_text);
  // Frees all four strings; each return below this point has to go through it.
  auto done = [&]() {
    string_free(address);
    string_free(endpoint);
    string_free(version);
    string_free(mode_text);
  };
  if (!msgdata_get_str(root, nullptr, GRIDFIELD_NetworkAddress, address) ||
      !msgdata_get_str(root, nullptr, GRIDFIELD_NetworkEndpoint, endpoint))
    return done();
  if (string_is_empty(address) || string_is_empty(endpoint)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring GRID node announcement without address from: %s",
                 string_cstr(from));
    return done();
  }
  // An announcement speaks only for the host that sent it and names only its own
  // listener; our own comes back to us and finds the local node.
  if (string_ne(address, from) || !grid_endpoint_names(endpoint, address)) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring GRID node announcement from: %s for: %s",
                 string_cstr(from), log_quote(logquote_t(), endpoint));
    return done();
  }
  if (!msgdata_get_str(root, nullptr, GRIDFIELD_NetworkVersion, version)) string_set_const(version, "unknown");
  appversion_t theirs, ours;
  const bool parsed = appversion_parse(theirs, version);
  appversion_parse(ours, own_version(link));
  // Only the major version decides. With our major at 4, a node of major 5 is ignored here, while
  // another version of major 4 goes on and gets the mismatch line further down. A version that
  // cannot be parsed is logged as 0.
  if (!parsed || theirs.major != ours.major) {
    if (appnetwork_may_log(link, from))
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "ignoring %d GRID node at: %s (incompatible version %s)",
                 parsed ? theirs.major : 0, log_quote(logquote_t(), endpoint), log_quote(logquote_t(), version));
    return done();
  }
  // An announcement without a mode stays Unknown and skips the test here; the mode stored in the
  // node stands in for it before connecting.
  gridnetworkmode_t mode = GRIDNETWORKMODE_Unknown;
  if (msgdata_get_str(root, nullptr, GRIDFIELD_NetworkMode, mode_text)) {
    mode = gridnetworkmode_from_name(mode_text);
    if (!grid_accepts_networkmode(grid, mode)) return done();
  }
  // The first call only looks for a known node; the second, with true, is tried when the grid may
  // learn new ones. Our own announcement ends just below as the local node.
  gridnode_t* node = appnetwork_node_for_address(link, address, false);
  if (!node && grid_may_learn_node(grid)) node = appnetwork_node_for_address(link, address, true);
  if (!node || grid_is_local(node)) return done();
  if (mode == GRIDNETWORKMODE_Unknown) mode = node->network_mode;
  appnetworkpeer_t* peer = appnetwork_peer_make(link, node);
  // Announcements repeat, so only the first from a peer is logged; later ones just raise the
  // count.
  if (peer && ++peer->discovered == 1) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "discovered GRID node at: %s (version %s)",
               log_quote(logquote_t(), endpoint), log_quote(logquote_t(), version));
    // Both the text and the parsed version must differ, so two spellings of the same version raise
    // no error.
    if (string_ne(version, own_version(link)) && appversion_ne(theirs, ours))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "GRID node version mismatch for: %s - %s (expected %s)",
                 log_quote(logquote_t(), endpoint), log_quote(logquote_t(), version), string_cstr(own_version(link)));
  }
  // Runs on each accepted announcement, so a failed connect is tried again with the next one, and
  // a node announcing a changed endpoint is connected anew.
  if (grid_accepts_networkmode(grid, mode) && node->status != GRIDNODESTATUS_Removed &&
      !appnetwork_is_connected(link, node, endpoint))
    appnetwork_connect_node(link, node, endpoint);
  done();
}

}  // namespace zu
