#pragma once
// Transport worker threads ("zu transport" for downloads, "zu latch" for latch
// captures) share one body: a message node named "trthread" that serves the
// manager's DownloadInternal and LatchInternal requests, one after another, for a
// device checked out to this thread under a pin. Every answer, reply or failure,
// carries the pin whenever the request had one, so the device always goes back.
#include "zu/core/core_msgnode.h"
#include "zu/core/core_thread.h"
#include "zu/transport/transport_pins.h"

namespace zu {

// One worker's place in a pool: the owner starts the thread with the slot and
// waits until the node is attached before it sends the first request.
struct trthreadslot_t {
  msgnode_t node;
  thread_t thread;
  trpins_t* pins;
};

struct trthread_t {
  msgwriter_t writer;
  trpins_t* pins;
};

void trthread_init(trthread_t& obj, trpins_t* pins);
void trthread_free(trthread_t& obj);
// Thread body; userctx is the trthreadslot_t. Ends at the end-of-messages marker,
// after every request queued before it.
void trthread_main(void* userctx);
void trthread_handle_message(msgnode_t* node, const msg_t* msg, void* userctx);
// By message id; `pin` is the request's pin (0 when it has none).
bool trthread_dispatch(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin);
bool trthread_download(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin);
bool trthread_latch(trthread_t& obj, msgnode_t& node, const msg_t* request, u64& pin);

}  // namespace zu
