// Node discovery: what an announcement carries (decoded by an independent script),
// which announcements connect a node, and the socket's life, over loopback only.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QUdpSocket>
#include <cstdio>

#include "app_network_support.h"
#include "zu/app/app_discovery.h"

namespace zu::test {
namespace {

class DiscoveryTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }
  void TearDown() override {
    discovery_free(discovery);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
    NetTest::TearDown();
  }

  // Node a, listening, with discovery in the mode.
  netnode_t& ready_node(const char* mode) {
    netnode_t& a = add_node(1);
    string_set_std(a.options.networkDiscoveryMode, mode);
    appnetwork_reconfigure(a.link);
    EXPECT_EQ(appnetwork_status(a.link), NETWORK_Ready);
    discovery_create(discovery, &a.link, &a.options);
    discovery_reconfigure(discovery);
    return a;
  }

  struct announce_t {
    std::string address, endpoint;
    const char* version = "v4.28";
    const char* mode = nullptr;
  };
  std::vector<u8> announcement(const announce_t& a) {
    msgwriter_t w;
    msgwriter_init(w);
    msgwriter_lock(w);
    msgwriter_push(w, GRIDMSG_NetworkDiscovery, MSGDATATYPE_Object);
    msgwriter_add_str(w, GRIDFIELD_NetworkAddress, text_t(a.address));
    msgwriter_add_str(w, GRIDFIELD_NetworkEndpoint, text_t(a.endpoint));
    if (a.version) msgwriter_add_str(w, GRIDFIELD_NetworkVersion, text_t(a.version));
    if (a.mode) msgwriter_add_str(w, GRIDFIELD_NetworkMode, text_t(a.mode));
    msg_t* m = nullptr;
    msgwriter_pop(w, &m);
    m->msg_type = MSGTYPE_Event;
    m->flags = MSGFLAG_TransportLayer;
    const u8* p = reinterpret_cast<const u8*>(m);
    std::vector<u8> bytes(p, p + m->num_bytes);
    msgwriter_unlock(w);
    msgwriter_free(w);
    return bytes;
  }
  void accept(netnode_t& n, const announce_t& a, const std::string& from) {
    std::vector<u8> bytes = announcement(a);
    appnetwork_accept_discovery(n.link, reinterpret_cast<const msg_t*>(bytes.data()), text_t(from));
  }

  // Announcements go to loopback address `host` in place of the broadcast
  // address, where `capture` listens.
  bool capture_announcements(QUdpSocket& capture, const netnode_t& a, int host) {
    const QHostAddress at(QString::fromStdString(loopback(host)));
    discovery->target = at;
    return capture.bind(at, quint16(a.options.networkPort), QUdpSocket::ShareAddress);
  }

  Discovery* discovery = nullptr;

 private:
  int argc_ = 1;
  char name_[8] = "tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

TEST_F(DiscoveryTest, AnnouncementsConnectCompatiblePeersOnly) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  const std::string port = std::to_string(a.options.networkPort);
  auto peer = [&](int host) { return announce_t{loopback(host), "tcp://" + loopback(host) + ":" + port}; };
  auto linked = [&](int host) {
    gridnode_t* n = grid_find_node(a.grid, text_t(loopback(host)), false);
    appnetworkpeer_t* p = n ? appnetwork_peer(a.link, n) : nullptr;
    return p && p->socket;
  };
  // A newer minor version is linked and reported as a mismatch once.
  announce_t newer = peer(10);
  newer.version = "v4.30";
  accept(a, newer, loopback(10));
  accept(a, newer, loopback(10));
  EXPECT_TRUE(linked(10));
  EXPECT_EQ(log.count("discovered GRID node at: " + newer.endpoint + " (version v4.30)"), 1u);
  EXPECT_EQ(log.count("GRID node version mismatch for: " + newer.endpoint + " - v4.30 (expected v4.28)",
                      LOGLEVEL_Error), 1u);
  // A beta of this version is no mismatch.
  announce_t beta = peer(11);
  beta.version = "v4.28-beta-3";
  accept(a, beta, loopback(11));
  EXPECT_TRUE(linked(11));
  EXPECT_FALSE(log.contains("mismatch for: " + beta.endpoint));
  // Another major version, or none, is ignored on every announcement.
  announce_t major = peer(12);
  major.version = "v5.0";
  accept(a, major, loopback(12));
  accept(a, major, loopback(12));
  EXPECT_EQ(log.count("ignoring 5 GRID node at: " + major.endpoint + " (incompatible version v5.0)"), 2u);
  announce_t none = peer(13);
  none.version = nullptr;
  accept(a, none, loopback(13));
  EXPECT_TRUE(log.contains("ignoring 0 GRID node at: " + none.endpoint + " (incompatible version unknown)"));
  EXPECT_EQ(grid_find_node(a.grid, text_t(loopback(12)), false), nullptr);
  EXPECT_EQ(grid_find_node(a.grid, text_t(loopback(13)), false), nullptr);
  // A Slave is no peer of a P2P grid.
  announce_t slave = peer(14);
  slave.mode = "Slave";
  accept(a, slave, loopback(14));
  EXPECT_EQ(grid_find_node(a.grid, text_t(loopback(14)), false), nullptr);
  // Claims about another host, or a listener elsewhere, are refused.
  accept(a, peer(15), loopback(16));
  announce_t elsewhere = peer(16);
  elsewhere.endpoint = "tcp://" + loopback(17) + ":" + port;
  accept(a, elsewhere, loopback(16));
  EXPECT_EQ(log.count("ignoring GRID node announcement from: " + loopback(16)), 2u);
  EXPECT_EQ(grid_find_node(a.grid, text_t(loopback(15)), false), nullptr);
  EXPECT_EQ(grid_find_node(a.grid, text_t(loopback(16)), false), nullptr);
  // Our own announcement finds the local node and links nothing.
  const u64 before = array_size(grid_node_list(a.grid));
  accept(a, announce_t{a.address, endpoint_of(a)}, a.address);
  EXPECT_EQ(array_size(grid_node_list(a.grid)), before);
  EXPECT_FALSE(log.contains("discovered GRID node at: " + endpoint_of(a)));
}

TEST_F(DiscoveryTest, AnnouncementsLearnAtMost128NodesAndSayOnceWhenTheLimitIsMet) {
  netnode_t& a = add_node(1);
  appnetwork_reconfigure(a.link);
  const std::string port = std::to_string(a.options.networkPort);
  for (int host = 10; host < 10 + int(GRID_MaxLearnedNodes) + 5; ++host)
    accept(a, announce_t{loopback(host), "tcp://" + loopback(host) + ":" + port}, loopback(host));
  EXPECT_EQ(array_size(grid_node_list(a.grid)), GRID_MaxLearnedNodes + 1);  // and the local node
  EXPECT_EQ(log.count("GRID node limit reached (128 nodes): ignoring new nodes", LOGLEVEL_Warning), 1u);
  // A node already known is still heard.
  accept(a, announce_t{loopback(10), "tcp://" + loopback(10) + ":" + port}, loopback(10));
  EXPECT_EQ(array_size(grid_node_list(a.grid)), GRID_MaxLearnedNodes + 1);
}

TEST_F(DiscoveryTest, DatagramsOnTheSocketAreFramedCheckedAndAccepted) {
  netnode_t& a = ready_node("Broadcast");
  ASSERT_NE(discovery->socket, nullptr);
  EXPECT_TRUE(log.contains("waiting for GRID node broadcast on port: " + std::to_string(a.options.networkPort)));
  QUdpSocket sender;
  ASSERT_TRUE(sender.bind(QHostAddress(QString::fromStdString(loopback(20))), 0));
  const quint16 port = quint16(a.options.networkPort);
  const QHostAddress to(QString::fromStdString(a.address));
  // Garbage first: it is read and dropped, and the next datagram is still taken.
  sender.writeDatagram(QByteArray(100, '\x7f'), to, port);
  std::vector<u8> bytes = announcement({loopback(20), "tcp://" + loopback(20) + ":" + std::to_string(port)});
  sender.writeDatagram(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()), to, port);
  ASSERT_TRUE(run_until([&] {
    discovery->socket->waitForReadyRead(10);
    return log.contains("discovered GRID node at: tcp://" + loopback(20));
  })) << log.dump();
  EXPECT_TRUE(log.contains("ignoring broken discovery datagram from: " + loopback(20), LOGLEVEL_Warning));
  EXPECT_FALSE(discovery->socket->hasPendingDatagrams());
}

TEST_F(DiscoveryTest, TheAnnouncementDecodesByItsByteLayoutAndOnlyMastersKeepAnnouncing) {
  netnode_t& a = ready_node("Broadcast");
  ASSERT_NE(discovery->socket, nullptr);
  QUdpSocket capture;
  ASSERT_TRUE(capture_announcements(capture, a, 30));
  discovery_update(discovery);
  ASSERT_TRUE(capture.waitForReadyRead(2000));
  QByteArray datagram(int(capture.pendingDatagramSize()), 0);
  capture.readDatagram(datagram.data(), datagram.size());
  const std::string file = make_temp_dir("announce") + "/announcement.bin";
  write_file(file, datagram.toStdString());
  std::string out;
  FILE* p = popen(("python3 " ANNOUNCEMENT_DECODER " '" + file + "' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  EXPECT_EQ(pclose(p), 0) << out;
  const std::string expected = "header msg_id=2000 msg_type=2 flags=2 seq_num=0 user_id=0\n"
                               "root 0 Object\n"  // the root's id is the header's msg_id
                               "field 2000 S64 1700000000000000\n"
                               "field 2002 Str " + a.address + "\n"
                               "field 2015 Str " + endpoint_of(a) + "\n"
                               "field 2003 Str v4.28\n"
                               "field 2030 Str P2P\n";
  EXPECT_EQ(out, expected);

  // The next one waits five seconds, and a P2P node linked to another stays quiet.
  discovery_update(discovery);
  EXPECT_FALSE(capture.waitForReadyRead(100));
  a.grid.stats.nodes_connected = 2;
  clock_override_advance_us(5100000);
  discovery_update(discovery);
  EXPECT_FALSE(capture.waitForReadyRead(100));
  a.options.networkMode = GRIDNETWORKMODE_Master;
  clock_override_advance_us(5100000);
  discovery_update(discovery);
  ASSERT_TRUE(capture.waitForReadyRead(2000));
  EXPECT_EQ(capture.pendingDatagramSize(), datagram.size() + 3);  // "Master" for "P2P"
}

// For its scope the calling thread lives in a network namespace of its own, with
// nothing but a loopback interface that is down: a machine without a route
// anywhere. Sockets made meanwhile stay there. Needs root.
struct unroutedthread_t {
  int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  bool made = home >= 0 && unshare(CLONE_NEWNET) == 0;
  ~unroutedthread_t() {
    if (made) setns(home, CLONE_NEWNET);
    if (home >= 0) close(home);
  }
};

TEST_F(DiscoveryTest, AnAnnouncementWithNoRouteLogsTheSystemsReasonOncePerChange) {
  netnode_t& a = ready_node("Broadcast");
  discovery->close();  // made again below, where there is no route
  {
    unroutedthread_t unrouted;
    if (!unrouted.made) GTEST_SKIP() << "a network namespace cannot be made here (needs root)";
    for (int announcement = 0; announcement < 3; ++announcement) {
      discovery_update(discovery);
      clock_override_advance_us(5100000);
    }
  }
  EXPECT_EQ(log.count("failed to send client discovery message: Network is unreachable", LOGLEVEL_Error), 1u)
      << log.dump();
  EXPECT_EQ(log.count("waiting for GRID node broadcast on port"), 2u) << "the socket made again is no news";
  EXPECT_EQ(string_to_std(discovery_send_error(discovery)), "Network is unreachable");

  // The route is back.
  QUdpSocket capture;
  ASSERT_TRUE(capture_announcements(capture, a, 31));
  discovery_update(discovery);
  EXPECT_TRUE(capture.waitForReadyRead(2000));
  EXPECT_EQ(log.count("client discovery message sent again", LOGLEVEL_Info), 1u);
  EXPECT_EQ(string_to_std(discovery_send_error(discovery)), "");
}

TEST_F(DiscoveryTest, ManualModeOpensNoSocketAndAChangedGroupReopens) {
  netnode_t& a = ready_node("Manual");
  discovery_update(discovery);
  EXPECT_EQ(discovery->socket, nullptr);
  EXPECT_FALSE(log.contains("waiting for GRID node broadcast"));
  string_set_std(a.options.networkDiscoveryMode, "Broadcast");
  discovery_reconfigure(discovery);
  ASSERT_NE(discovery->socket, nullptr);
  QUdpSocket* first = discovery->socket;
  discovery_reconfigure(discovery);
  EXPECT_EQ(discovery->socket, first);  // nothing changed
  // Multicast on the link's interface (loopback in this described machine).
  string_set_std(a.options.networkDiscoveryMode, "Multicast");
  discovery_reconfigure(discovery);
  EXPECT_TRUE(log.contains("listening to multicast group: 239.4.6.8")) << log.dump();
  string_set_std(a.options.networkMulticastGroup, "239.4.6.9");
  discovery_reconfigure(discovery);
  EXPECT_TRUE(log.contains("listening to multicast group: 239.4.6.9"));
  EXPECT_NE(discovery->socket, nullptr);
  // Switched off: closed.
  a.options.enableNetwork = false;
  discovery_update(discovery);
  EXPECT_EQ(discovery->socket, nullptr);
  EXPECT_TRUE(log.contains("stopped listener for GRID node broadcast"));
}

}  // namespace
}  // namespace zu::test
