// Node discovery's socket: opened while the link is ready and the mode is not
// Manual, one announcement at once and then every 5 seconds, and every datagram
// framed, checked and handed to the link.
#include "zu/app/app_discovery.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
#include <string>

#include "zu/app/app_context.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_qt.h"
#include "zu/core/core_log.h"

namespace zu {

// Announces this node over UDP and passes valid announcements from others to the link.
// reconfigure() compares the options with the stored mode, port, interface and group and replaces
// the socket when they differ; update() is the periodic path, which closes the socket when the
// link is not ready and otherwise opens it if needed and sends. A failed send drops the socket, so
// the next round starts with a new one, and send_error remembers the reason so that it is logged
// once. Arriving datagrams take a separate path through the socket's readyRead signal.
Discovery::Discovery(appnetwork_t* l, appoptions_t* o)
    : mode(DISCOVERYMODE_Manual), sequence(0), port(0), interface_index(0), socket(nullptr), link(l), options(o) {
  string_init(group);
  string_init(send_error);
  timer_init(send_timer);
  msgwriter_init(writer);
  msgframer_init(framer);
}

Discovery::~Discovery() {
  // At once: no event loop may run again to delete it later.
  if (socket) log_cstr(LOGLEVEL_Info, LOGCATEGORY_Network, "stopped listener for GRID node broadcast");
  drop_socket();
  string_free(group);
  string_free(send_error);
  msgwriter_free(writer);
  msgframer_free(framer);
}

appoptions_t& Discovery::opts() { return options ? *options : app_options(); }

// Deletes at once, unlike close(), which leaves the deletion to the event loop. The pointer is
// cleared so that open() can make a new socket.
void Discovery::drop_socket() {
  delete socket;
  socket = nullptr;
}

void Discovery::reconfigure() {
  appoptions_t& o = opts();
  if (!o.enableNetwork) return close();
  const u32 wanted = discoverymode_from_name(o.networkDiscoveryMode);
  const u32 index = link ? appnetwork_interface_index(*link) : 0;
  // The group counts only in Multicast mode; editing it in another mode must not restart the
  // socket.
  const bool group_changed = wanted == DISCOVERYMODE_Multicast && string_ne(o.networkMulticastGroup, group);
  // Disabling the network keeps these stored values, so enabling it again with the same options
  // returns here. The socket is then opened by update().
  if (u32(o.networkPort) == port && index == interface_index && wanted == mode && !group_changed) return;
  close();
  mode = wanted;
  port = u32(o.networkPort);
  interface_index = index;
  if (mode == DISCOVERYMODE_Multicast) {
    string_set(group, o.networkMulticastGroup);
    target = QHostAddress(QString::fromUtf8(string_cstr(group)));
  } else {
    string_clear(group);
    target = QHostAddress(QHostAddress::Broadcast);
  }
  if (link && appnetwork_status(*link) == NETWORK_Ready) open();
}

void Discovery::update() {
  if (!opts().enableNetwork || !link || appnetwork_status(*link) != NETWORK_Ready) return close();
  // The timer is still running, so nothing is due. Because open() comes after this test, a socket
  // lost to a failed bind or send is also retried at this five-second pace.
  if (timer_update(send_timer)) return;
  open();
  sendDiscovery();
  timer_start(send_timer, 5, TIMEUNIT_Seconds);
}

void Discovery::open() {
  if (mode == DISCOVERYMODE_Manual || socket) return;
  socket = new QUdpSocket();
  // ShareAddress lets other programs on this computer bind the same port.
  if (!socket->bind(QHostAddress::AnyIPv4, quint16(port), QUdpSocket::ShareAddress)) {
    drop_socket();
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to bind UDP socket for node discovery");
    return;
  }
  // The socket made again after a failed send is no news.
  if (string_is_empty(send_error))
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "waiting for GRID node broadcast on port: %d", int(port));
  if (mode == DISCOVERYMODE_Multicast) {
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(interface_index));
    // The target is null when the configured group is not a valid address; joining is then not
    // attempted.
    if (target.isNull() || !socket->joinMulticastGroup(target, iface)) {
      drop_socket();
      log_cstr(LOGLEVEL_Error, LOGCATEGORY_Network, "failed to join multicast group");
      return;
    }
    socket->setMulticastInterface(iface);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Network, "listening to multicast group: %s", string_cstr(group));
  }
  connect(socket, &QUdpSocket::readyRead, this, &Discovery::processPendingDatagrams);
}

void Discovery::close() {
  // Cleared even without a socket, so after a restart the same send failure counts as new and is
  // logged again.
  string_clear(send_error);
  if (!socket) return;
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_Network, "stopped listener for GRID node broadcast");
  // The socket lives on until the event loop deletes it, and must not call
  // processPendingDatagrams() in the meantime.
  socket->disconnect(this);
  socket->deleteLater();
  socket = nullptr;
}

void Discovery::sendDiscovery() {
  appoptions_t& o = opts();
  if (mode == DISCOVERYMODE_Manual || !socket || !o.networkSendDiscovery || !link) return;
  // Once linked to another node, only a Master keeps announcing.
  const s32 connected = link->grid ? grid_stats(*link->grid)->nodes_connected : 0;
  if (o.networkMode != GRIDNETWORKMODE_Master && connected > 1) return;
  msgwriter_lock(writer);
  msg_t* msg = nullptr;
  if (!appnetwork_build_discovery(*link, writer) || !msgwriter_pop(writer, &msg) || !msg) {
    drop_socket();
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to build node discovery message");
    msgwriter_unlock(writer);
    return;
  }
  // The number is taken only after a message was built, so a failed build leaves no gap in the
  // sequence; a failed send does use one up.
  msg->seq_num = sequence++;
  msg->msg_type = MSGTYPE_Event;
  msg->flags = MSGFLAG_TransportLayer;
  QNetworkDatagram datagram(QByteArray(reinterpret_cast<const char*>(msg), int(msg_num_bytes(msg))), target,
                            quint16(port));
  datagram.setInterfaceIndex(interface_index);
  // Cleared first and read straight after the write, because an older error or a later call could
  // otherwise supply the wrong reason.
  errno = 0;
  const qint64 sent = socket->writeDatagram(datagram);
  const int error = errno;
  if (sent < 0) {
    // The system's reason (no route, say) is what tells the operator what to
    // mend; said once until it changes or sending works again.
    const std::string why = error ? std::strerror(error) : socket->errorString().toStdString();
    // The reason is copied before this, since errorString() needs the socket.
    drop_socket();
    if (why != string_to_std(send_error))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "failed to send client discovery message: %s", why.c_str());
    string_set_std(send_error, why);
  } else if (string_not_empty(send_error)) {
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "client discovery message sent again");
    string_clear(send_error);
  }
  msgwriter_unlock(writer);
}

void Discovery::processPendingDatagrams() {
  while (socket && socket->hasPendingDatagrams()) {
    msgframer_reset(framer);
    const qint64 size = socket->pendingDatagramSize();
    u8* room = size > 0 ? msgframer_reserve(framer, u64(size)) : nullptr;
    QHostAddress sender;
    if (!room) {
      // Read and dropped all the same: left pending it would be offered forever.
      socket->readDatagram(nullptr, 0);
      continue;
    }
    const qint64 got = socket->readDatagram(reinterpret_cast<char*>(room), size, &sender);
    if (got <= 0) continue;
    msgframer_commit(framer, u64(got));
    // One message is taken from each datagram; bytes after it are discarded by the reset on the
    // next pass.
    const msg_t* msg = msgframer_next(framer);
    // Checked whole before any field is read.
    if (!msg || !msg_validate(msg)) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Network, "ignoring broken discovery datagram from: %s",
                 sender.toString().toUtf8().constData());
      continue;
    }
    // sendDiscovery() sets this flag on its announcements, so the regular traffic stays out of the
    // trace.
    if (!(msg_flags(msg) & MSGFLAG_TransportLayer))
      msg_log_dump(LOGLEVEL_Trace, LOGCATEGORY_Network, "received discovery message:\n", msg);
    bool ipv4 = false;
    const quint32 ip = sender.toIPv4Address(&ipv4);
    string_t from;
    string_init(from);
    // Rebuilt from the number, the text is plain dotted IPv4 even if the socket reported a mapped
    // IPv6 form. For other senders it stays empty.
    if (ipv4) string_set_std(from, QHostAddress(ip).toString().toStdString());
    if (link) appnetwork_accept_discovery(*link, msg, from);
    string_free(from);
  }
}

// The slot is overwritten without being freed, so it must not own an object yet.
void discovery_create(Discovery*& slot, appnetwork_t* link, appoptions_t* options) {
  slot = new Discovery(link, options);
}

void discovery_free(Discovery*& slot) {
  delete slot;
  slot = nullptr;
}

void discovery_reconfigure(Discovery* slot) {
  if (slot) slot->reconfigure();
}

void discovery_update(Discovery* slot) {
  if (slot) slot->update();
}

const string_t& discovery_send_error(const Discovery* slot) {
  // A reference is returned, so the empty result for a null slot needs storage that outlives the
  // call.
  static const string_t none = [] {
    string_t s;
    string_init_const(s, "");
    return s;
  }();
  return slot ? slot->send_error : none;
}

}  // namespace zu
