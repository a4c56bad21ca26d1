// The channel ring. Writers reserve, fill and commit records under the state mutex;
// the reader takes and releases records without it. Only a writer that replaces the
// ring must keep the reader out for that moment: it raises `resizing` and waits for
// the reader to leave the short section it may be in, and a reader that finds
// `resizing` raised takes the state mutex instead (see reader_section_t).
//
// A thread that has written many records in a row with no other writer around holds
// the channel's bias and writes without the state mutex (see write_lock_biased):
// with one busy sender, no locked instruction waits for its records to reach the
// reader's cache. Any other writer takes the bias away under the mutex first.
//
// Each of these handshakes (reader against resize, reader against a sleeping
// writer, bias holder against the one taking it away, sleeping reader against the
// bias holder) has a side that runs for every record and a side that runs seldom;
// the seldom side pays for the fence of both (heavy_fence).
//
// The ring is a mapping whose pages take memory only once records reach them. A
// reader that has found nothing for CHANNEL_IDLE_MS gives the pages back (they read
// as zero again, as a fresh ring does) and runs the channel's idle hook, so that a
// thread parked after a burst keeps none of it.
#include "zu/core/core_channel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "core_threadslot.h"

namespace zu {

// Grouped by who writes what how often, one cache line per group, so that the
// reader's and the writers' steady stores do not slow each other's loads.
struct channelimpl_t {
  // Written by the reader for every record (and by a resize that kept it out).
  alignas(64) std::atomic<u64> get;
  u64 put_seen;  // the last `put` the reader loaded: records before it are visible
  u64 red;
  u8* retired;   // the replaced ring that holds the record the reader still uses
  std::atomic<u32> reader_busy;
  u64 used;        // bytes the reader moved past since the pages were last given back
  u64 idle_since;  // clock ticks when the reader first found nothing after a record
  bool idle;       // the reader has found nothing since its last record
  bool idle_done;  // this idle spell's pages are given back and the hook has run

  // Written by the writers for every record, under the state mutex.
  alignas(64) std::atomic<u64> put;
  u64 get_seen;  // the last `get` a writer loaded: room before it is free for sure
  bool write_locked;  // the holder of the state mutex holds write_mutex too
  bool bypass;        // ... or holds the state mutex alone (the reader, or a fast write)
  bool bias_writing;  // ... or holds neither: the bias holder's write
  u32 bias_last;      // the slot token of the last writer under the mutex
  u32 bias_streak;    // its records in a row

  // Read for every record, written seldom.
  alignas(64) u8* data;
  u64 num_bytes;
  std::atomic<u32> resizing;
  std::atomic<u32> writers_sleeping;
  std::atomic<u32> room_waiters;  // writers inside wait_for_room (changed under the state mutex)
  std::atomic<bool> is_attached;
  std::atomic<bool> eom;  // an end-of-messages record was committed: no more writes
  std::atomic<u32> attachment_id;
  std::atomic<u32> bias_owner;  // slot token of the thread holding the bias; 0: none
  u64 eom_pos;  // where that record lies; positions stay put after it
  u32 number;
  tls_t* reader;  // the reader's thread context, to see whether it waits as a writer
  u64 limit;      // largest ring allowed; 0 = no limit
  std::atomic<bool> reader_sleeping;  // set and cleared under the state mutex
  int wake_fd;  // an eventfd also signalled for a sleeping reader; -1: none (see channel_wake_fd)
  channel_idle_fn idle_hook;
  void* idle_ctx;

  alignas(64) std::mutex state_mutex;
  alignas(64) std::mutex write_mutex;
  std::condition_variable cond;  // the reader sleeps here for records
  std::condition_variable room;  // writers sleep here for room
};

namespace {

constexpr u64 MARKER = sizeof(channelmarker_t);
constexpr u64 MIB = 1048576;
constexpr s64 WAIT_WARNING_NS = 5000000000;
// A waiter spins this long before it sleeps: a peer that is about to commit or
// release spares it the sleep and the wake-up.
constexpr auto SPIN_TIME = std::chrono::microseconds(20);
// A writer waiting for room looks again this often, to see whether its reader now
// waits to write itself (then it grows the ring) and to warn of a long wait.
constexpr auto ROOM_SLICE = std::chrono::milliseconds(1);
// Records in a row, with no other writer between them, that earn a thread the bias.
constexpr u32 BIAS_STREAK = 64;
// How far ahead of a record the reader asks for the committed records' cache lines.
constexpr u64 READ_AHEAD_FROM = 192;
constexpr u64 READ_AHEAD_LINES = 6;
// How many lines after the next marker's a writer claims for the next record.
constexpr u64 WRITE_AHEAD_LINES = 3;

u32 mem_flags(const channel_t& h) { return h.flags & (MEMORYFLAG_DoNotTrack | MEMORYFLAG_ZeroClear); }
bool logging(const channel_t& h) { return (h.flags & CHANNELFLAG_DisableLogging) == 0; }

channelmarker_t* marker_at(channelimpl_t* c, u64 pos) { return reinterpret_cast<channelmarker_t*>(c->data + pos); }

// Asks for a cache line to write: its owner (the reader's cache, after it read the
// record that lay there) gives it up while this thread is still busy elsewhere.
void prefetch_for_write(const u8* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw (%0)" : : "r"(p));
#else
  __builtin_prefetch(p, 1);
#endif
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins for at most SPIN_TIME until `done()`; its last answer.
template <class Pred>
bool spin_until(Pred done) {
  auto until = std::chrono::steady_clock::now() + SPIN_TIME;
  for (u32 i = 1;; ++i) {
    if (done()) return true;
    cpu_relax();
    if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) return done();
  }
}

// Zeroed by the system, page by page as the records reach it.
u8* ring_alloc(const channel_t& h, u64 n) {
  return static_cast<u8*>(memory_alloc(n, 16, tag_make("chn"), mem_flags(h) | MEMORYFLAG_Pages));
}

bool is_reader_thread(channelimpl_t* c) {
  if (!c->is_attached.load()) return false;
  tls_t* t = get_tls();
  return t && c->attachment_id.load(std::memory_order_relaxed) == t->id;
}

// The reader is itself waiting for room in some channel: waiting on it could close
// a cycle of threads each waiting for the other to read.
bool reader_is_waiting(channelimpl_t* c) {
  return c->reader && std::atomic_ref<u32>(c->reader->waiting_writes).load() > 0;
}

bool check_reader(channelimpl_t* c) {
  if (!zu_ASSERT_TEXT(c->is_attached.load(), "impl.is_attached")) return false;
  tls_t* t = get_tls();
  return zu_ASSERT_TEXT(t && c->attachment_id.load(std::memory_order_relaxed) == t->id,
                        "impl.attachment_id == get_tls().id");
}

// One read or release by the reader. Its store and the writer's store to
// `resizing` come before each one's load of the other's flag, so either the resize
// waits for the section or the section waits, on the state mutex, for the resize.
struct reader_section_t {
  channelimpl_t* c;
  bool locked = false;
  explicit reader_section_t(channelimpl_t* impl) : c(impl) {
    c->reader_busy.store(1, std::memory_order_relaxed);
    light_fence();
    if (c->resizing.load(std::memory_order_acquire)) {
      c->reader_busy.store(0);
      c->state_mutex.lock();
      locked = true;
    }
  }
  ~reader_section_t() {
    if (locked)
      c->state_mutex.unlock();
    else
      c->reader_busy.store(0, std::memory_order_release);
  }
  reader_section_t(const reader_section_t&) = delete;
  reader_section_t& operator=(const reader_section_t&) = delete;
};

// Keeps the reader out of its sections while the ring is replaced. State mutex held.
void exclude_reader(channelimpl_t* c) {
  c->resizing.store(1);
  heavy_fence();
  // The reader may have been preempted inside a section: after a while, let it run.
  for (u32 i = 1; c->reader_busy.load(); ++i) {
    if (i % 4096 == 0)
      std::this_thread::yield();
    else
      cpu_relax();
  }
}

void admit_reader(channelimpl_t* c) { c->resizing.store(0, std::memory_order_release); }

// The reader moved `get`: a writer that went to sleep for room looks again. The
// writer counts itself as sleeping before it last looks at `get`, and the reader
// stored `get` before it looks at the count, so one of them sees the other; the
// state mutex is held by a writer from that look until it sleeps.
void wake_writers(channelimpl_t* c) {
  light_fence();
  if (c->writers_sleeping.load(std::memory_order_relaxed) == 0) return;
  { std::lock_guard<std::mutex> lock(c->state_mutex); }
  c->room.notify_all();
}

// Room for one record of n bytes at `put` when the reader is at `get`; the payload
// address or null. State mutex held.
u8* reserve_before(channelimpl_t* c, u64 n, u64 get) {
  u64 b = zu_ROUND_UP(n, 8);
  u64 put = c->put.load(std::memory_order_relaxed);
  u64 size = c->num_bytes;
  u64 payload;
  // Each case leaves room for the marker after the record, which is cleared below:
  // without it, that marker could be the unread one at `get`.
  if (put >= get) {
    if (put + MARKER + b + MARKER <= size) {
      payload = put + MARKER;
    } else if (b + MARKER <= get) {
      payload = 0;
    } else {
      return nullptr;
    }
  } else {
    if (get - put < MARKER + b + MARKER) return nullptr;
    payload = put + MARKER;
  }
  zu_ASSERT_TEXT(put != payload, "putlo != offset");
  zu_ASSERT_TEXT(put < payload || payload == 0, "putlo < offset || offset == 0");
  channelmarker_t* m = marker_at(c, put);
  zu_ASSERT_TEXT(m->state == CHANNELSTATE_Empty, "write.state == CHANNELSTATE_Empty");
  m->num_bytes = n;
  m->state = CHANNELSTATE_Pending;
  m->offset = payload == 0 ? size - put : payload - put;
  m->next = m->offset + b;
  u64 following = (put + m->next) % size;
  if (!zu_ASSERT_TEXT(following + MARKER <= size,
                      "((putlo + write.next) % impl.num_bytes) + sizeof(channelmarker_t) <= impl.num_bytes")) {
    m->state = CHANNELSTATE_Empty;
    return nullptr;
  }
  std::memset(c->data + following, 0, 28);
  // The next record goes behind that marker: claim its first lines now, where they
  // are free, so that its stores do not wait for them one by one.
  u64 free_after = (get + size - following) % size;
  for (u64 d = 64; d <= 64 * WRITE_AHEAD_LINES && d + 64 < free_after; d += 64)
    prefetch_for_write(c->data + (following + d) % size);
  return c->data + payload;
}

// A `get` seen earlier only understates the room, so it is loaded again (a cache
// line the reader keeps writing) only when it leaves too little.
u8* reserve(channelimpl_t* c, u64 n) {
  if (u8* p = reserve_before(c, n, c->get_seen)) return p;
  u64 get = c->get.load();
  if (get == c->get_seen) return nullptr;
  c->get_seen = get;
  return reserve_before(c, n, get);
}

void unlock_both(channelimpl_t* c) {
  // The reader's write leaves the write mutex (and its flag) to the writer that
  // holds it and waits for room.
  bool w = !c->bypass && c->write_locked;
  if (w) c->write_locked = false;
  c->bypass = false;
  c->state_mutex.unlock();
  if (w) c->write_mutex.unlock();
}

// Moves the unread records into a larger ring. The old ring is released now, or
// kept until the reader releases the record it holds in it. State mutex held.
bool resize_locked(channel_t& h, u64 n) {
  channelimpl_t* c = h.impl;
  zu_ASSERT_TEXT(c->num_bytes < n, "impl.num_bytes < num_bytes");
  u64 old_size = c->num_bytes;
  u64 size = zu_ROUND_UP(n, MIB);
  if (size <= old_size) return true;
  if (c->limit && size > c->limit) return false;
  if (logging(h))
    log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "resizing channel[%u] (%zu to %zu)", c->number, size_t(old_size),
               size_t(size));
  u8* ring = ring_alloc(h, size);
  if (!ring) {
    if (logging(h))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to resize channel[%u] (%zu to %zu)", c->number,
                 size_t(old_size), size_t(size));
    return false;
  }
  exclude_reader(c);
  u64 get = c->get.load();
  u64 put = c->put.load();
  u8* old = c->data;
  if (get == put) {
    get = put = 0;
  } else if (get < put) {
    std::memcpy(ring, old + get, put - get);
    put -= get;
    get = 0;
  } else {
    std::memcpy(ring, old, put);
    std::memcpy(ring + size - (old_size - get), old + get, old_size - get);
    get = size - (old_size - get);
  }
  u8* drop = old;
  if (c->red != 0 && !c->retired) {
    // The reader still uses a record in the old ring. After a second growth it
    // still uses that first ring, and the one in between holds nothing of it.
    c->retired = old;
    drop = nullptr;
  }
  c->data = ring;
  c->num_bytes = size;
  c->get.store(get);
  c->put.store(put);
  c->get_seen = get;
  c->put_seen = put;
  admit_reader(c);
  if (drop) memory_free(drop);
  return true;
}

// No room for the record of another thread: wait until the reader makes some,
// spinning briefly, then sleeping until a release wakes us or a slice passes. The
// ring grows instead when the record could never fit, or when the reader is itself
// waiting to write (two threads waiting on each other would never wake). The state
// mutex is held on entry and on return; the payload address or null.
u8* wait_for_room(channel_t& h, u64 n) {
  channelimpl_t* c = h.impl;
  std::unique_lock<std::mutex> lock(c->state_mutex, std::adopt_lock);
  c->room_waiters.fetch_add(1, std::memory_order_relaxed);
  tls_t* self = get_tls();
  if (self) std::atomic_ref<u32>(self->waiting_writes).fetch_add(1);
  s64 started = s64(clock_ticks());
  bool warned = false;
  u8* p = nullptr;
  for (;;) {
    bool never_fits = n > c->num_bytes / 4;
    if (never_fits || reader_is_waiting(c)) {
      if (!resize_locked(h, never_fits ? 4 * n : c->num_bytes + 2 * n + 2 * MARKER)) break;
      if ((p = reserve(c, n))) break;
      if (logging(h))
        log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to lock channel[%u] after async resize (to %zu)",
                   c->number, size_t(c->num_bytes));
    }
    u64 get = c->get.load();
    lock.unlock();
    bool moved = spin_until([c, get] { return c->get.load(std::memory_order_relaxed) != get || !c->is_attached.load(); });
    lock.lock();
    if (!moved) {
      c->writers_sleeping.fetch_add(1);
      heavy_fence();
      if (c->is_attached.load() && !c->eom.load() && !(p = reserve(c, n))) c->room.wait_for(lock, ROOM_SLICE);
      c->writers_sleeping.fetch_sub(1);
      if (p) break;
    }
    if (!c->is_attached.load() || c->eom.load()) break;
    if ((p = reserve(c, n))) break;
    if (!warned && s64(clock_ticks()) - started > WAIT_WARNING_NS) {
      warned = true;
      if (logging(h))
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "possible deadlock during channel[%u] write", c->number);
    }
  }
  if (self) std::atomic_ref<u32>(self->waiting_writes).fetch_sub(1);
  c->room_waiters.fetch_sub(1, std::memory_order_relaxed);
  lock.release();
  return p;
}

// Takes the bias from the thread holding it and waits until that thread's write in
// progress, if any, is committed. The holder marks its write in its slot before it
// looks at the bias again, and this stores the bias before it looks at the slot, so
// one of them sees the other. State mutex held.
void revoke_bias(channelimpl_t* c) {
  u32 owner = c->bias_owner.load(std::memory_order_relaxed);
  if (owner == 0) return;
  c->bias_owner.store(0, std::memory_order_relaxed);
  c->bias_streak = 0;
  threadslot_t* self = threadslot_self();
  if (self && self->token == owner) return;  // our own: no write of ours is open
  heavy_fence();
  threadslot_t* s = threadslot_at(owner);
  // The holder may have been preempted inside its write: after a while, let it run.
  for (u32 i = 1; s && s->writing.load(std::memory_order_acquire) == c; ++i) {
    if (i % 4096 == 0)
      std::this_thread::yield();
    else
      cpu_relax();
  }
}

// A write under the mutex by `s`: the bias goes to a thread whose records come one
// after another with nobody else writing or waiting. State mutex held.
void count_towards_bias(channel_t& h, threadslot_t* s) {
  channelimpl_t* c = h.impl;
  if (!s || (h.flags & CHANNELFLAG_DisableWriteLock) || is_reader_thread(c)) return;
  if (c->bias_last != s->token) {
    c->bias_last = s->token;
    c->bias_streak = 0;
  }
  if (++c->bias_streak < BIAS_STREAK || c->bias_owner.load(std::memory_order_relaxed) != 0) return;
  if (c->room_waiters.load(std::memory_order_relaxed) || c->writers_sleeping.load(std::memory_order_relaxed)) return;
  c->bias_owner.store(s->token, std::memory_order_relaxed);
}

// The bias holder's write: no lock, no locked instruction. False, with nothing
// marked, when this thread does not hold the bias or the record does not fit.
bool write_lock_biased(channelimpl_t* c, u64 n, void*& data) {
  u32 owner = c->bias_owner.load(std::memory_order_relaxed);
  if (owner == 0) return false;
  threadslot_t* s = threadslot_self();
  // A write nested in another of this thread's (a log line from inside one) takes the
  // mutex: the slot marks one write at a time.
  if (!s || s->token != owner || s->writing.load(std::memory_order_relaxed) != nullptr) return false;
  s->writing.store(c, std::memory_order_relaxed);
  light_fence();
  u8* p = nullptr;
  if (c->bias_owner.load(std::memory_order_relaxed) == s->token && c->is_attached.load(std::memory_order_relaxed) &&
      !c->eom.load(std::memory_order_relaxed))
    p = reserve(c, n);
  if (!p) {
    s->writing.store(nullptr, std::memory_order_release);
    return false;
  }
  c->bias_writing = true;
  data = p;
  return true;
}

// The usual write: no writer waits for room and the record fits, so the state
// mutex alone orders it among the writers (the write mutex only queues writers
// behind one that waits for room). False, with nothing held, when that is not so.
bool write_lock_fast(channel_t& h, u64 n, void*& data) {
  channelimpl_t* c = h.impl;
  if (c->room_waiters.load(std::memory_order_relaxed) != 0) return false;
  c->state_mutex.lock();
  revoke_bias(c);
  u8* p = nullptr;
  if (c->room_waiters.load(std::memory_order_relaxed) == 0 && c->is_attached.load() && !c->eom.load())
    p = reserve(c, n);
  if (!p) {
    c->state_mutex.unlock();
    return false;
  }
  // Another writer may hold the write mutex meanwhile (waiting for this state
  // mutex): the commit must leave it to that writer.
  c->bypass = true;
  data = p;
  return true;
}

// The next readable record, stepping over empty ones; null at an end-of-messages
// record or when none is there. Inside a reader section, which must not report
// (the report is logged, and the log may write into this very channel): `bad` says
// the marker at `get` is in no readable state.
channelmarker_t* next_record(channelimpl_t* c, bool& moved, bool& bad) {
  u64 get = c->get.load(std::memory_order_relaxed);
  for (;;) {
    if (get == c->put_seen) {
      c->put_seen = c->put.load(std::memory_order_acquire);
      if (get == c->put_seen) return nullptr;
    }
    channelmarker_t* m = marker_at(c, get);
    if (m->state == CHANNELSTATE_EOM) return nullptr;
    if (m->state != CHANNELSTATE_Ready) {
      bad = true;
      return nullptr;
    }
    if (m->num_bytes != 0) return m;
    // An empty record carries nothing: consume it and look at the next one.
    c->used += m->next;
    get = (get + m->next) % c->num_bytes;
    c->get.store(get, std::memory_order_release);
    moved = true;
  }
}

// Wakes the sleeping reader, in its condition variable or in its own poll; the
// state mutex is held.
void wake_reader(channelimpl_t* c) {
  c->cond.notify_one();
  if (c->wake_fd >= 0) eventfd_write(c->wake_fd, 1);
}

// Gives the pages of an empty ring back. With the state mutex held and the bias
// taken away no writer is inside a record, and an empty ring may read as zero
// throughout (the marker at `put` must read as empty). State mutex held.
void release_pages_locked(channelimpl_t* c) {
  if (c->used == 0 || c->red != 0) return;
  revoke_bias(c);
  if (c->get.load() != c->put.load()) return;
  memory_release_pages(c->data, 0, c->num_bytes);
  c->used = 0;
}

// The reader found nothing and is about to sleep. The first time starts an idle
// spell; once it has lasted CHANNEL_IDLE_MS the pages go back and the hook runs.
// The ticks left until then; 0 when this spell has nothing left to do.
u64 idle_step(channelimpl_t* c) {
  u64 now = clock_ticks();
  if (!c->idle) {
    c->idle = true;
    c->idle_done = false;
    c->idle_since = now;
  }
  if (c->idle_done) return 0;
  u64 due = c->idle_since + u64(CHANNEL_IDLE_MS) * 1000000;
  if (now < due) return due - now;
  c->idle_done = true;
  {
    std::lock_guard<std::mutex> lock(c->state_mutex);
    release_pages_locked(c);
  }
  if (c->idle_hook) c->idle_hook(c->idle_ctx, c->idle_since);
  return 0;
}

}  // namespace

bool channel_open(channel_t& h) {
  if (h.impl) return true;
  void* mem = memory_alloc(sizeof(channelimpl_t), alignof(channelimpl_t), tag_make("chn"), mem_flags(h));
  if (!mem) return false;
  u8* ring = ring_alloc(h, CHANNEL_INITIAL_BYTES);
  if (!ring) {
    memory_free(mem);
    return false;
  }
  channelimpl_t* c = new (mem) channelimpl_t();
  c->number = get_context().channel_counter.fetch_add(1);
  c->data = ring;
  c->num_bytes = CHANNEL_INITIAL_BYTES;
  c->wake_fd = -1;
  h.impl = c;
  return true;
}

void channel_close(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->state_mutex);
    // Freeing the ring under an attached reader would leave it reading freed memory.
    if (!zu_ASSERT_TEXT(c->is_attached.load() == false, "impl->is_attached == false")) return;
  }
  memory_free(c->data);
  if (c->retired) memory_free(c->retired);
  if (c->wake_fd >= 0) close(c->wake_fd);
  c->~channelimpl_t();
  memory_free(c);
  h.impl = nullptr;
}

void channel_free(channel_t& h) { zu_ASSERT_TEXT(h.impl == nullptr, "obj.impl == nullptr"); }

void channel_set_flags(channel_t& h, u32 flags) { h.flags = flags; }

void channel_set_idle_hook(channel_t& h, channel_idle_fn fn, void* userctx) {
  if (!h.impl) return;
  h.impl->idle_hook = fn;
  h.impl->idle_ctx = userctx;
}

void channel_release_pages(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c || !is_reader_thread(c)) return;
  std::lock_guard<std::mutex> lock(c->state_mutex);
  release_pages_locked(c);
}

void channel_set_limit(channel_t& h, u64 max_bytes) {
  if (!h.impl) return;
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  h.impl->limit = max_bytes;
}

void channel_attach(channel_t& h) {
  if (!zu_ASSERT_TEXT(h.impl != nullptr, "obj.impl != nullptr")) return;
  tls_t* t = get_tls();
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  h.impl->attachment_id.store(t ? t->id : 0, std::memory_order_relaxed);
  h.impl->reader = t;
  h.impl->is_attached.store(true);
}

void channel_detach(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->state_mutex);
    revoke_bias(c);
    c->is_attached.store(false);
    c->reader = nullptr;
  }
  // A writer waiting for room now fails.
  c->room.notify_all();
}

bool channel_is_attached(const channel_t& h) { return h.impl && h.impl->is_attached.load(); }

bool channel_is_empty(const channel_t& h) { return !h.impl || h.impl->get.load() == h.impl->put.load(); }
bool channel_not_empty(const channel_t& h) { return h.impl && h.impl->get.load() != h.impl->put.load(); }

// Nothing moves once the end-of-messages record is in: the reader is at it when
// `get` is its position.
bool channel_is_eom(const channel_t& h) {
  channelimpl_t* c = h.impl;
  return c && c->eom.load(std::memory_order_acquire) && c->get.load() == c->eom_pos;
}

bool channel_read(channel_t& h, const void*& data, u64& num_bytes) {
  data = nullptr;
  num_bytes = 0;
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return false;
  if (!check_reader(c)) return false;
  if (!zu_ASSERT_TEXT(c->red == 0, "impl.red == 0")) return false;
  bool moved = false, bad = false;
  {
    reader_section_t section(c);
    if (channelmarker_t* m = next_record(c, moved, bad)) {
      u64 get = c->get.load(std::memory_order_relaxed);
      data = c->data + (get + m->offset) % c->num_bytes;
      num_bytes = m->num_bytes;
      // The records behind this one are committed and on their way from the
      // writer's cache: asking for their lines now overlaps those transfers.
      u64 committed = (c->put_seen + c->num_bytes - get) % c->num_bytes;
      for (u64 d = READ_AHEAD_FROM; d < READ_AHEAD_FROM + 64 * READ_AHEAD_LINES && d < committed; d += 64)
        __builtin_prefetch(c->data + (get + d) % c->num_bytes);
      c->red = m->num_bytes;
      if (c->idle) c->idle = false;
    }
  }
  zu_ASSERT_TEXT(!bad, "state == CHANNELSTATE_Ready || state == CHANNELSTATE_EOM");
  if (moved) wake_writers(c);
  return data != nullptr;
}

bool channel_read_wait(channel_t& h, const void*& data, u64& num_bytes, s64 timeout, timeunit_t unit) {
  if (channel_read(h, data, num_bytes)) return true;
  channelimpl_t* c = h.impl;
  if (!c) return false;
  s64 us = timeunit_convert(timeout, unit, TIMEUNIT_Microseconds);
  if (unit != TIMEUNIT_Infinite && us <= 0) return false;
  // Beyond a century the wait has no limit (and the deadline cannot overflow).
  constexpr s64 NO_LIMIT_US = s64(100) * 366 * 24 * 3600 * 1000000;
  bool limited = unit != TIMEUNIT_Infinite && us < NO_LIMIT_US;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(limited ? us : 0);
  auto ready = [c] { return c->get.load(std::memory_order_relaxed) != c->put.load(std::memory_order_relaxed); };
  while (!channel_is_eom(h)) {
    if (!spin_until(ready)) {
      // An idle spell still to end wakes the reader when it does.
      u64 idle_left = idle_step(c);
      bool capped = limited;
      auto until = deadline;
      if (idle_left > 0) {
        auto idle_end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(idle_left);
        if (!limited || idle_end < deadline) until = idle_end;
        capped = true;
      }
      std::unique_lock<std::mutex> lock(c->state_mutex);
      if (!zu_ASSERT_TEXT(c->is_attached.load(), "impl.is_attached")) return false;
      c->reader_sleeping.store(true, std::memory_order_relaxed);
      // A bias holder commits without the mutex: it stores `put`, then looks at
      // `reader_sleeping` (see channel_commit).
      if (c->bias_owner.load(std::memory_order_relaxed) != 0) heavy_fence();
      if (capped)
        c->cond.wait_until(lock, until, ready);
      else
        c->cond.wait(lock, ready);
      c->reader_sleeping.store(false, std::memory_order_relaxed);
    }
    if (channel_read(h, data, num_bytes)) return true;
    // A record is there that gives nothing (end of messages, or a broken one).
    if (ready()) break;
    if (limited && std::chrono::steady_clock::now() >= deadline) break;
  }
  return false;
}

int channel_wake_fd(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c || !check_reader(c)) return -1;
  std::lock_guard<std::mutex> lock(c->state_mutex);
  if (c->wake_fd < 0) c->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return c->wake_fd;
}

bool channel_wait_begin(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c || c->wake_fd < 0 || !check_reader(c)) return false;
  if (c->get.load(std::memory_order_relaxed) == c->put.load(std::memory_order_relaxed)) idle_step(c);
  eventfd_t stale = 0;
  eventfd_read(c->wake_fd, &stale);  // a wake-up meant for an earlier wait
  std::lock_guard<std::mutex> lock(c->state_mutex);
  c->reader_sleeping.store(true, std::memory_order_relaxed);
  // As in channel_read_wait: a bias holder stores `put`, then looks at `reader_sleeping`.
  if (c->bias_owner.load(std::memory_order_relaxed) != 0) heavy_fence();
  if (c->get.load(std::memory_order_relaxed) != c->put.load(std::memory_order_relaxed) || c->eom.load()) {
    c->reader_sleeping.store(false, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void channel_wait_end(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c) return;
  std::lock_guard<std::mutex> lock(c->state_mutex);
  c->reader_sleeping.store(false, std::memory_order_relaxed);
}

void channel_read_release(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return;
  if (!check_reader(c)) return;
  if (!zu_ASSERT_TEXT(c->red != 0, "impl.red != 0")) return;
  // Looked at inside the section, reported after it (see next_record).
  bool empty = false, ready = false, fits = false;
  u8* retired = nullptr;
  {
    reader_section_t section(c);
    u64 get = c->get.load(std::memory_order_relaxed);
    empty = get == c->put_seen;  // the held record lies before it
    channelmarker_t* m = marker_at(c, get);
    ready = !empty && m->state == CHANNELSTATE_Ready;
    if (ready) {
      u64 next = (get + m->next) % c->num_bytes;
      fits = next + MARKER <= c->num_bytes;
      c->used += m->next;
      c->red = 0;
      retired = c->retired;
      c->retired = nullptr;
      c->get.store(next, std::memory_order_release);
    }
  }
  if (!zu_ASSERT_TEXT(!empty, "get != put")) return;
  if (!zu_ASSERT_TEXT(ready, "read.state == CHANNELSTATE_Ready")) return;
  zu_ASSERT_TEXT(fits, "((get + read.next) % impl.num_bytes) + sizeof(channelmarker_t) <= impl.num_bytes");
  if (retired) memory_free(retired);
  wake_writers(c);
}

bool channel_write_lock(channel_t& h, u32 flags, void*& data, u64 n) {
  data = nullptr;
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return false;
  zu_ASSERT_TEXT((flags & CHANNELFLAG_DisableWriteLock) == 0, "(flags & CHANNELFLAG_DisableWriteLock) == 0");
  u32 all = h.flags | flags;
  if ((h.flags & CHANNELFLAG_DisableWriteLock) == 0 && (write_lock_biased(c, n, data) || write_lock_fast(h, n, data)))
    return true;
  // A writer waiting for room holds the write mutex until the reader reads, so the
  // reader never queues behind it: when the mutex is taken, the reader goes on with
  // the state mutex alone (which serialises reservations all the same).
  bool write_locked = false;
  if ((h.flags & CHANNELFLAG_DisableWriteLock) == 0) {
    write_locked = c->write_mutex.try_lock();
    if (!write_locked && !is_reader_thread(c)) {
      if (all & CHANNELFLAG_DoNotCompete) return false;
      c->write_mutex.lock();
      write_locked = true;
    }
  }
  c->state_mutex.lock();
  revoke_bias(c);
  if (write_locked)
    c->write_locked = true;
  else
    c->bypass = (h.flags & CHANNELFLAG_DisableWriteLock) == 0;
  auto fail = [&] {
    unlock_both(c);
    return false;
  };
  if (!c->is_attached.load() || c->eom.load()) return fail();
  u8* p = reserve(c, n);
  if (!p && is_reader_thread(c)) {
    // The reader grows its own ring at once: it cannot wait for itself.
    // (two markers more, so that even an empty record makes the ring grow)
    if (!resize_locked(h, std::max(c->num_bytes + 2 * n + 2 * MARKER, 4 * n))) return fail();
    p = reserve(c, n);
    if (!p) {
      if (logging(h))
        log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to lock channel[%u] after resize (to %zu)", c->number,
                   size_t(c->num_bytes));
      zu_ASSERT_TEXT(false, "ok");
    }
  } else if (!p && (all & CHANNELFLAG_DoNotWait) == 0) {
    p = wait_for_room(h, n);
  }
  if (!p) return fail();
  data = p;
  return true;
}

void channel_write_unlock(channel_t& h) { channel_commit(h, false); }

void channel_commit(channel_t& h, bool eom) {
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return;
  zu_ASSERT_TEXT(c->is_attached.load(), "impl.is_attached");
  u64 put = c->put.load(std::memory_order_relaxed);
  channelmarker_t* m = marker_at(c, put);
  zu_ASSERT_TEXT(m->state == CHANNELSTATE_Pending, "write.state == CHANNELSTATE_Pending");
  zu_ASSERT_TEXT(((put + m->next) % c->num_bytes) + MARKER <= c->num_bytes,
                 "((put + write.next) % impl.num_bytes) + sizeof(channelmarker_t) <= impl.num_bytes");
  m->state = eom ? CHANNELSTATE_EOM : CHANNELSTATE_Ready;
  if (eom) c->eom_pos = put;
  c->put.store((put + m->next) % c->num_bytes, std::memory_order_release);
  if (eom) c->eom.store(true, std::memory_order_release);
  if (c->bias_writing) {
    c->bias_writing = false;
    threadslot_self()->writing.store(nullptr, std::memory_order_release);
    light_fence();
    // Under the mutex, so that the reader is either still awake or already waiting.
    if (c->reader_sleeping.load(std::memory_order_relaxed) ||
        (eom && c->writers_sleeping.load(std::memory_order_relaxed))) {
      std::lock_guard<std::mutex> lock(c->state_mutex);
      wake_reader(c);
      if (eom) c->room.notify_all();
    }
    return;
  }
  if (c->reader_sleeping.load(std::memory_order_relaxed)) wake_reader(c);
  // The reader's own writes grow the ring, and the end of messages ends every wait.
  if (c->writers_sleeping.load(std::memory_order_relaxed)) c->room.notify_all();
  if (!eom) count_towards_bias(h, threadslot_self());
  unlock_both(c);
}

bool channel_write(channel_t& h, u32 flags, const void* src, u64 num_bytes) {
  void* data = nullptr;
  if (!channel_write_lock(h, flags, data, num_bytes)) return false;
  if (num_bytes) std::memcpy(data, src, num_bytes);
  channel_write_unlock(h);
  return true;
}

bool channel_write_eom(channel_t& h) {
  void* data = nullptr;
  if (!channel_write_lock(h, 0, data, 0)) return false;
  channel_commit(h, true);
  return true;
}

bool channel_resize(channel_t& h, u64 num_bytes) {
  if (!h.impl) return false;
  return resize_locked(h, num_bytes);
}

u32 channel_number(const channel_t& h) { return h.impl ? h.impl->number : 0; }
u64 channel_ring_bytes(const channel_t& h) { return h.impl ? h.impl->num_bytes : 0; }
u64 channel_get_pos(const channel_t& h) { return h.impl ? h.impl->get.load() : 0; }
u64 channel_put_pos(const channel_t& h) { return h.impl ? h.impl->put.load() : 0; }
bool channel_is_biased(const channel_t& h) { return h.impl && h.impl->bias_owner.load() != 0; }

}  // namespace zu
