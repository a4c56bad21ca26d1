#pragma once
// Node discovery: every few seconds this node announces itself in one UDP
// datagram, to the broadcast address or a multicast group, on the port number of
// its node listener; an announcement from a compatible peer makes the network
// link connect it. Manual mode neither sends nor listens. Main thread only; the
// socket's readyRead drives reception.
#include <QHostAddress>
#include <QObject>

#include "zu/app/app_network.h"
#include "zu/core/core_msgframer.h"

class QUdpSocket;

namespace zu {

class Discovery : public QObject {
  Q_OBJECT

 public:
  Discovery(appnetwork_t* link, appoptions_t* options);
  ~Discovery() override;

  void reconfigure();
  void update();
  void open();
  void close();
  void sendDiscovery();

 public Q_SLOTS:
  void processPendingDatagrams();

 public:
  u32 mode;
  u32 sequence;
  u32 port;
  u32 interface_index;
  string_t group;
  string_t send_error;  // the system's reason the last announcement failed; empty once one goes out
  timer_t send_timer;
  msgwriter_t writer;
  msgframer_t framer;
  QUdpSocket* socket;
  QHostAddress target;
  appnetwork_t* link;
  appoptions_t* options;  // null: the application's

 private:
  appoptions_t& opts();
  void drop_socket();
};

void discovery_create(Discovery*& slot, appnetwork_t* link, appoptions_t* options);
void discovery_free(Discovery*& slot);
void discovery_reconfigure(Discovery* slot);
void discovery_update(Discovery* slot);
// Why announcements fail (empty while they go out, or without discovery).
const string_t& discovery_send_error(const Discovery* slot);

}  // namespace zu
