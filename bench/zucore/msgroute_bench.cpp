// Cross-thread messaging: the rate and latency of messages between two threads
// for small (64-byte) and large (64 KiB) payloads, next to a plain lock-free queue
// (moodycamel's ConcurrentQueue) moving the same payloads, and the round trip of a
// request and its reply between nodes on two threads. The rate figures come from
// BM_MsgChannel_RateInTurns, which measures ours and the baseline in alternating
// short rounds; BM_MsgChannel_VsBaseline, run last, sets each figure of ours beside
// the baseline's measured in the same run.
// The sender and the receiver of every pair run on the same two processors (the
// first two this process may use, so `taskset` chooses them): where two threads
// land decides most of what a handover costs, and it must not differ between
// ours and the baseline.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_signal.h"
#include "zu/core/core_thread.h"

namespace zu {
namespace {

constexpr u16 BENCH_MSG = 1;
constexpr u16 BENCH_PAYLOAD = 1;
constexpr s64 SMALL = 64;
constexpr s64 LARGE = 65536;

s64 batch_of(s64 payload) { return payload <= SMALL ? 2000 : 64; }

// The payload starts with the tick count at which it was sent.
u64 stamp_of(const u8* payload) {
  u64 t;
  std::memcpy(&t, payload, sizeof t);
  return t;
}

void stamp(u8* payload) {
  u64 t = clock_ticks();
  std::memcpy(payload, &t, sizeof t);
}

// Pins the calling thread to the `which`-th (0 or 1) processor of the process's
// starting set; `which` < 0 gives it the whole set back.
void pin_to(int which) {
  static cpu_set_t all = [] {
    cpu_set_t s;
    CPU_ZERO(&s);
    sched_getaffinity(0, sizeof s, &s);
    return s;
  }();
  cpu_set_t one = all;
  if (which >= 0 && CPU_COUNT(&all) > 1) {
    CPU_ZERO(&one);
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &all) || seen++ != which) continue;
      CPU_SET(cpu, &one);
      break;
    }
  }
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// Pins the sender for one benchmark and frees it afterwards.
struct sender_pin_t {
  sender_pin_t() { pin_to(0); }
  ~sender_pin_t() { pin_to(-1); }
  sender_pin_t(const sender_pin_t&) = delete;
  sender_pin_t& operator=(const sender_pin_t&) = delete;
};

// The figures of this run, by name ("rate/64 ours", "p50/64 baseline"), for the
// comparison at the end.
std::map<std::string, double> g_figures;

void keep_figure(const char* what, s64 payload, const char* who, double value) {
  g_figures[std::string(what) + "/" + std::to_string(payload) + " " + who] = value;
}

// Latencies (ns) recorded by the consumer, reported as percentiles.
void report_latency(benchmark::State& state, std::vector<u64>& ns, s64 payload, const char* who) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_ns"] = double(ns[ns.size() / 2]);
  state.counters["p99_ns"] = double(ns[ns.size() * 99 / 100]);
  keep_figure("p50", payload, who, double(ns[ns.size() / 2]));
}

// The message system -------------------------------------------------------------

// A message with one raw field of `payload` bytes, kept in the writer; its
// payload is stamped in place before each send.
struct outbox_t {
  msgwriter_t w;
  msg_t* msg;
  u8* payload;
};

void outbox_init(outbox_t& o, s64 payload) {
  msgwriter_init(o.w);
  msgwriter_lock(o.w);
  msgwriter_push(o.w, BENCH_MSG, MSGDATATYPE_Object);
  std::vector<u8> bytes(size_t(payload), 0x5a);
  buffer_t b;
  buffer_init_const(b, bytes.data(), u64(payload));
  msgwriter_add_raw(o.w, BENCH_PAYLOAD, b);
  msgwriter_pop(o.w, &o.msg);
  o.msg->msg_type = MSGTYPE_Event;
  o.payload = const_cast<u8*>(static_cast<const u8*>(msgdata_payload(msgdata_next(msg_data(o.msg), nullptr))));
}

void outbox_free(outbox_t& o) {
  msgwriter_unlock(o.w);
  msgwriter_free(o.w);
}

// A consumer thread with one node: counts what arrives and, when asked, records
// each message's one-way latency. It spins on its queues so that the figures are
// those of the queues, not of the wake-up. The node (whose counters its thread
// moves for every message) and the count the sender waits on have cache lines of
// their own, away from the sender's stack; the sender sends to the node's id
// taken once, as any sender holds an id rather than reading the receiver's node.
struct consumer_t {
  alignas(64) msgnode_t node{};
  thread_t thread{};
  alignas(64) std::atomic<u64> received{0};
  bool record = false;
  std::vector<u64> latency_ns;
  std::atomic<bool> stop{false};
  bool spin = true;
};

void consumer_handler(msgnode_t*, const msg_t* msg, void* userctx) {
  consumer_t* c = static_cast<consumer_t*>(userctx);
  if (c->record) {
    const u8* p = static_cast<const u8*>(msgdata_payload(msgdata_next(msg_data(msg), nullptr)));
    c->latency_ns.push_back(clock_ticks() - stamp_of(p));
  }
  c->received.fetch_add(1, std::memory_order_release);
}

void consumer_body(void* userctx) {
  consumer_t* c = static_cast<consumer_t*>(userctx);
  pin_to(1);
  if (!msgnode_attach(c->node, consumer_handler, c)) return;
  while (!msgchannel_is_eom()) msgchannel_dispatch(c->spin ? 0 : 16, c->spin ? TIMEUNIT_Zero : TIMEUNIT_Milliseconds);
  msgnode_detach(c->node);
}

void consumer_start(consumer_t& c, bool record) {
  c.record = record;
  msgnode_init(c.node);
  thread_start(c.thread, ZU_STR("zu bench"), consumer_body, &c);
  msgnode_wait_attached(c.node, 0, TIMEUNIT_Infinite);
}

void consumer_stop(consumer_t& c) {
  msg_send_eom(c.node.id);
  thread_join(c.thread, 0, TIMEUNIT_Infinite);
  msgnode_free(c.node);
}

void wait_received(const std::atomic<u64>& received, u64 n) {
  while (received.load(std::memory_order_acquire) < n) {
  }
}

// Sends batches, each consumed in full before the next, for `state`'s iterations
// or, without one, until `ns` have passed; messages per second.
template <class Send>
double send_rate(benchmark::State* state, const std::atomic<u64>& received, s64 payload, u64 ns, Send send) {
  const s64 batch = batch_of(payload);
  u64 sent = 0;
  u64 t0 = clock_ticks();
  auto one_batch = [&] {
    for (s64 i = 0; i < batch; ++i) {
      send();
      sent++;
    }
    wait_received(received, sent);
  };
  if (state) {
    for (auto _ : *state) one_batch();
    state->SetItemsProcessed(s64(sent));
    state->SetBytesProcessed(s64(sent) * payload);
  } else {
    do one_batch();
    while (clock_ticks() - t0 < ns);
  }
  u64 took = clock_ticks() - t0;
  return took > 0 ? double(sent) * 1e9 / double(took) : 0;
}

double rate_ours(benchmark::State* state, s64 payload, u64 ns) {
  outbox_t o;
  outbox_init(o, payload);
  consumer_t c;
  consumer_start(c, false);
  bool failed = false;
  const u32 dst = c.node.id;
  double rate = send_rate(state, c.received, payload, ns, [&] { failed |= !msg_send(dst, o.msg); });
  if (failed && state) state->SkipWithError("send failed");
  consumer_stop(c);
  outbox_free(o);
  return rate;
}

// Rate: batches of messages sent and fully consumed per iteration.
void BM_MsgChannel_Rate(benchmark::State& state) {
  sender_pin_t pin;
  rate_ours(&state, state.range(0), 0);
}

// Latency: one message at a time, the next sent once the last was handled.
void BM_MsgChannel_Latency(benchmark::State& state) {
  sender_pin_t pin;
  s64 payload = state.range(0);
  outbox_t o;
  outbox_init(o, payload);
  consumer_t c;
  consumer_start(c, true);
  c.latency_ns.reserve(1 << 20);
  u64 sent = 0;
  const u32 dst = c.node.id;
  for (auto _ : state) {
    stamp(o.payload);
    msg_send(dst, o.msg);
    wait_received(c.received, ++sent);
  }
  consumer_stop(c);
  report_latency(state, c.latency_ns, payload, "ours");
  outbox_free(o);
}

// The baseline queue ----------------------------------------------------------------

// A small payload travels by value; a large one as a heap block, copied in by the
// sender. The blocks come from a pool that the receiver gives them back to, as our
// channel reuses its ring: a block is allocated only while the pool is empty.
struct small_item_t {
  u8 bytes[SMALL];
};
using large_item_t = std::vector<u8>;

moodycamel::ConcurrentQueue<large_item_t>& large_pool() {
  static moodycamel::ConcurrentQueue<large_item_t> pool;
  return pool;
}

void item_release(small_item_t&) {}
void item_release(large_item_t& i) { large_pool().enqueue(std::move(i)); }

// Laid out as consumer_t: the count the sender waits on has a line of its own.
template <class Item>
struct baseline_t {
  moodycamel::ConcurrentQueue<Item> queue;
  alignas(64) std::atomic<u64> received{0};
  std::atomic<bool> stop{false};
  bool record = false;
  std::vector<u64> latency_ns;
  std::thread thread;
};

const u8* item_bytes(const small_item_t& i) { return i.bytes; }
const u8* item_bytes(const large_item_t& i) { return i.data(); }

template <class Item>
void baseline_start(baseline_t<Item>& b, bool record) {
  b.record = record;
  b.thread = std::thread([&b] {
    pin_to(1);
    Item item;
    while (!b.stop.load(std::memory_order_relaxed)) {
      if (!b.queue.try_dequeue(item)) continue;
      if (b.record) b.latency_ns.push_back(clock_ticks() - stamp_of(item_bytes(item)));
      item_release(item);
      b.received.fetch_add(1, std::memory_order_release);
    }
  });
}

template <class Item>
void baseline_stop(baseline_t<Item>& b) {
  b.stop = true;
  b.thread.join();
  large_item_t block;
  while (large_pool().try_dequeue(block)) {
  }
}

small_item_t make_item(const small_item_t& proto) { return proto; }
large_item_t make_item(const large_item_t& proto) {
  large_item_t block;
  if (!large_pool().try_dequeue(block)) block.reserve(proto.size());
  block.assign(proto.begin(), proto.end());
  return block;
}

template <class Item>
Item prototype(s64 payload) {
  if constexpr (std::is_same_v<Item, small_item_t>) {
    small_item_t i;
    std::memset(i.bytes, 0x5a, sizeof i.bytes);
    return i;
  } else {
    return large_item_t(size_t(payload), 0x5a);
  }
}

template <class Item>
u8* item_payload(Item& i) {
  if constexpr (std::is_same_v<Item, small_item_t>)
    return i.bytes;
  else
    return i.data();
}

template <class Item>
double rate_baseline(benchmark::State* state, u64 ns) {
  s64 payload = std::is_same_v<Item, small_item_t> ? SMALL : LARGE;
  Item proto = prototype<Item>(payload);
  baseline_t<Item> b;
  baseline_start(b, false);
  double rate;
  {
    moodycamel::ProducerToken token(b.queue);
    rate = send_rate(state, b.received, payload, ns, [&] { b.queue.enqueue(token, make_item(proto)); });
  }
  baseline_stop(b);
  return rate;
}

template <class Item>
void BM_Baseline_Rate(benchmark::State& state) {
  sender_pin_t pin;
  rate_baseline<Item>(&state, 0);
}

// The two rates measured in turns, a short round of each at a time, so that both
// meet the same conditions (a virtual machine's processors move under it): the
// medians of the rounds are this run's rate figures.
constexpr int RATE_ROUNDS = 15;
constexpr u64 RATE_ROUND_NS = 100000000;

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_MsgChannel_RateInTurns(benchmark::State& state) {
  sender_pin_t pin;
  s64 payload = state.range(0);
  std::vector<double> ours, base, ratio;
  for (auto _ : state) {
    for (int r = 0; r < RATE_ROUNDS; ++r) {
      double a = rate_ours(nullptr, payload, RATE_ROUND_NS);
      double b = payload == SMALL ? rate_baseline<small_item_t>(nullptr, RATE_ROUND_NS)
                                  : rate_baseline<large_item_t>(nullptr, RATE_ROUND_NS);
      ours.push_back(a);
      base.push_back(b);
      ratio.push_back(b > 0 ? a / b : 0);
    }
  }
  state.counters["ours"] = median_of(ours);
  state.counters["baseline"] = median_of(base);
  state.counters["ratio"] = median_of(ratio);
  keep_figure("rate", payload, "ours", median_of(ours));
  keep_figure("rate", payload, "baseline", median_of(base));
}

template <class Item>
void BM_Baseline_Latency(benchmark::State& state) {
  sender_pin_t pin;
  s64 payload = std::is_same_v<Item, small_item_t> ? SMALL : LARGE;
  Item proto = prototype<Item>(payload);
  baseline_t<Item> b;
  b.latency_ns.reserve(1 << 20);
  baseline_start(b, true);
  moodycamel::ProducerToken token(b.queue);
  u64 sent = 0;
  for (auto _ : state) {
    stamp(item_payload(proto));
    b.queue.enqueue(token, make_item(proto));
    wait_received(b.received, ++sent);
  }
  baseline_stop(b);
  report_latency(state, b.latency_ns, payload, "baseline");
}

// The sender's own cost -------------------------------------------------------------

// A batch of 64-byte messages goes into the queue of a reader that is parked
// meanwhile; only the sender's processor time counts, so neither the reader nor
// other processes on a shared machine enter the figure. The reader drains between
// batches, outside the timing.
constexpr s64 SEND_BATCH = 2000;

struct parked_t {
  std::atomic<bool> drain{false};
  std::atomic<bool> quit{false};
  std::atomic<u64> received{0};
};

// Parked until asked to drain; `take` empties the queue once.
template <class Take>
void parked_loop(parked_t& p, Take take) {
  while (!p.quit.load(std::memory_order_acquire)) {
    if (!p.drain.load(std::memory_order_acquire)) {
      std::this_thread::yield();
      continue;
    }
    take();
  }
}

u64 thread_cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return u64(ts.tv_sec) * 1000000000u + u64(ts.tv_nsec);
}

// The timed loop: a batch sent, then drained untimed.
template <class Send>
void send_batches(benchmark::State& state, parked_t& p, const char* who, Send send) {
  u64 sent = 0, cpu_ns = 0;
  for (auto _ : state) {
    u64 t0 = thread_cpu_ns();
    for (s64 i = 0; i < SEND_BATCH; ++i) send();
    cpu_ns += thread_cpu_ns() - t0;
    sent += SEND_BATCH;
    state.PauseTiming();
    p.drain.store(true, std::memory_order_release);
    wait_received(p.received, sent);
    p.drain.store(false, std::memory_order_release);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * SEND_BATCH);
  if (cpu_ns > 0) keep_figure("send", SMALL, who, double(sent) * 1e9 / double(cpu_ns));
}

struct parkednode_t {
  parked_t p;
  msgnode_t node{};
  thread_t thread{};
};

void parked_handler(msgnode_t*, const msg_t*, void* userctx) {
  static_cast<parked_t*>(userctx)->received.fetch_add(1, std::memory_order_release);
}

void parked_body(void* userctx) {
  parkednode_t* r = static_cast<parkednode_t*>(userctx);
  pin_to(1);
  if (!msgnode_attach(r->node, parked_handler, &r->p)) return;
  parked_loop(r->p, [] { msgchannel_dispatch(0, TIMEUNIT_Zero); });
  msgnode_detach(r->node);
}

void BM_MsgChannel_SendCost(benchmark::State& state) {
  sender_pin_t pin;
  outbox_t o;
  outbox_init(o, SMALL);
  parkednode_t r;
  msgnode_init(r.node);
  thread_start(r.thread, ZU_STR("zu bench"), parked_body, &r);
  msgnode_wait_attached(r.node, 0, TIMEUNIT_Infinite);
  send_batches(state, r.p, "ours", [&] {
    if (!msg_send(r.node.id, o.msg)) state.SkipWithError("send failed");
  });
  r.p.quit.store(true, std::memory_order_release);
  thread_join(r.thread, 0, TIMEUNIT_Infinite);
  msgnode_free(r.node);
  outbox_free(o);
}

void BM_Baseline_SendCost(benchmark::State& state) {
  sender_pin_t pin;
  small_item_t proto = prototype<small_item_t>(SMALL);
  moodycamel::ConcurrentQueue<small_item_t> queue;
  parked_t p;
  std::thread reader([&] {
    pin_to(1);
    small_item_t item;
    parked_loop(p, [&] {
      while (queue.try_dequeue(item)) p.received.fetch_add(1, std::memory_order_release);
    });
  });
  moodycamel::ProducerToken token(queue);
  send_batches(state, p, "baseline", [&] { queue.enqueue(token, make_item(proto)); });
  p.quit.store(true, std::memory_order_release);
  reader.join();
}

// Request and reply between nodes on two threads ---------------------------------

struct server_t {
  msgnode_t node{};
  thread_t thread{};
  bool spin;
};

void server_handler(msgnode_t* node, const msg_t* request, void*) { msgnode_send_reply(*node, request, nullptr); }

void server_body(void* userctx) {
  server_t* s = static_cast<server_t*>(userctx);
  pin_to(1);
  if (!msgnode_attach(s->node, server_handler, s)) return;
  while (!msgchannel_is_eom()) msgchannel_dispatch(s->spin ? 0 : 16, s->spin ? TIMEUNIT_Zero : TIMEUNIT_Milliseconds);
  msgnode_detach(s->node);
}

struct client_t {
  u64 replies;
};

void client_handler(msgnode_t*, const msg_t*, void* userctx) { static_cast<client_t*>(userctx)->replies++; }

// range(0): 1 = both threads spin on their queues, 0 = they sleep in the
// dispatch wait as the program's loops do.
void BM_MsgNode_RoundTrip(benchmark::State& state) {
  sender_pin_t pin;
  bool spin = state.range(0) != 0;
  server_t s{};
  s.spin = spin;
  msgnode_init(s.node);
  thread_start(s.thread, ZU_STR("zu server"), server_body, &s);
  msgnode_wait_attached(s.node, 0, TIMEUNIT_Infinite);
  client_t c{};
  msgnode_t node{};
  msgnode_init(node);
  msgnode_attach(node, client_handler, &c);
  msg_t request;
  for (auto _ : state) {
    msg_init_header(&request);
    request.num_bytes = sizeof(msg_t);
    request.msg_id = BENCH_MSG;
    u64 before = c.replies;
    if (!msgnode_send_request(node, s.node.id, 0, &request)) state.SkipWithError("send failed");
    while (c.replies == before) msgchannel_dispatch(spin ? 0 : 16, spin ? TIMEUNIT_Zero : TIMEUNIT_Milliseconds);
  }
  msgnode_detach(node);
  msgnode_free(node);
  msg_send_eom(s.node.id);
  thread_join(s.thread, 0, TIMEUNIT_Infinite);
  msgnode_free(s.node);
}

// Ours beside the baseline, for every figure both measured in this run: rate_64
// is our rate over the queue's (higher is better), p50_64 our median latency over
// the queue's (lower is better), send_64 the messages one sender can send per
// second of its own processor time over the queue's (higher is better).
void BM_MsgChannel_VsBaseline(benchmark::State& state) {
  for (auto _ : state) {
  }
  for (const char* what : {"rate", "p50", "send"}) {
    for (s64 payload : {SMALL, LARGE}) {
      std::string key = std::string(what) + "/" + std::to_string(payload);
      auto ours = g_figures.find(key + " ours"), base = g_figures.find(key + " baseline");
      if (ours == g_figures.end() || base == g_figures.end() || base->second <= 0) continue;
      std::string name = std::string(what) + "_" + std::to_string(payload);
      state.counters[name + "_ours"] = ours->second;
      state.counters[name + "_baseline"] = base->second;
      state.counters[name + "_ratio"] = ours->second / base->second;
    }
  }
}

BENCHMARK(BM_MsgChannel_Rate)->Arg(SMALL)->Arg(LARGE)->UseRealTime();
BENCHMARK(BM_Baseline_Rate<small_item_t>)->Name("BM_Baseline_Rate/64")->UseRealTime();
BENCHMARK(BM_Baseline_Rate<large_item_t>)->Name("BM_Baseline_Rate/65536")->UseRealTime();
BENCHMARK(BM_MsgChannel_Latency)->Arg(SMALL)->Arg(LARGE)->UseRealTime();
BENCHMARK(BM_Baseline_Latency<small_item_t>)->Name("BM_Baseline_Latency/64")->UseRealTime();
BENCHMARK(BM_Baseline_Latency<large_item_t>)->Name("BM_Baseline_Latency/65536")->UseRealTime();
BENCHMARK(BM_MsgChannel_RateInTurns)->Arg(SMALL)->Arg(LARGE)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MsgNode_RoundTrip)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_MsgChannel_SendCost);
BENCHMARK(BM_Baseline_SendCost);
BENCHMARK(BM_MsgChannel_VsBaseline)->Iterations(1);

}  // namespace
}  // namespace zu
