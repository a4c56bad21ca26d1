// ZeroMQ sockets and frames for the External API and the Lightroom link.
#include "zu/app/app_zmq.h"

#include <zmq.h>

#include <cerrno>
#include <cstring>

#include "zu/core/core_log.h"

namespace zu {

// Wraps ZeroMQ sockets and single frames so that their users log failures in their own words,
// passed in as text tables. A socket is created, then attached by bind or connect, and then used
// for sending and receiving without a terminator on the wire. Attach and close take the pointer by
// reference and null it, so a null pointer is how callers recognise a socket that is not there.
const char* zmq_error_text(int err) { return zmq_strerror(err); }

void* zmqsocket_create(void* context, int type, const zmqsockettexts_t& texts) {
  void* socket = context ? zmq_socket(context, type) : nullptr;
  if (!socket) {
    // Without a context no ZeroMQ call was made, so errno would be stale; EFAULT stands in for it.
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, texts.open_failed, zmq_error_text(context ? errno : EFAULT));
    return nullptr;
  }
  // With no linger, closing drops unsent messages at once, so they cannot hold up zmq_ctx_term. A
  // caller that wants them delivered raises the value before closing, as the External API server
  // does.
  const int linger = 0;
  if (zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger) != 0)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, "failed to set linger socket option: %d %s", errno,
               zmq_error_text(errno));
  // A peer's frame header would otherwise make ZeroMQ allocate whatever size it names.
  const int64_t max_bytes = ZMQ_MaxWireBytes;
  zmq_setsockopt(socket, ZMQ_MAXMSGSIZE, &max_bytes, sizeof max_bytes);
  return socket;
}

bool zmqsocket_attach(void*& socket, const string_t& endpoint, bool bind, const zmqsockettexts_t& texts) {
  if (!socket) return false;
  const int rc = bind ? zmq_bind(socket, string_cstr(endpoint)) : zmq_connect(socket, string_cstr(endpoint));
  if (rc == 0) return true;
  // Logged before the close, which could overwrite errno.
  log_printf(LOGLEVEL_Error, LOGCATEGORY_App, texts.attach_failed, zmq_error_text(errno));
  zmqsocket_close(socket);
  return false;
}

void zmqsocket_close(void*& socket) {
  if (socket) zmq_close(socket);
  socket = nullptr;
}

bool zmqsocket_send(void* socket, const void* data, u64 n, int flags, const zmqsendtexts_t& texts) {
  zmq_msg_t frame;
  if (zmq_msg_init_size(&frame, size_t(n)) != 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, texts.create_failed, zmq_error_text(errno));
    return false;
  }
  if (zmq_msg_size(&frame) < n) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, texts.alloc_failed, zmq_error_text(ENOMEM));
    zmq_msg_close(&frame);
    return false;
  }
  // An empty frame may come with any pointer, so nothing is copied for it.
  if (n) std::memcpy(zmq_msg_data(&frame), data, size_t(n));
  if (zmq_msg_send(&frame, socket, flags) < 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_App, texts.send_failed, zmq_error_text(errno));
    // A successful send hands the frame over to ZeroMQ; after a failed one it still belongs to
    // this function and must be closed.
    zmq_msg_close(&frame);
    return false;
  }
  return true;
}

bool zmqsocket_recv(void* socket, string_t& out, int& err) {
  err = 0;
  // A null socket gives false with err at 0, which tells it apart from a failed read.
  if (!socket) return false;
  zmq_msg_t frame;
  zmq_msg_init(&frame);
  if (zmq_msg_recv(&frame, socket, ZMQ_DONTWAIT) < 0) {
    err = errno;
    zmq_msg_close(&frame);
    return false;
  }
  // Exactly the frame's bytes: a client's text carries no terminator. A text
  // never holds a NUL, so a frame with one comes through empty (no request).
  const void* bytes = zmq_msg_data(&frame);
  const size_t n = zmq_msg_size(&frame);
  if (n && std::memchr(bytes, 0, n))
    string_clear(out);
  else
    string_set_n(out, bytes, n);
  zmq_msg_close(&frame);
  return true;
}

bool zmq_endpoint_is_local(const string_t& endpoint) {
  static const char* const kLocal[] = {"tcp://127.", "tcp://localhost:", "tcp://[::1]:", "ipc://", "inproc://"};
  const char* text = string_cstr(endpoint);
  for (const char* prefix : kLocal)
    if (std::strncmp(text, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace zu
