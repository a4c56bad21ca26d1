// The end of the logic's tick: one wait, for what is left of the budget, on this
// thread's channel and on every socket that brings work from outside (the node
// network's listener, the External API's and the Lightroom link's request
// sockets). Whatever comes first ends it and is served at once, so a client's
// request does not sit out the rest of the tick.
#include <zmq.h>

#include "zu/app/app_context.h"

namespace zu {
namespace {

void add_socket(zmq_pollitem_t* items, int& n, void* socket) {
  if (socket) items[n++] = zmq_pollitem_t{socket, 0, ZMQ_POLLIN, 0};
}

}  // namespace

void applogic_wait(s64 amount, timeunit_t unit) {
  // What the tick's steps sent to this thread's own nodes goes first: a reply it
  // carries lets the request socket be watched again.
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appnetwork_t& network = *appcontext_network(ctx);
  const lrplugin_t& lr = *appcontext_lrplugin(ctx);
  zmq_pollitem_t items[5];
  int n = 0;
  add_socket(items, n, appnetwork_status(network) == NETWORK_Ready ? network.listener : nullptr);
  add_socket(items, n, externalapi_wait_socket(*appcontext_externalapi(ctx)));
  if (lr.link.is_open) {
    add_socket(items, n, apilink_may_receive(lr.link) ? lr.link.server_socket : nullptr);
    add_socket(items, n, lr.link.publisher_socket);  // its connection notices
  }
  const int fd = msgchannel_wake_fd();
  if (n == 0 || fd < 0) {
    // Nothing outside to watch (or no channel to watch beside it).
    msgchannel_dispatch(amount, unit);
    return;
  }
  items[n++] = zmq_pollitem_t{nullptr, fd, ZMQ_POLLIN, 0};
  if (msgchannel_wait_begin()) {
    const s64 us = timeunit_convert(amount, unit, TIMEUNIT_Microseconds);
    zmq_poll(items, n, long((us + 999) / 1000));  // a signal ends it early too
    msgchannel_wait_end();
  }
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  appnetwork_receive(network, 0, TIMEUNIT_Zero);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  applogic_update_api();
  // What the requests sent to this thread's own nodes (the grid's) goes on now.
  msgchannel_dispatch(0, TIMEUNIT_Zero);
}

}  // namespace zu
