#pragma once
// What the link's own files share.
#include "zu/app/app_network.h"

namespace zu {

appnetworkpeer_t* appnetwork_peer_make(appnetwork_t& link, gridnode_t* node);
appoptions_t& appnetwork_options(appnetwork_t& link);
// Sets an int socket option; a failure is logged with `failure` (return code, text)
// and the socket is used all the same.
void appnetwork_set_option(void* socket, int option, int value, const char* failure);
void appnetwork_set_max_frame(void* socket);
// Whether a line about what `from` sent may be logged now: each sender address has
// a small budget a window, so no peer can fill the disk through the log.
bool appnetwork_may_log(appnetwork_t& link, const string_t& from);

}  // namespace zu
