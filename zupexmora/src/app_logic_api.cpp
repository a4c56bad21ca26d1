// The logic's share in the API hub, the External API and the Lightroom link:
// the hub opens after the grid has started, the links follow the options on the
// network link's ZeroMQ context and are polled every tick, and everything closes
// before the grid stops.
#include "zu/app/app_context.h"

namespace zu {

void applogic_open_api(grid_t& grid) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_open(*appcontext_api(ctx), grid);
  // Scripts send their requests to the hub.
  applogic_set_script_hub(*appcontext_logic(ctx), appcontext_api(ctx)->node.id);
}

void applogic_reconfigure_api() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  void* zmq = appnetwork_context(*appcontext_network(ctx));
  externalapi_reconfigure(*appcontext_externalapi(ctx), zmq);
  lrplugin_reconfigure(*appcontext_lrplugin(ctx), zmq);
}

void applogic_update_api() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  externalapi_update(*appcontext_externalapi(ctx));
  lrplugin_update(*appcontext_lrplugin(ctx));
  appapi_update(*appcontext_api(ctx));
}

// What is still pending is answered while the clients' sockets are there to
// carry the answers.
void applogic_close_api_links() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_discard(*appcontext_api(ctx));
  externalapi_close(*appcontext_externalapi(ctx));
  lrplugin_close(*appcontext_lrplugin(ctx));
}

void applogic_close_api(grid_t& grid) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_close(*appcontext_api(ctx), grid);
}

}  // namespace zu
