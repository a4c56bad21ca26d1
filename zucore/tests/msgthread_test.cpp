#include <poll.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "msg_support.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_signal.h"
#include "zu/core/core_thread.h"
#include "zu_test.h"

namespace zu {
namespace {

using test::build_msg;
using test::msg_value;
using test::recorder_t;

// A worker as the program runs them: it attaches its node (made by the owner),
// handles messages until its end-of-messages marker, then detaches.
struct worker_t {
  msgnode_t node;
  thread_t thread;
  recorder_t seen;
};

void worker_body(void* userctx) {
  worker_t* w = static_cast<worker_t*>(userctx);
  if (!msgnode_attach(w->node, test::record_handler, &w->seen)) return;
  while (!msgchannel_is_eom()) msgchannel_dispatch(16, TIMEUNIT_Milliseconds);
  msgnode_detach(w->node);
}

// Answers every request with its value + 1.
void answer_plus_one(msgnode_t* node, const msg_t* request) {
  msgwriter_t w;
  msgwriter_init(w);
  msg_t* reply = build_msg(w, msg_value(request) + 1);
  msgnode_send_reply(*node, request, reply);
  msgwriter_free(w);
}

// A client thread: its own node sends requests to the worker and reads the replies.
struct client_t {
  msgnode_t node;
  thread_t thread;
  recorder_t replies;
  u32 server;
  u32 count;
  std::atomic<u32> sent_ok{0};
};

void client_body(void* userctx) {
  client_t* c = static_cast<client_t*>(userctx);
  msgnode_init(c->node);
  if (!msgnode_attach(c->node, test::record_handler, &c->replies)) return;
  msgwriter_t w;
  msgwriter_init(w);
  for (u32 i = 0; i < c->count; ++i) {
    msg_t* m = build_msg(w, i * 10);
    if (msgnode_send_request(c->node, c->server, i, m)) c->sent_ok++;
    msgwriter_unlock(w);
    // Take replies now and then, so both rings keep moving.
    if (i % 64 == 0) msgchannel_dispatch(0, TIMEUNIT_Zero);
  }
  msgwriter_free(w);
  while (c->replies.got.size() < c->count) msgchannel_dispatch(16, TIMEUNIT_Milliseconds);
  msgnode_detach(c->node);
  msgnode_free(c->node);
}

class MsgThreadTest : public test::MsgFixture {
 protected:
  // Plain events sent from a thread that has no node of its own.
  static void send_from_another_thread(u32 dst, u32 count, bool eom = false, bool* after_eom = nullptr) {
    std::thread([=] {
      msgwriter_t ow;
      msgwriter_init(ow);
      for (u32 i = 0; i < count; ++i) {
        msg_t* m = build_msg(ow, i);
        m->msg_type = MSGTYPE_Event;
        EXPECT_TRUE(msg_send(dst, m));
        msgwriter_unlock(ow);
      }
      if (eom) {
        msg_send_eom(dst);
        msg_t* m = build_msg(ow, 99);
        m->msg_type = MSGTYPE_Event;
        *after_eom = msg_send(dst, m);
        msgwriter_unlock(ow);
      }
      msgwriter_free(ow);
    }).join();
  }
};

TEST_F(MsgThreadTest, ClientsOnThreadsGetEveryReplyOfAWorkerInOrder) {
  worker_t worker{};
  msgnode_init(worker.node);
  worker.seen.then = answer_plus_one;
  EXPECT_FALSE(msgnode_wait_attached(worker.node, 0, TIMEUNIT_Zero));
  ASSERT_TRUE(thread_start(worker.thread, ZU_STR("zu worker"), worker_body, &worker));
  ASSERT_TRUE(msgnode_wait_attached(worker.node, 0, TIMEUNIT_Infinite));
  EXPECT_TRUE(msgnode_id_is_attached(worker.node.id));

  constexpr u32 CLIENTS = 3, COUNT = 600;
  std::vector<client_t> clients(CLIENTS);
  for (client_t& c : clients) {
    c.server = worker.node.id;
    c.count = COUNT;
    ASSERT_TRUE(thread_start(c.thread, ZU_STR("zu client"), client_body, &c));
  }
  for (client_t& c : clients) thread_join(c.thread, 0, TIMEUNIT_Infinite);

  msg_send_eom(worker.node.id);
  thread_join(worker.thread, 0, TIMEUNIT_Infinite);
  EXPECT_FALSE(msgnode_id_is_attached(worker.node.id));
  msg_t* late = build_msg(w, 1);
  EXPECT_FALSE(msg_send(worker.node.id, late));  // its thread stopped reading
  msgwriter_unlock(w);

  EXPECT_EQ(worker.seen.got.size(), CLIENTS * COUNT);
  for (client_t& c : clients) {
    EXPECT_EQ(c.sent_ok.load(), COUNT);
    ASSERT_EQ(c.replies.got.size(), COUNT);
    for (u32 i = 0; i < COUNT; ++i) {
      EXPECT_EQ(msg_seq_num(&c.replies.got[i].header), i);
      EXPECT_EQ(msg_user_id(&c.replies.got[i].header), i);
      EXPECT_EQ(c.replies.got[i].value, i * 10 + 1);
    }
  }
  msgnode_free(worker.node);
  EXPECT_FALSE(log.contains("outstanding"));
}

// A sender remembers where an id lives; when the node leaves its thread and
// attaches on another, the next send follows it there.
TEST_F(MsgThreadTest, ASendFollowsANodeThatMovedToAnotherThread) {
  worker_t worker{};
  msgnode_init(worker.node);
  auto run = [&](u32 value) {
    ASSERT_TRUE(thread_start(worker.thread, ZU_STR("zu worker"), worker_body, &worker));
    ASSERT_TRUE(msgnode_wait_attached(worker.node, 0, TIMEUNIT_Infinite));
    msg_t* m = build_msg(w, value);
    m->msg_type = MSGTYPE_Event;
    EXPECT_TRUE(msg_send(worker.node.id, m));
    msg_send_eom(worker.node.id);
    thread_join(worker.thread, 0, TIMEUNIT_Infinite);
    // Gone from every thread: nothing takes it.
    EXPECT_FALSE(msg_send(worker.node.id, m));
    msgwriter_unlock(w);
  };
  run(1);
  run(2);
  ASSERT_EQ(worker.seen.got.size(), 2u);
  EXPECT_EQ(worker.seen.got[0].value, 1u);
  EXPECT_EQ(worker.seen.got[1].value, 2u);
  msgnode_free(worker.node);
}

TEST_F(MsgThreadTest, EndOfMessagesDeliversWhatCameBeforeItAndNothingAfter) {
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  bool after_eom = true;
  send_from_another_thread(n.id, 3, true, &after_eom);
  EXPECT_FALSE(after_eom);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(r.got.size(), 3u);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(r.got[i].value, i);
  EXPECT_TRUE(msgchannel_is_eom());
  msgchannel_dispatch(10, TIMEUNIT_Milliseconds);  // returns at once, delivers nothing
  EXPECT_EQ(r.got.size(), 3u);
  release(n);
  EXPECT_FALSE(log.contains("channel detached with pending messages"));
}

// A thread that sleeps in a poll of its own (beside sockets) on its channel's
// wake descriptor: a message from a busy writer (one that writes without the
// lock) wakes it, and a message already waiting, there or in its own queue, keeps
// it from sleeping at all.
TEST_F(MsgThreadTest, AThreadSleepingInItsOwnPollWakesForAMessage) {
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  const int fd = msgchannel_wake_fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(msgchannel_wake_fd(), fd);
  std::promise<void> asleep;
  std::thread sender([&, woken = asleep.get_future()] {
    msgwriter_t ow;
    msgwriter_init(ow);
    for (u32 i = 0; i <= 100; ++i) {
      if (i == 100) woken.wait();
      msg_t* m = build_msg(ow, i);
      m->msg_type = MSGTYPE_Event;
      EXPECT_TRUE(msg_send(n.id, m));
      msgwriter_unlock(ow);
    }
    msgwriter_free(ow);
  });
  while (r.got.size() < 100) msgchannel_dispatch(10, TIMEUNIT_Milliseconds);
  ASSERT_TRUE(msgchannel_wait_begin());
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  asleep.set_value();
  EXPECT_EQ(poll(&p, 1, 20000), 1);
  msgchannel_wait_end();
  sender.join();
  EXPECT_FALSE(msgchannel_wait_begin());  // the message is still there
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 101u);
  // What this thread sends to its own node waits in its local queue.
  msg_t* m = build_msg(w, 7);
  m->msg_type = MSGTYPE_Event;
  EXPECT_TRUE(msg_send(n.id, m));
  msgwriter_unlock(w);
  EXPECT_FALSE(msgchannel_wait_begin());
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r.got.size(), 102u);
  EXPECT_TRUE(msgchannel_wait_begin());  // nothing left, and the stale wake-up is gone
  EXPECT_EQ(poll(&p, 1, 0), 0);
  msgchannel_wait_end();
  release(n);
}

TEST_F(MsgThreadTest, DetachingTheLastNodeWithRecordsLeftWarnsAndStopsTheWriters) {
  recorder_t r;
  msgnode_t n;
  attach(n, r);
  send_from_another_thread(n.id, 2);
  msgnode_detach(n);
  EXPECT_TRUE(log.contains("channel detached with pending messages", LOGLEVEL_Warning));
  bool sent = true;
  std::thread([&] {
    msgwriter_t ow;
    msgwriter_init(ow);
    msg_t* m = build_msg(ow, 1);
    sent = msg_send(n.id, m);
    msgwriter_free(ow);
  }).join();
  EXPECT_FALSE(sent);
  msgnode_free(n);
}

// A message that arrives from another thread is handled while the thread channel
// is drained; what its handler sends to a node of the same thread waits for the
// next pass (from local queue A).
TEST_F(MsgThreadTest, ASendToTheSameThreadDuringTheChannelDrainIsHandledNextPass) {
  recorder_t r1, r2;
  msgnode_t n1, n2;
  r1.then = [&](msgnode_t*, const msg_t*) {
    msg_t* m = build_msg(w, 7);
    m->msg_type = MSGTYPE_Event;
    EXPECT_TRUE(msg_send(n2.id, m));
    msgwriter_unlock(w);
  };
  attach(n1, r1);
  attach(n2, r2);
  send_from_another_thread(n1.id, 1);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  EXPECT_EQ(r1.got.size(), 1u);
  EXPECT_EQ(r2.got.size(), 0u);
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  ASSERT_EQ(r2.got.size(), 1u);
  EXPECT_EQ(r2.got[0].value, 7u);
  r1.then = nullptr;
  release(n1);
  release(n2);
}

// A thread's own queues exist only while it sends to itself: made by the first such
// send, dropped once the thread has been idle, made again by the next.
TEST_F(MsgThreadTest, TheLocalQueuesComeWithTheFirstSendToItselfAndGoWhenTheThreadIsIdle) {
  clock_override_set(0, 1000000);
  recorder_t r1, r2;
  msgnode_t n1, n2;
  u32 value = 7;
  r1.then = [&](msgnode_t*, const msg_t*) {
    msg_t* m = build_msg(w, value);
    m->msg_type = MSGTYPE_Event;
    EXPECT_TRUE(msg_send(n2.id, m));
    msgwriter_unlock(w);
  };
  attach(n1, r1);
  attach(n2, r2);
  msgtls_t& t = get_tls()->msg;
  EXPECT_EQ(t.local_a.impl, nullptr);
  EXPECT_EQ(t.local_b.impl, nullptr);

  for (u32 round = 0; round < 2; ++round) {
    value = 7 + round;
    send_from_another_thread(n1.id, 1);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    ASSERT_NE(t.local_a.impl, nullptr) << round;  // written while the channel was drained
    EXPECT_TRUE(channel_is_attached(t.local_a));
    EXPECT_EQ(t.local_b.impl, nullptr);
    msgchannel_dispatch(0, TIMEUNIT_Zero);
    ASSERT_EQ(r2.got.size(), round + 1u);
    EXPECT_EQ(r2.got[round].value, value);

    // The idle spell starts with a wait that finds nothing, and ends a second later.
    msgchannel_dispatch(1, TIMEUNIT_Milliseconds);
    EXPECT_NE(t.local_a.impl, nullptr);
    clock_override_advance_us(s64(CHANNEL_IDLE_MS) * 1000);
    msgchannel_dispatch(1, TIMEUNIT_Milliseconds);
    EXPECT_EQ(t.local_a.impl, nullptr) << round;
  }
  r1.then = nullptr;
  release(n1);
  release(n2);
}

bool note_socket(msgsocket_t* self, msg_t*, void* userctx) {
  static_cast<std::vector<u32>*>(userctx)->push_back(self->id);
  return true;
}

// The thread's tables of nodes and sockets find each of several by id, whatever
// the order they came and went in.
TEST_F(MsgThreadTest, EveryNodeAndSocketOfAThreadIsFoundAfterOthersCameAndWent) {
  constexpr int N = 6;
  recorder_t seen[N];
  msgnode_t nodes[N];
  for (int i : {3, 0, 5, 1, 4, 2}) attach(nodes[i], seen[i]);
  std::vector<u32> to_socket;
  msgsocket_t sockets[3];
  for (msgsocket_t& s : sockets) {
    msgsocket_init(s);
    ASSERT_TRUE(msgsocket_attach(s, note_socket, &to_socket));
  }
  u32 gone_node = nodes[2].id;
  release(nodes[2]);
  msgsocket_detach(sockets[1]);
  for (int i = 0; i < N; ++i)
    if (i != 2) send_from_another_thread(nodes[i].id, 1);
  std::vector<u32> targets{gone_node};
  for (msgsocket_t& s : sockets) targets.push_back(s.id);
  for (u32 id : targets) {
    msg_t* m = build_msg(w, 1);
    m->msg_type = MSGTYPE_Event;
    EXPECT_EQ(msg_send(id, m), id != gone_node && id != sockets[1].id) << id;
    msgwriter_unlock(w);
  }
  msgchannel_dispatch(0, TIMEUNIT_Zero);
  for (int i = 0; i < N; ++i) EXPECT_EQ(seen[i].got.size(), i == 2 ? 0u : 1u) << i;
  EXPECT_EQ(to_socket, (std::vector<u32>{sockets[0].id, sockets[2].id}));
  for (int i = 0; i < N; ++i)
    if (i != 2) release(nodes[i]);
  msgsocket_detach(sockets[0]);
  msgsocket_detach(sockets[2]);
  for (msgsocket_t& s : sockets) msgsocket_free(s);
}

// Two threads that each send the other more than its channel holds before either
// reads: a writer that finds the other thread itself waiting to write grows the
// ring instead of waiting, so neither blocks for ever.
struct peer_t {
  msgnode_t node;
  thread_t thread;
  recorder_t seen;
  u32 other;
  signal_t* go;
  std::atomic<u32> sent{0};
};

constexpr u32 FLOOD_COUNT = 40;
constexpr u64 FLOOD_PAD = 65536;

void peer_body(void* userctx) {
  peer_t* p = static_cast<peer_t*>(userctx);
  if (!msgnode_attach(p->node, test::record_handler, &p->seen)) return;
  signal_wait(*p->go, 0, TIMEUNIT_Infinite);
  msgwriter_t w;
  msgwriter_init(w);
  for (u32 i = 0; i < FLOOD_COUNT; ++i) {
    msg_t* m = build_msg(w, i, FLOOD_PAD);
    m->msg_type = MSGTYPE_Event;
    if (msg_send(p->other, m)) p->sent++;
    msgwriter_unlock(w);
  }
  msgwriter_free(w);
  while (p->seen.got.size() < FLOOD_COUNT) msgchannel_dispatch(16, TIMEUNIT_Milliseconds);
  msgnode_detach(p->node);
}

TEST(MsgDeadlockTest, TwoThreadsSendingToEachOthersFullChannelsBothGoOn) {
  test::LogCapture log;
  log.install();
  log_set_console(false);
  context_create();
  {
    signal_t go;
    signal_create(go);
    peer_t a{}, b{};
    msgnode_init(a.node);
    msgnode_init(b.node);
    a.other = b.node.id;
    b.other = a.node.id;
    a.go = b.go = &go;
    ASSERT_TRUE(thread_start(a.thread, ZU_STR("zu peer a"), peer_body, &a));
    ASSERT_TRUE(thread_start(b.thread, ZU_STR("zu peer b"), peer_body, &b));
    ASSERT_TRUE(msgnode_wait_attached(a.node, 0, TIMEUNIT_Infinite));
    ASSERT_TRUE(msgnode_wait_attached(b.node, 0, TIMEUNIT_Infinite));
    signal_set(go, true);
    thread_join(a.thread, 0, TIMEUNIT_Infinite);
    thread_join(b.thread, 0, TIMEUNIT_Infinite);
    for (peer_t* p : {&a, &b}) {
      EXPECT_EQ(p->sent.load(), FLOOD_COUNT);
      ASSERT_EQ(p->seen.got.size(), FLOOD_COUNT);
      for (u32 i = 0; i < FLOOD_COUNT; ++i) EXPECT_EQ(p->seen.got[i].value, i);
      msgnode_free(p->node);
    }
    signal_free(go);
  }
  // More than a ring's worth went each way while nobody read.
  EXPECT_TRUE(log.contains("resizing channel"));
  context_destroy();
  log.uninstall();
  log_set_console(true);
  EXPECT_FALSE(log.contains("memory leak"));
  EXPECT_EQ(assert_count(), 0u) << assert_last_text();
}

}  // namespace
}  // namespace zu
