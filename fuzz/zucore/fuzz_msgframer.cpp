// A received byte stream, cut into pieces of the size the first byte gives ->
// framer -> every message that validates goes through a socket to a node, which
// answers each request with a nack. A broken stream is reset and the rest fed on.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "zu/core/core_msgframer.h"
#include "zu/core/core_msgnode.h"

using namespace zu;

namespace {

struct rig_t {
  msgframer_t framer;
  msgnode_t node;
  msgsocket_t socket;
  u64 answers;
};

void node_handler(msgnode_t* node, const msg_t* msg, void*) {
  if (msg_type(msg) == MSGTYPE_Request) msgnode_send_nack(*node, msg, nullptr);
}

bool socket_sink(msgsocket_t*, msg_t* msg, void* userctx) {
  static_cast<rig_t*>(userctx)->answers += msg_num_bytes(msg);
  return true;
}

bool feed(rig_t& r, const uint8_t* data, size_t size, size_t piece) {
  for (size_t at = 0; at < size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    u8* dst = msgframer_reserve(r.framer, n);
    if (!dst) {
      if (!msgframer_has_error(r.framer)) return false;
      msgframer_reset(r.framer);
      dst = msgframer_reserve(r.framer, n);
      if (!dst) return false;
    }
    std::memcpy(dst, data + at, n);
    msgframer_commit(r.framer, n);
    while (msg_t* m = msgframer_next(r.framer)) {
      if (msg_validate(m)) msgsocket_receive(r.socket, r.node.id, m);
    }
  }
  return true;
}

// Made once: the routing state, the framer's and the node's storage stay.
rig_t& rig() {
  static rig_t* r = [] {
    static rig_t made{};
    msgframer_init(made.framer);
    msgnode_init(made.node);
    msgsocket_init(made.socket);
    msgnode_attach(made.node, node_handler, &made);
    msgsocket_attach(made.socket, socket_sink, &made);
    // One request answered, so the node's books have their storage.
    msg_t request;
    msg_init_header(&request);
    request.num_bytes = sizeof(msg_t);
    request.msg_id = 1;
    msgsocket_receive(made.socket, made.node.id, &request);
    msgframer_reserve(made.framer, sizeof request);
    msgframer_reset(made.framer);
    return &made;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  rig_t& r = rig();
  fuzz::round_t round = fuzz::round_begin();
  msgframer_reset(r.framer);
  feed(r, data + 1, size - 1, size_t(data[0]) + 1);
  if (msgnode_has_outstanding(r.node) || array_size(r.node.outstanding_replies) != 0) abort();
  fuzz::round_end(round);
  return 0;
}
