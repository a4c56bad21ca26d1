#include "zu/core/core_channel.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"

namespace zu {

struct channelimpl_t {
  bool is_attached;
  u32 number;
  u32 attachment_id;
  tls_t* reader;  // the reader's thread context, to see whether it waits as a writer
  u8* data;
  u64 num_bytes;
  u64 red;
  std::atomic<u64> get;
  std::atomic<u64> put;
  std::mutex state_mutex;
  std::mutex write_mutex;
  std::condition_variable cond;
  bool write_locked;  // the current writer holds write_mutex
  bool eom;           // an end-of-messages record was committed: no more writes
  u8* retired;        // the ring replaced while the reader still held a record in it
  u64 limit;          // largest ring allowed; 0 = no limit
};

namespace {

constexpr u64 MARKER = sizeof(channelmarker_t);
constexpr u64 MIB = 1048576;
constexpr s64 WAIT_WARNING_NS = 5000000000;

u32 mem_flags(const channel_t& h) { return h.flags & (MEMORYFLAG_DoNotTrack | MEMORYFLAG_ZeroClear); }
bool logging(const channel_t& h) { return (h.flags & CHANNELFLAG_DisableLogging) == 0; }

channelmarker_t* marker_at(channelimpl_t* c, u64 pos) { return reinterpret_cast<channelmarker_t*>(c->data + pos); }

u8* ring_alloc(const channel_t& h, u64 n) {
  void* p = memory_alloc(n, 16, tag_make("chn"), mem_flags(h));
  if (p) std::memset(p, 0, n);
  return static_cast<u8*>(p);
}

bool is_reader_thread(channelimpl_t* c) {
  tls_t* t = get_tls();
  return t && c->is_attached && c->attachment_id == t->id;
}

// The reader is itself waiting for room in some channel: waiting on it could close
// a cycle of threads each waiting for the other to read.
bool reader_is_waiting(channelimpl_t* c) {
  return c->reader && std::atomic_ref<u32>(c->reader->waiting_writes).load() > 0;
}

bool check_reader(channelimpl_t* c) {
  if (!zu_ASSERT_TEXT(c->is_attached, "impl.is_attached")) return false;
  tls_t* t = get_tls();
  return zu_ASSERT_TEXT(t && c->attachment_id == t->id, "impl.attachment_id == get_tls().id");
}

// Room for one record of n bytes at `put`; the payload address or null. State mutex held.
u8* reserve(channelimpl_t* c, u64 n) {
  u64 b = zu_ROUND_UP(n, 8);
  u64 put = c->put.load();
  u64 get = c->get.load();
  u64 size = c->num_bytes;
  u64 payload;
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
  return c->data + payload;
}

void unlock_both(channelimpl_t* c) {
  bool w = c->write_locked;
  c->write_locked = false;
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
  if (c->red != 0) {
    // The reader still uses a record in the old ring.
    if (c->retired) memory_free(c->retired);
    c->retired = old;
  } else {
    memory_free(old);
  }
  c->data = ring;
  c->num_bytes = size;
  c->get.store(get);
  c->put.store(put);
  return true;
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
  h.impl = c;
  return true;
}

void channel_close(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c) return;
  {
    std::lock_guard<std::mutex> lock(c->state_mutex);
    // Freeing the ring under an attached reader would leave it reading freed memory.
    if (!zu_ASSERT_TEXT(c->is_attached == false, "impl->is_attached == false")) return;
  }
  memory_free(c->data);
  if (c->retired) memory_free(c->retired);
  c->~channelimpl_t();
  memory_free(c);
  h.impl = nullptr;
}

void channel_free(channel_t& h) { zu_ASSERT_TEXT(h.impl == nullptr, "obj.impl == nullptr"); }

void channel_set_flags(channel_t& h, u32 flags) { h.flags = flags; }

void channel_set_limit(channel_t& h, u64 max_bytes) {
  if (!h.impl) return;
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  h.impl->limit = max_bytes;
}

void channel_attach(channel_t& h) {
  if (!zu_ASSERT_TEXT(h.impl != nullptr, "obj.impl != nullptr")) return;
  tls_t* t = get_tls();
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  h.impl->is_attached = true;
  h.impl->attachment_id = t ? t->id : 0;
  h.impl->reader = t;
}

void channel_detach(channel_t& h) {
  if (!h.impl) return;
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  h.impl->is_attached = false;
  h.impl->reader = nullptr;
}

bool channel_is_attached(const channel_t& h) {
  if (!h.impl) return false;
  std::lock_guard<std::mutex> lock(h.impl->state_mutex);
  return h.impl->is_attached;
}

bool channel_is_empty(const channel_t& h) { return !h.impl || h.impl->get.load() == h.impl->put.load(); }
bool channel_not_empty(const channel_t& h) { return h.impl && h.impl->get.load() != h.impl->put.load(); }

bool channel_is_eom(const channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!c) return false;
  std::lock_guard<std::mutex> lock(c->state_mutex);
  if (c->get.load() == c->put.load()) return false;
  return marker_at(c, c->get.load())->state == CHANNELSTATE_EOM;
}

bool channel_read(channel_t& h, const void*& data, u64& num_bytes) {
  data = nullptr;
  num_bytes = 0;
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return false;
  // The state mutex keeps a writer from replacing the ring while we look at it.
  std::lock_guard<std::mutex> lock(c->state_mutex);
  if (!check_reader(c)) return false;
  if (!zu_ASSERT_TEXT(c->red == 0, "impl.red == 0")) return false;
  u64 get = c->get.load();
  if (get == c->put.load()) return false;
  channelmarker_t* m = marker_at(c, get);
  if (m->state == CHANNELSTATE_EOM) return false;
  if (!zu_ASSERT_TEXT(m->state == CHANNELSTATE_Ready, "state == CHANNELSTATE_Ready || state == CHANNELSTATE_EOM"))
    return false;
  data = c->data + (get + m->offset) % c->num_bytes;
  num_bytes = m->num_bytes;
  c->red = m->num_bytes;
  if (num_bytes == 0) {
    // An empty record carries nothing: consume it at once.
    c->red = 0;
    c->get.store((get + m->next) % c->num_bytes);
    data = nullptr;
    return false;
  }
  return true;
}

bool channel_read_wait(channel_t& h, const void*& data, u64& num_bytes, s64 timeout, timeunit_t unit) {
  if (channel_read(h, data, num_bytes)) return true;
  channelimpl_t* c = h.impl;
  if (!c) return false;
  s64 us = timeunit_convert(timeout, unit, TIMEUNIT_Microseconds);
  if (unit != TIMEUNIT_Infinite && us <= 0) return false;
  {
    std::unique_lock<std::mutex> lock(c->state_mutex);
    if (!zu_ASSERT_TEXT(c->is_attached, "impl.is_attached")) return false;
    auto ready = [c] { return c->get.load() != c->put.load(); };
    if (unit == TIMEUNIT_Infinite)
      c->cond.wait(lock, ready);
    else
      c->cond.wait_for(lock, std::chrono::microseconds(us), ready);
  }
  return channel_read(h, data, num_bytes);
}

void channel_read_release(channel_t& h) {
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return;
  std::lock_guard<std::mutex> lock(c->state_mutex);
  if (!check_reader(c)) return;
  if (!zu_ASSERT_TEXT(c->red != 0, "impl.red != 0")) return;
  u64 get = c->get.load();
  if (!zu_ASSERT_TEXT(get != c->put.load(), "get != put")) return;
  channelmarker_t* m = marker_at(c, get);
  if (!zu_ASSERT_TEXT(m->state == CHANNELSTATE_Ready, "read.state == CHANNELSTATE_Ready")) return;
  zu_ASSERT_TEXT(((get + m->next) % c->num_bytes) + MARKER <= c->num_bytes,
                 "((get + read.next) % impl.num_bytes) + sizeof(channelmarker_t) <= impl.num_bytes");
  c->red = 0;
  c->get.store((get + m->next) % c->num_bytes);
  if (c->retired) {
    memory_free(c->retired);
    c->retired = nullptr;
  }
}

bool channel_write_lock(channel_t& h, u32 flags, void*& data, u64 n) {
  data = nullptr;
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return false;
  zu_ASSERT_TEXT((flags & CHANNELFLAG_DisableWriteLock) == 0, "(flags & CHANNELFLAG_DisableWriteLock) == 0");
  u32 all = h.flags | flags;
  bool write_locked = false;
  if ((h.flags & CHANNELFLAG_DisableWriteLock) == 0) {
    if (all & CHANNELFLAG_DoNotCompete) {
      if (!c->write_mutex.try_lock()) return false;
    } else {
      c->write_mutex.lock();
    }
    write_locked = true;
  }
  c->state_mutex.lock();
  c->write_locked = write_locked;
  auto fail = [&] {
    unlock_both(c);
    return false;
  };
  if (!c->is_attached || c->eom) return fail();
  if (u8* p = reserve(c, n)) {
    data = p;
    return true;
  }

  if (is_reader_thread(c)) {
    // The reader grows its own ring at once: it cannot wait for itself.
    // (two markers more, so that even an empty record makes the ring grow)
    if (!resize_locked(h, std::max(c->num_bytes + 2 * n + 2 * MARKER, 4 * n))) return fail();
    if (u8* p = reserve(c, n)) {
      data = p;
      return true;
    }
    if (logging(h))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to lock channel[%u] after resize (to %zu)", c->number,
                 size_t(c->num_bytes));
    zu_ASSERT_TEXT(false, "ok");
    return fail();
  }
  if (all & CHANNELFLAG_DoNotWait) return fail();

  // Another thread waits for the reader to make room, yielding between tries. It
  // grows the ring instead when the record could never fit, or when the reader is
  // itself waiting to write (two threads waiting on each other would never wake).
  tls_t* self = get_tls();
  if (self) std::atomic_ref<u32>(self->waiting_writes).fetch_add(1);
  s64 started = s64(clock_ticks());
  bool warned = false;
  bool ok = false;
  for (;;) {
    bool never_fits = n > c->num_bytes / 4;
    bool grow = never_fits || reader_is_waiting(c);
    if (grow) {
      if (!resize_locked(h, never_fits ? 4 * n : c->num_bytes + 2 * n + 2 * MARKER)) break;
      if (u8* p = reserve(c, n)) {
        data = p;
        ok = true;
        break;
      }
      if (logging(h))
        log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to lock channel[%u] after async resize (to %zu)",
                   c->number, size_t(c->num_bytes));
    }
    c->state_mutex.unlock();
    std::this_thread::yield();
    c->state_mutex.lock();
    if (!c->is_attached || c->eom) break;
    if (u8* p = reserve(c, n)) {
      data = p;
      ok = true;
      break;
    }
    if (!warned && s64(clock_ticks()) - started > WAIT_WARNING_NS) {
      warned = true;
      if (logging(h))
        log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "possible deadlock during channel[%u] write", c->number);
    }
  }
  if (self) std::atomic_ref<u32>(self->waiting_writes).fetch_sub(1);
  if (!ok) return fail();
  return true;
}

void channel_write_unlock(channel_t& h) { channel_commit(h, false); }

void channel_commit(channel_t& h, bool eom) {
  channelimpl_t* c = h.impl;
  if (!zu_ASSERT_TEXT(c != nullptr, "obj.impl != nullptr")) return;
  zu_ASSERT_TEXT(c->is_attached, "impl.is_attached");
  u64 put = c->put.load();
  channelmarker_t* m = marker_at(c, put);
  zu_ASSERT_TEXT(m->state == CHANNELSTATE_Pending, "write.state == CHANNELSTATE_Pending");
  zu_ASSERT_TEXT(((put + m->next) % c->num_bytes) + MARKER <= c->num_bytes,
                 "((put + write.next) % impl.num_bytes) + sizeof(channelmarker_t) <= impl.num_bytes");
  m->state = eom ? CHANNELSTATE_EOM : CHANNELSTATE_Ready;
  if (eom) c->eom = true;
  c->put.store((put + m->next) % c->num_bytes);
  c->cond.notify_one();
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

}  // namespace zu
