#pragma once
// The ZeroMQ side shared by the External API and the Lightroom link: sockets made
// on the network link's context with LINGER 0 and bound or connected, and one
// text sent as one frame; every failure is logged (App) in the caller's words.
#include "zu/core/core_string.h"

namespace zu {

// The largest request frame taken (a JSON request is a few kilobytes). A larger
// one, up to ZMQ_MaxWireBytes, is read and refused; beyond that ZeroMQ drops the
// peer's connection rather than allocate what its frame header names.
constexpr u64 ZMQ_MaxFrameBytes = 16u << 20;
constexpr u64 ZMQ_MaxWireBytes = 2 * ZMQ_MaxFrameBytes;

// A socket's log texts, each with one "%s" (the error text, or the endpoint).
struct zmqsockettexts_t {
  const char* open_failed;    // Error: the socket could not be made
  const char* attach_failed;  // Error: the bind or connect failed
};

// A frame's log texts, each with one "%s" (the error text), all at Warning.
struct zmqsendtexts_t {
  const char* create_failed;
  const char* alloc_failed;
  const char* send_failed;
};

// A new socket of `type` with LINGER 0, or null (logged).
void* zmqsocket_create(void* context, int type, const zmqsockettexts_t& texts);
// Binds (or connects) the socket; on failure it is closed and null.
bool zmqsocket_attach(void*& socket, const string_t& endpoint, bool bind, const zmqsockettexts_t& texts);
void zmqsocket_close(void*& socket);
// Sends the bytes as one frame with the zmq_send flags.
bool zmqsocket_send(void* socket, const void* data, u64 n, int flags, const zmqsendtexts_t& texts);
// Receives one frame into `out` without blocking; false when none was there. A
// frame holding a NUL byte gives the empty text.
// `err` is errno then (0 when the socket is gone).
bool zmqsocket_recv(void* socket, string_t& out, int& err);
// False for an endpoint that other computers can reach (anything but loopback,
// ipc and inproc).
bool zmq_endpoint_is_local(const string_t& endpoint);
// errno's text as ZeroMQ gives it.
const char* zmq_error_text(int err);

}  // namespace zu
