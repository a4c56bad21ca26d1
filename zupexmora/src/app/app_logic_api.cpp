// The logic's share in the API hub, the External API and the Lightroom link:
// the hub opens after the grid has started, the links follow the options and
// are polled every tick, and everything closes before the grid stops.
#include <zmq.h>

#include <cerrno>

#include "zu/app/app_context.h"
#include "zu/app/app_zmq.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

void* g_zmq = nullptr;  // the ZeroMQ context the links open their sockets on

}  // namespace

void applogic_open_api(grid_t& grid) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  if (!g_zmq && !(g_zmq = zmq_ctx_new()))
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to open network: %s", zmq_error_text(errno));
  appapi_open(*appcontext_api(ctx), grid);
}

void applogic_reconfigure_api() {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  externalapi_reconfigure(*appcontext_externalapi(ctx), g_zmq);
  lrplugin_reconfigure(*appcontext_lrplugin(ctx), g_zmq);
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
void applogic_close_api(grid_t& grid) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appapi_discard(*appcontext_api(ctx));
  externalapi_close(*appcontext_externalapi(ctx));
  lrplugin_close(*appcontext_lrplugin(ctx));
  appapi_close(*appcontext_api(ctx), grid);
  if (g_zmq) zmq_ctx_term(g_zmq);
  g_zmq = nullptr;
}

}  // namespace zu
