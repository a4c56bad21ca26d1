#pragma once
// The windowed instance's local socket, beside its lock file: a second windowed
// start asks the running one to raise its window there, then exits. The socket
// lives in the same private folder as the lock, and the one request it knows is
// a fixed line, so nothing a client sends is interpreted further.
#include <string>

class QLocalServer;

namespace zu {

using instance_raise_fn = void (*)(void* userctx);

struct instanceserver_t {
  QLocalServer* server;
  instance_raise_fn raise;
  void* userctx;
};

// The socket's path; empty when no folder for it can be found.
std::string instance_socket_path();
// Listens for raise requests (the lock is held, so a socket left by a killed
// instance is replaced). False when it cannot listen.
bool instance_listen(instanceserver_t& s, instance_raise_fn raise, void* userctx);
// Answers the connections waiting now (the window connects the server's
// newConnection signal here); waits up to `wait_ms` for the first one.
void instance_serve(instanceserver_t& s, int wait_ms);
// Answers each connection from the event loop as its request arrives, without
// blocking it; a client that says nothing is dropped after a while.
void instance_watch(instanceserver_t& s);
void instance_close(instanceserver_t& s);
// The second start's request; true when the running instance took it.
bool instance_ask_raise();

}  // namespace zu
