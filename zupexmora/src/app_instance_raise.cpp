// The raise request between a second windowed start and the running instance.
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "zu/app/app_cmdline.h"
#include "zu/app/app_instance.h"

namespace zu {
namespace {

// Lets a second process ask the running one to raise itself, by writing one fixed line to a local
// socket beside the lock file. The running side calls instance_listen first, then takes requests
// either by blocking in instance_serve or from the Qt event loop through instance_watch. Both hand
// a matching line to the raise callback with its userctx, and instance_close ends either.
constexpr char kRaise[] = "raise\n";
// sizeof counts the terminating zero: 7 - 1 = 6 bytes go over the socket.
constexpr qint64 kRaiseLength = sizeof(kRaise) - 1;
constexpr int kWaitMs = 2000;

bool is_raise(const QByteArray& line) { return line == QByteArray(kRaise, int(kRaiseLength)); }

// Reads the request line once it is whole; true when the client is done with.
bool answer_when_whole(instanceserver_t& s, QLocalSocket* client) {
  // Nothing is consumed before six bytes are there, so a request that comes in pieces waits in the
  // socket for the next readyRead.
  if (client->bytesAvailable() < kRaiseLength) return false;
  if (is_raise(client->read(kRaiseLength)) && s.raise) s.raise(s.userctx);
  return true;
}

}  // namespace

std::string instance_socket_path() {
  std::string path = instance_lock_path();
  // A path shorter than ".lock" has no suffix to swap; the callers take the empty result as
  // failure.
  if (path.size() < 5) return std::string();
  return path.substr(0, path.size() - 5) + ".sock";  // beside "<stem>.lock"
}

bool instance_listen(instanceserver_t& s, instance_raise_fn raise, void* userctx) {
  s = instanceserver_t{nullptr, raise, userctx};
  const std::string path = instance_socket_path();
  if (path.empty()) return false;
  const QString name = QString::fromStdString(path);
  // A socket file left by a process that died would make listen fail.
  QLocalServer::removeServer(name);
  s.server = new QLocalServer();
  s.server->setSocketOptions(QLocalServer::UserAccessOption);
  if (s.server->listen(name)) return true;
  instance_close(s);
  return false;
}

void instance_serve(instanceserver_t& s, int wait_ms) {
  if (!s.server) return;
  if (!s.server->hasPendingConnections()) s.server->waitForNewConnection(wait_ms);
  while (QLocalSocket* client = s.server->nextPendingConnection()) {
    // Exactly the request line, read with a bound: anything else is dropped.
    QByteArray line;
    while (line.size() < kRaiseLength && client->waitForReadyRead(kWaitMs))
      line += client->read(kRaiseLength - line.size());
    if (is_raise(line) && s.raise) s.raise(s.userctx);
    client->disconnectFromServer();
    delete client;
  }
}

void instance_watch(instanceserver_t& s) {
  if (!s.server) return;
  // The lambda holds s by reference, so s must stay in place as long as the server lives.
  QObject::connect(s.server, &QLocalServer::newConnection, s.server, [&s] {
    while (QLocalSocket* client = s.server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      auto done = [&s, client] {
        if (answer_when_whole(s, client)) client->abort();
      };
      QObject::connect(client, &QLocalSocket::readyRead, client, done);
      QTimer::singleShot(kWaitMs, client, [client] { client->abort(); });
      done();  // what came with the connection
    }
  });
}

void instance_close(instanceserver_t& s) {
  if (s.server) s.server->close();
  delete s.server;
  s.server = nullptr;
}

bool instance_ask_raise() {
  const std::string path = instance_socket_path();
  if (path.empty()) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(kRaise, kRaiseLength);
  // True means the bytes were written, not that the other side has raised anything.
  const bool sent = socket.waitForBytesWritten(kWaitMs);
  socket.disconnectFromServer();
  return sent;
}

}  // namespace zu
