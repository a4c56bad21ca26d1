#include <atomic>
#include <deque>
#include <thread>

#include "msg_support.h"
#include "zu/core/core_context.h"
#include "zu/core/core_msgframer.h"
#include "zu/core/core_msgregistry.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::build_msg;
using test::msg_value;
using test::recorder_t;

class MsgNodeTest : public test::MsgFixture {
 protected:
  // Sends a one-field request from `from`, or else a plain event, to `dst`.
  bool send(u32 dst, u32 value, msgnode_t* from = nullptr) {
    msg_t* m = build_msg(w, value);
    if (!from) m->msg_type = MSGTYPE_Event;
    bool ok = from ? msgnode_send_request(*from, dst, value, m) : msg_send(dst, m);
    msgwriter_unlock(w);
    return ok;
  }
};

TEST_F(MsgNodeTest, IdsStartAtOneAndAreSharedByNodesAndSockets) {
  msgnode_t a, b;
  msgsocket_t s;
  msgnode_init(a);
  msgsocket_init(s);
  msgnode_init(b);
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(s.id, 2u);
  EXPECT_EQ(b.id, 3u);
  msgnode_free(a);
  msgnode_free(b);
  msgsocket_free(s);
}

TEST_F(MsgNodeTest, AttachingTwiceReportsAndFails) {
  allow_asserts();
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  u32 session = n.session;
  EXPECT_FALSE(msgnode_attach(n, test::record_handler, &r));
  EXPECT_EQ(asserts(), 3u);  // channel, handler and userctx still set
  EXPECT_EQ(n.session, session);
  EXPECT_EQ(msgchannel_num_attached(), 1);
  EXPECT_TRUE(msgnode_id_is_attached(n.id));
  release(n);
  EXPECT_FALSE(msgnode_id_is_attached(n.id));
  EXPECT_EQ(msgchannel_num_attached(), 0);
}

TEST_F(MsgNodeTest, SendingToANodeOfTheSameThreadWaitsForTheNextPass) {
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  EXPECT_TRUE(send(n.id, 5));
  EXPECT_TRUE(r.got.empty());
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].value, 5u);
  EXPECT_EQ(msg_dst(&r.got[0].header), n.id);
  EXPECT_EQ(n.events_received, 1u);
  release(n);
}

// A handler that keeps sending to its own node: the first message comes from
// queue A, its echo goes to B (drained later in the same pass), the next echo to
// A, which waits for the next pass. No pass runs for ever.
TEST_F(MsgNodeTest, AHandlerSendingToItsOwnNodeCannotKeepAPassFromEnding) {
  recorder_t r;
  msgnode_t n;
  r.then = [&](msgnode_t* node, const msg_t* msg) {
    msg_t* echo = build_msg(w, msg_value(msg) + 1);
    echo->msg_type = MSGTYPE_Event;
    msg_send(node->id, echo);
    msgwriter_unlock(w);
  };
  attach(n, r);
  ASSERT_TRUE(send(n.id, 0));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 2u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 4u);
  for (u32 i = 0; i < r.got.size(); ++i) EXPECT_EQ(r.got[i].value, i);
  r.then = nullptr;
  release(n);
}

TEST_F(MsgNodeTest, RequestsCarrySequenceNumbersAndRepliesAndNacksAnswerThem) {
  recorder_t ra, rb;
  msgnode_t a, b;
  // B answers even values with a reply carrying value + 100 and nacks odd ones
  // without a message.
  rb.then = [&](msgnode_t* node, const msg_t* request) {
    u32 v = msg_value(request);
    if (v % 2) {
      EXPECT_TRUE(msgnode_send_nack(*node, request, nullptr));
    } else {
      msg_t* reply = build_msg(w, v + 100);
      EXPECT_TRUE(msgnode_send_reply(*node, request, reply));
      msgwriter_unlock(w);
    }
  };
  attach(a, ra);
  attach(b, rb);
  for (u32 v : {10u, 11u, 12u}) ASSERT_TRUE(send(b.id, v, &a));
  EXPECT_EQ(a.next_request_seq, 3u);
  EXPECT_EQ(msgnode_num_outstanding(a), 3u);
  EXPECT_TRUE(msgnode_has_outstanding(a));
  msgchannel_dispatch(0, TIMEUNIT_Zero);  // B answers in the same pass, A hears it in the next
  ASSERT_EQ(rb.got.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(msg_seq_num(&rb.got[i].header), i);
    EXPECT_EQ(msg_type(&rb.got[i].header), MSGTYPE_Request);
    EXPECT_EQ(msg_src(&rb.got[i].header), a.id);
    EXPECT_EQ(msg_src_session(&rb.got[i].header), a.session);
  }
  EXPECT_EQ(b.requests_received, 3u);
  EXPECT_EQ(b.replies_sent, 3u);
  EXPECT_EQ(array_size(b.outstanding_replies), 0u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(ra.got.size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    const msg_t* reply = &ra.got[i].header;
    bool odd = (10 + i) % 2;
    EXPECT_EQ(msg_type(reply), MSGTYPE_Reply);
    EXPECT_EQ(msg_seq_num(reply), i);
    EXPECT_EQ(msg_user_id(reply), 10 + i);
    EXPECT_EQ(msg_id(reply), test::TEST_MSG_ID);
    EXPECT_EQ(msg_src(reply), b.id);
    EXPECT_EQ(msg_dst_session(reply), a.session);
    EXPECT_EQ(msg_is_nack(reply), odd);
    if (odd) {  // the bare header
      EXPECT_EQ(msg_num_bytes(reply), 64u);
      EXPECT_EQ(reply->data_offset, 0u);
    } else {
      EXPECT_EQ(ra.got[i].value, 110 + i);
    }
  }
  EXPECT_EQ(a.replies_received, 3u);
  EXPECT_FALSE(msgnode_has_outstanding(a));
  release(a);
  release(b);
  EXPECT_FALSE(log.contains("outstanding"));
}

// Every requester counts its sequence numbers from 0: the responder's books must
// match an answer to the request of the node it answers.
TEST_F(MsgNodeTest, RequestsOfTwoSendersWithTheSameSequenceNumberAreAnsweredApart) {
  recorder_t ra, rc, rb;
  msgnode_t a, c, b;
  attach(a, ra);
  attach(c, rc);
  attach(b, rb);
  ASSERT_TRUE(send(b.id, 1, &a));
  ASSERT_TRUE(send(b.id, 2, &c));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(rb.got.size(), 2u);
  EXPECT_EQ(array_size(b.outstanding_replies), 2u);
  // C's request first.
  ASSERT_TRUE(msgnode_send_reply(b, &rb.got[1].header, nullptr));
  EXPECT_EQ(array_size(b.outstanding_replies), 1u);
  EXPECT_EQ(msg_src(array_get(b.outstanding_replies, 0)), a.id);
  ASSERT_TRUE(msgnode_send_reply(b, &rb.got[0].header, nullptr));
  EXPECT_EQ(array_size(b.outstanding_replies), 0u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(ra.got.size(), 1u);
  ASSERT_EQ(rc.got.size(), 1u);
  EXPECT_EQ(msg_user_id(&ra.got[0].header), 1u);
  EXPECT_EQ(msg_user_id(&rc.got[0].header), 2u);
  EXPECT_FALSE(msgnode_has_outstanding(a));
  EXPECT_FALSE(msgnode_has_outstanding(c));
  release(a);
  release(c);
  release(b);
}

TEST_F(MsgNodeTest, AReplyMatchingNoRequestIsDroppedAndUnansweredOnesAreLoggedAtDetach) {
  recorder_t ra, rb;
  msgnode_t a, b;
  attach(a, ra);
  attach(b, rb);
  ASSERT_TRUE(send(b.id, 1, &a));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(rb.got.size(), 1u);
  msg_t stray = rb.got[0].header;
  stray.seq_num = 7;
  ASSERT_TRUE(msgnode_send_reply(b, &stray, nullptr));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_TRUE(ra.got.empty());
  EXPECT_TRUE(log.contains("dropped a reply that answers no request of it: from " + std::to_string(b.id) + ", seq 7",
                           LOGLEVEL_Warning));
  EXPECT_EQ(a.replies_received, 1u);
  EXPECT_EQ(msgnode_num_outstanding(a), 1u);
  EXPECT_EQ(array_size(b.outstanding_replies), 1u);
  msgnode_set_name(a.id, ZU_STR("requester"));
  release(a);
  release(b);
  EXPECT_TRUE(log.contains("msgnode detached with outstanding requests: 1 (1 messages)", LOGLEVEL_Warning));
  EXPECT_TRUE(log.contains("msgnode detached with outstanding replies: " + std::to_string(b.id) + " (1 messages)",
                           LOGLEVEL_Warning));
  EXPECT_TRUE(log.contains("requester", LOGLEVEL_Warning));  // the header's dump names the sender
}

// A reply is taken only from the endpoint the request went to, under the
// request's sequence number and user id; anything else that reuses an
// outstanding number is dropped, and the real answer still gets through.
TEST_F(MsgNodeTest, TransportRequestsAreMatchedLikeOthersAndOnlyTheNewestFewAreKept) {
  recorder_t ra, rb;
  msgnode_t a, b;
  attach(a, ra);
  attach(b, rb);
  // B never answers at first: the heartbeats pile up only to the bound.
  for (u32 v = 0; v < 12; ++v) {
    msg_t* m = build_msg(w, v);
    m->flags |= MSGFLAG_TransportLayer;
    ASSERT_TRUE(msgnode_send_request(a, b.id, 0, m));
    msgwriter_unlock(w);
  }
  EXPECT_EQ(msgnode_num_outstanding(a), MSGNODE_MaxTransportOutstanding);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(rb.got.size(), 12u);
  // An answer to a forgotten one, and one that answers nothing, are dropped; the
  // newest is taken.
  for (u32 seq : {0u, 40u, 11u}) {
    msg_t request = rb.got[11].header;
    request.seq_num = seq;
    msg_t* reply = build_msg(w, seq);
    reply->flags |= MSGFLAG_TransportLayer;
    ASSERT_TRUE(msgnode_send_reply(b, &request, reply));
    msgwriter_unlock(w);
  }
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(ra.got.size(), 1u);
  EXPECT_EQ(msg_seq_num(&ra.got[0].header), 11u);
  EXPECT_EQ(log.count("dropped a reply that answers no request", LOGLEVEL_Warning), 2u);
  EXPECT_EQ(msgnode_num_outstanding(a), MSGNODE_MaxTransportOutstanding - 1);
  release(a);
  release(b);
}

TEST_F(MsgNodeTest, AForgedReplyIsDroppedAndTheRealOneStillArrives) {
  recorder_t ra, rb;
  msgnode_t a, b, c;  // c only lends its id to the forger
  attach(a, ra);
  attach(b, rb);
  msgnode_init(c);
  ASSERT_TRUE(send(b.id, 5, &a));
  ASSERT_TRUE(send(b.id, 6, &a));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(rb.got.size(), 2u);
  const msg_t first = rb.got[0].header;  // seq 0, user 5
  struct row_t {
    const char* name;
    u32 src;
    u32 user_id;
    bool immediate;
  } rows[] = {
      {"another user id from the right endpoint", b.id, 6, false},
      {"the right user id from another endpoint", c.id, 5, false},
      {"another user id from another endpoint", c.id, 99, false},
      {"delivered at once on the requester's thread", c.id, 5, true},
  };
  for (const row_t& r : rows) {
    msg_t forged;
    msg_init_header(&forged);
    forged.num_bytes = sizeof(msg_t);
    forged.msg_id = test::TEST_MSG_ID;
    forged.msg_type = MSGTYPE_Reply;
    forged.seq_num = first.seq_num;
    forged.user_id = r.user_id;
    forged.src_id = r.src;
    forged.dst_session = a.session;
    if (r.immediate)
      EXPECT_FALSE(msg_route(a.id, &forged, true)) << r.name;
    else
      ASSERT_TRUE(msg_send(a.id, &forged)) << r.name;
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    EXPECT_TRUE(ra.got.empty()) << r.name;
    EXPECT_EQ(msgnode_num_outstanding(a), 2u) << r.name;
  }
  EXPECT_EQ(log.count("dropped a reply that answers no request of it"), 4u);
  // The real answers, the second one first.
  ASSERT_TRUE(msgnode_send_reply(b, &rb.got[1].header, nullptr));
  ASSERT_TRUE(msgnode_send_reply(b, &first, nullptr));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(ra.got.size(), 2u);
  EXPECT_EQ(msg_user_id(&ra.got[0].header), 6u);
  EXPECT_EQ(msg_user_id(&ra.got[1].header), 5u);
  EXPECT_EQ(msg_src(&ra.got[1].header), b.id);
  EXPECT_FALSE(msgnode_has_outstanding(a));
  EXPECT_EQ(array_size(b.outstanding_replies), 0u);
  release(a);
  release(b);
  msgnode_free(c);
}

TEST_F(MsgNodeTest, AnswersToWhatIsNoRequestAreRefused) {
  allow_asserts();
  recorder_t rb;
  msgnode_t b;
  attach(b, rb);
  msg_t event;
  msg_init_header(&event);
  event.num_bytes = 64;
  event.msg_type = MSGTYPE_Event;
  EXPECT_FALSE(msgnode_send_reply(b, nullptr, nullptr));
  EXPECT_FALSE(msgnode_send_nack(b, &event, nullptr));
  EXPECT_EQ(asserts(), 0u);
  EXPECT_FALSE(msgnode_send_reply(b, &event, nullptr));
  EXPECT_NE(last_assert().find("request->msg_type == MSGTYPE_Request || nack"), std::string::npos);
  EXPECT_FALSE(msgnode_send_request(b, b.id, 0, nullptr));
  release(b);
}

TEST_F(MsgNodeTest, EventsReachEverySubscriberInIdOrder) {
  recorder_t rs, r1, r2;
  msgnode_t source, s1, s2;
  attach(source, rs);
  attach(s2, r2);
  attach(s1, r1);
  msg_t* e = build_msg(w, 1);
  EXPECT_TRUE(msgnode_send_event(source, e));  // nobody listens: true, sequence kept
  msgwriter_unlock(w);
  EXPECT_EQ(source.next_event_seq, 0u);

  EXPECT_TRUE(msgnode_subscribe(s1, source.id));
  EXPECT_FALSE(msgnode_subscribe(s1, source.id));
  EXPECT_EQ(s1.num_subscriptions, 1);
  EXPECT_TRUE(msgnode_subscribe(s2, source.id));
  EXPECT_EQ(msgnode_num_subscribers(source), 2u);
  e = build_msg(w, 2);
  EXPECT_TRUE(msgnode_send_event(source, e));
  msgwriter_unlock(w);
  EXPECT_EQ(source.next_event_seq, 1u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(r1.got.size(), 1u);
  ASSERT_EQ(r2.got.size(), 1u);
  EXPECT_EQ(msg_type(&r1.got[0].header), MSGTYPE_Event);
  EXPECT_EQ(msg_src(&r1.got[0].header), source.id);
  EXPECT_EQ(msg_seq_num(&r1.got[0].header), 0u);
  EXPECT_EQ(s1.events_received, 1u);

  // A subscriber that went away makes the event fail; the others still get it.
  msgnode_detach(s2);
  e = build_msg(w, 3);
  EXPECT_FALSE(msgnode_send_event(source, e));
  msgwriter_unlock(w);
  EXPECT_EQ(source.next_event_seq, 2u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r1.got.size(), 2u);

  EXPECT_TRUE(msgnode_unsubscribe(s2, source.id));
  EXPECT_FALSE(msgnode_unsubscribe(s2, source.id));
  EXPECT_TRUE(msgnode_unsubscribe(s1, source.id));
  EXPECT_EQ(msgnode_num_subscribers(source), 0u);
  EXPECT_EQ(s1.num_subscriptions, 0);
  msgnode_free(s2);
  release(s1);
  release(source);
}

// A handler that detaches its thread's last node ends the drain; the records
// behind wait, and reach the node when it is attached again.
TEST_F(MsgNodeTest, AHandlerMayDetachTheLastNodeOfItsThread) {
  recorder_t r;
  msgnode_t n;
  r.then = [&](msgnode_t* node, const msg_t* msg) {
    if (msg_value(msg) == 0) msgnode_detach(*node);
  };
  attach(n, r);
  for (u32 v : {0u, 1u, 2u}) ASSERT_TRUE(send(n.id, v));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 1u);
  EXPECT_EQ(msgchannel_num_attached(), 0);
  EXPECT_FALSE(send(n.id, 9));
  msgchannel_dispatch(0, TIMEUNIT_Zero);  // nothing attached: nothing to do
  ASSERT_TRUE(msgnode_attach(n, test::record_handler, &r));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(r.got.size(), 3u);
  EXPECT_EQ(r.got[2].value, 2u);
  EXPECT_EQ(n.session, 2u);
  release(n);
}

TEST_F(MsgNodeTest, RoutingCountsMessagesAndBytesAndTracesThem) {
  u64 messages = 0, bytes = 0;
  stats_message_totals(messages, bytes);
  EXPECT_EQ(messages, 0u);
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, true);
  msg_t* m = build_msg(w, 4);
  m->msg_type = MSGTYPE_Event;
  u32 size = msg_num_bytes(m);
  ASSERT_TRUE(msg_send(n.id, m));
  EXPECT_FALSE(msg_send(n.id + 100, m));
  msgwriter_unlock(w);
  stats_message_totals(messages, bytes);
  EXPECT_EQ(messages, 1u);
  EXPECT_EQ(bytes, size);
  EXPECT_TRUE(log.contains("sent event:\n", LOGLEVEL_Trace));
  msg_send_eom(n.id);
  EXPECT_TRUE(log.contains("sent EOM: " + std::to_string(n.id), LOGLEVEL_Trace));
  log_set_enabled(LOGLEVEL_Trace, LOGCATEGORY_Message, false);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 1u);
  EXPECT_TRUE(msgchannel_is_eom());
  release(n);
}

// Each thread counts its sends apart; the totals hold the sends of threads that have
// ended, and of many threads sending at once.
TEST_F(MsgNodeTest, MessageTotalsKeepTheCountsOfEveryThreadIncludingEndedOnes) {
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  const int threads = 4, each = 300;
  std::vector<std::thread> senders;
  std::atomic<u64> bytes_sent{0};
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&] {
      context_create();
      msgwriter_t mw;
      msgwriter_init(mw);
      for (int i = 0; i < each; ++i) {
        msg_t* m = build_msg(mw, u32(i));
        m->msg_type = MSGTYPE_Event;
        u32 size = msg_num_bytes(m);
        if (msg_send(n.id, m)) bytes_sent += size;
        msgwriter_unlock(mw);
      }
      msgwriter_free(mw);
      context_destroy();
    });
  }
  for (auto& s : senders) s.join();
  u64 messages = 0, bytes = 0;
  stats_message_totals(messages, bytes);
  EXPECT_EQ(messages, u64(threads * each));
  EXPECT_EQ(bytes, bytes_sent.load());
  while (r.got.size() < size_t(threads * each)) msgchannel_dispatch(100, TIMEUNIT_Milliseconds);
  release(n);
}

TEST_F(MsgNodeTest, MisuseIsReportedAndHarmless) {
  allow_asserts();
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  // Dispatch from inside a handler.
  r.then = [&](msgnode_t*, const msg_t*) { msgchannel_dispatch(0, TIMEUNIT_Zero); };
  ASSERT_TRUE(send(n.id, 1));
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_NE(last_assert().find("tls.channel_active == nullptr"), std::string::npos);
  r.then = nullptr;
  // Only the thread that attached a node may detach it.
  std::thread([&] { msgnode_detach(n); }).join();
  EXPECT_NE(last_assert().find("obj.channel == tls.channel"), std::string::npos);
  EXPECT_TRUE(msgnode_id_is_attached(n.id));
  EXPECT_NE(n.channel, nullptr);
  // A node freed while still attached is detached first.
  msgnode_free(n);
  EXPECT_NE(last_assert().find("obj.channel == nullptr"), std::string::npos);
  EXPECT_FALSE(msgnode_id_is_attached(n.id));
  EXPECT_EQ(msgchannel_num_attached(), 0);
}

}  // namespace
}  // namespace zu
