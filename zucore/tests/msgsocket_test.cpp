#include <deque>
#include <thread>
#include <vector>

#include "msg_support.h"
#include "zu/core/core_msgframer.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::build_msg;
using test::msg_value;
using test::recorder_t;

// One direction of a network link between two nodes of the grid, standing in for
// the network's send callback: it stamps the session the peer announced on what
// is not a reply, takes only addressed messages, and queues each as one frame
// without keeping the message.
struct link_t {
  std::deque<std::vector<u8>> frames;
  u32 peer_session = 0;
  bool up = true;
  std::thread::id owner = std::this_thread::get_id();
  int foreign_calls = 0;
};

bool link_send(msgsocket_t* socket, msg_t* msg, void* userctx) {
  link_t* l = static_cast<link_t*>(userctx);
  if (std::this_thread::get_id() != l->owner) l->foreign_calls++;
  if (!l->up) return false;
  if (msg_type(msg) != MSGTYPE_Reply) msg->dst_session = l->peer_session;
  if (msg_src(msg) == 0 || msg_dst(msg) != socket->id) return false;
  const u8* p = reinterpret_cast<const u8*>(msg);
  l->frames.emplace_back(p, p + msg_num_bytes(msg));
  return true;
}

// Two sides of the grid in one thread: side 1 holds node A and socket S1 (its way
// to side 2), side 2 holds node B and socket S2 (its way back).
class MsgSocketTest : public test::MsgFixture {
 protected:
  void SetUp() override {
    MsgFixture::SetUp();
    msgframer_init(framer1);
    msgframer_init(framer2);
    msgnode_init(a);
    msgnode_init(b);
    msgsocket_init(s1);
    msgsocket_init(s2);
    ASSERT_TRUE(msgnode_attach(a, test::record_handler, &ra));
    ASSERT_TRUE(msgnode_attach(b, test::record_handler, &rb));
    ASSERT_TRUE(msgsocket_attach(s1, link_send, &link12));
    ASSERT_TRUE(msgsocket_attach(s2, link_send, &link21));
    link12.peer_session = 42;
    link21.peer_session = 43;
  }
  void TearDown() override {
    ra.then = rb.then = nullptr;
    msgsocket_detach(s1);
    msgsocket_detach(s2);
    msgsocket_free(s1);
    msgsocket_free(s2);
    msgnode_detach(a);
    msgnode_detach(b);
    msgnode_free(a);
    msgnode_free(b);
    msgframer_free(framer1);
    msgframer_free(framer2);
    EXPECT_EQ(link12.foreign_calls + link21.foreign_calls, 0);
    MsgFixture::TearDown();
  }
  // Receives the queued frames of a link through a framer in small pieces and
  // hands every message to the node `dst` through the receiving socket.
  int pump(link_t& link, msgframer_t& framer, msgsocket_t& via, u32 dst, u64 piece = 5) {
    int delivered = 0;
    while (!link.frames.empty()) {
      std::vector<u8> frame = std::move(link.frames.front());
      link.frames.pop_front();
      for (u64 at = 0; at < frame.size(); at += piece) {
        u64 n = std::min<u64>(piece, frame.size() - at);
        u8* dstp = msgframer_reserve(framer, n);
        EXPECT_NE(dstp, nullptr);
        if (!dstp) return delivered;
        std::memcpy(dstp, frame.data() + at, n);
        msgframer_commit(framer, n);
        while (msg_t* m = msgframer_next(framer)) {
          EXPECT_TRUE(msg_validate(m));
          EXPECT_TRUE(msgsocket_receive(via, dst, m));
          delivered++;
        }
      }
    }
    return delivered;
  }
  bool request(u32 dst, u32 value) {
    msg_t* m = build_msg(w, value, 300);
    bool ok = msgnode_send_request(a, dst, value, m);
    msgwriter_unlock(w);
    return ok;
  }
  msgframer_t framer1, framer2;
  msgnode_t a, b;
  msgsocket_t s1, s2;
  recorder_t ra, rb;
  link_t link12, link21;
};

TEST_F(MsgSocketTest, ARequestToARemoteNodeAndItsReplyCrossTheLink) {
  rb.then = [&](msgnode_t* node, const msg_t* req) {
    EXPECT_TRUE(test::msg_pad_intact(req, 300));
    msg_t* reply = build_msg(w, msg_value(req) * 2);
    EXPECT_TRUE(msgnode_send_reply(*node, req, reply));
    msgwriter_unlock(w);
  };
  ASSERT_TRUE(request(s1.id, 21));
  EXPECT_EQ(msgnode_num_outstanding(a), 1u);
  ASSERT_EQ(link12.frames.size(), 1u);
  // Messages from a socket's peer are handled at once, without a dispatch.
  EXPECT_EQ(pump(link12, framer2, s2, b.id), 1);
  ASSERT_EQ(rb.got.size(), 1u);
  const msg_t* seen = &rb.got[0].header;
  EXPECT_EQ(msg_src(seen), s2.id);
  EXPECT_EQ(msg_dst(seen), b.id);
  EXPECT_EQ(msg_dst_session(seen), 42u);
  EXPECT_EQ(msg_src_session(seen), msgsocket_session(s1));
  EXPECT_EQ(array_size(b.outstanding_replies), 0u);  // answered inside the handler

  EXPECT_EQ(pump(link21, framer1, s1, a.id), 1);
  ASSERT_EQ(ra.got.size(), 1u);
  const msg_t* reply = &ra.got[0].header;
  EXPECT_EQ(msg_type(reply), MSGTYPE_Reply);
  EXPECT_EQ(msg_src(reply), s1.id);
  EXPECT_EQ(msg_seq_num(reply), 0u);
  EXPECT_EQ(msg_user_id(reply), 21u);
  EXPECT_EQ(ra.got[0].value, 42u);
  EXPECT_FALSE(msgnode_has_outstanding(a));
}

TEST_F(MsgSocketTest, AFailedSendLeavesNothingOutstanding) {
  link12.up = false;
  EXPECT_FALSE(request(s1.id, 1));
  EXPECT_FALSE(msgnode_has_outstanding(a));
  EXPECT_EQ(a.next_request_seq, 0u);
  link12.up = true;
  EXPECT_TRUE(request(s1.id, 2));
  EXPECT_EQ(msgnode_num_outstanding(a), 1u);
  EXPECT_EQ(a.next_request_seq, 1u);
  // The peer discards it with a bare nack through its socket.
  rb.then = [&](msgnode_t*, const msg_t* req) { EXPECT_TRUE(msgsocket_nack(s2, req)); };
  pump(link12, framer2, s2, b.id);
  pump(link21, framer1, s1, a.id);
  ASSERT_EQ(ra.got.size(), 1u);
  EXPECT_TRUE(msg_is_nack(&ra.got[0].header));
  EXPECT_EQ(msg_num_bytes(&ra.got[0].header), 64u);
  EXPECT_EQ(msg_user_id(&ra.got[0].header), 2u);
  EXPECT_FALSE(msgnode_has_outstanding(a));
  // B never answered it itself.
  EXPECT_EQ(array_size(b.outstanding_replies), 1u);
  array_clear(b.outstanding_replies);
}

TEST_F(MsgSocketTest, EventsOfALocalNodeReachARemoteSubscriber) {
  EXPECT_TRUE(msgsocket_subscribe(s2, b.id));
  EXPECT_EQ(s2.num_subscriptions, 1);
  msg_t* e = build_msg(w, 5);
  EXPECT_TRUE(msgnode_send_event(b, e));
  msgwriter_unlock(w);
  EXPECT_EQ(pump(link21, framer1, s1, a.id), 1);
  ASSERT_EQ(ra.got.size(), 1u);
  EXPECT_EQ(msg_type(&ra.got[0].header), MSGTYPE_Event);
  EXPECT_EQ(msg_dst_session(&ra.got[0].header), 43u);
  EXPECT_EQ(a.events_received, 1u);
  EXPECT_TRUE(msgsocket_unsubscribe(s2, b.id));
}

TEST_F(MsgSocketTest, ASocketServesOnlyTheThreadThatAttachedIt) {
  EXPECT_TRUE(msgsocket_is_attached(s1));
  EXPECT_EQ(msgsocket_find(s1.id), &s1);
  bool sent = true, attached = true;
  msgsocket_t* found = &s1;
  std::thread other([&] {
    msgwriter_t ow;
    msgwriter_init(ow);
    msg_t* m = build_msg(ow, 1);
    m->msg_type = MSGTYPE_Event;
    m->src_id = 99;
    sent = msg_send(s1.id, m);
    msgwriter_free(ow);
    attached = msgsocket_is_attached(s1);
    found = msgsocket_find(s1.id);
  });
  other.join();
  EXPECT_FALSE(sent);
  EXPECT_FALSE(attached);
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(link12.frames.empty());
}

TEST_F(MsgSocketTest, ASecondAttachOfASocketFails) {
  allow_asserts();
  u32 session = msgsocket_session(s1);
  EXPECT_FALSE(msgsocket_attach(s1, link_send, &link12));
  EXPECT_EQ(msgsocket_session(s1), session);
  EXPECT_FALSE(msgsocket_attach(s1, nullptr, nullptr));
  EXPECT_NE(last_assert().find("function != nullptr"), std::string::npos);
}

}  // namespace
}  // namespace zu
