// Stream frames decoded on worker threads at the size they are drawn. One lock
// guards the queue and every slot; it is held only to hand frames and pictures over,
// never while decoding.
#include "zu/image/image_framedecoder.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

#include "zu/core/core_memory.h"
#include "zu/core/core_thread.h"

namespace zu {

namespace {
constexpr u32 FRAMEDECODER_MaxThreads = 8;
}

struct frameslot_t {
  frameslot_t* next;  // in the queue
  bool queued;
  bool waiting;   // a frame waits to be decoded
  bool decoding;  // a thread decodes this slot's frame
  bool ready;     // a picture newer than the one taken waits
  buffer_t bytes;
  version_t given;  // the newest frame handed in
  u32 given_width, given_height;  // and the box it was handed in for
  version_t waiting_version;
  u32 box_width, box_height;
  image_t picture;
  version_t picture_version;
};

struct framedecoderimpl_t {
  std::mutex lock;
  std::condition_variable work;  // a slot was queued, or stop
  std::condition_variable idle;  // a decode ended
  frameslot_t* head;
  frameslot_t* tail;
  u32 busy;
  bool stopping;
  thread_t threads[FRAMEDECODER_MaxThreads];
  u32 num_threads;
  framedecoder_ready_fn ready_fn;
  void* ready_ctx;
};

namespace {

struct box_t {
  u32 width, height;
};

// The frame fitted into the box, aspect kept; a box of 0 x 0 or one larger than the
// frame wants it whole.
void fitted_need(const void* user, u32 width, u32 height, u32& need_width, u32& need_height) {
  const box_t& box = *static_cast<const box_t*>(user);
  need_width = width;
  need_height = height;
  if (box.width == 0 || box.height == 0 || width == 0 || height == 0) return;
  const f64 s = std::min(f64(box.width) / width, f64(box.height) / height);
  if (s >= 1.0) return;
  need_width = u32(std::ceil(width * s));
  need_height = u32(std::ceil(height * s));
}

void enqueue(framedecoderimpl_t& d, frameslot_t* slot) {
  slot->next = nullptr;
  slot->queued = true;
  if (d.tail)
    d.tail->next = slot;
  else
    d.head = slot;
  d.tail = slot;
  d.work.notify_one();
}

void unqueue(framedecoderimpl_t& d, frameslot_t* slot) {
  frameslot_t* prev = nullptr;
  for (frameslot_t* s = d.head; s; prev = s, s = s->next) {
    if (s != slot) continue;
    (prev ? prev->next : d.head) = s->next;
    if (d.tail == s) d.tail = prev;
    break;
  }
  slot->queued = false;
  slot->next = nullptr;
}

void decoder_body(void* userctx) {
  framedecoderimpl_t& d = *static_cast<framedecoderimpl_t*>(userctx);
  imagecodec_t codec;
  imagecodec_init(codec);
  buffer_t bytes;
  buffer_init(bytes);
  image_t picture;
  image_init(picture);
  std::unique_lock guard(d.lock);
  for (;;) {
    d.work.wait(guard, [&] { return d.stopping || d.head; });
    if (d.stopping) break;
    frameslot_t* slot = d.head;
    unqueue(d, slot);
    // The frame leaves the slot, so a newer one can wait there meanwhile.
    std::swap(bytes, slot->bytes);
    buffer_clear(slot->bytes);
    version_t version;
    version_init(version);
    version_copy(version, slot->waiting_version);
    const box_t box{slot->box_width, slot->box_height};
    slot->waiting = false;
    slot->decoding = true;
    d.busy++;
    guard.unlock();

    codec_t format = CODEC_Unknown;
    u32 width = 0, height = 0;
    const bool ok = imagecodec_decode_scaled(codec, bytes, decodeneed_t{fitted_need, &box}, format, picture, width,
                                             height);
    if (!ok) log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "failed to decode live view frame");
    buffer_clear(bytes);

    guard.lock();
    if (ok) {
      std::swap(slot->picture, picture);
      version_copy(slot->picture_version, version);
      slot->ready = true;
    }
    image_clear(picture);
    slot->decoding = false;
    if (slot->waiting && !slot->queued) enqueue(d, slot);
    const framedecoder_ready_fn fn = d.ready_fn;
    void* ctx = d.ready_ctx;
    d.idle.notify_all();  // a slot being freed waits for its decode only
    if (ok && fn) {
      guard.unlock();
      fn(ctx);
      guard.lock();
    }
    // Idle only once the consumer has been told.
    d.busy--;
    d.idle.notify_all();
    version_free(version);
  }
  guard.unlock();
  image_free(picture);
  buffer_free(bytes);
}

}  // namespace

void framedecoder_init(framedecoder_t& d) { d.impl = nullptr; }

bool framedecoder_start(framedecoder_t& d, u32 num_threads) {
  if (d.impl) return true;
  void* mem = memory_alloc(sizeof(framedecoderimpl_t), alignof(framedecoderimpl_t), tag_make("img"),
                           MEMORYFLAG_ZeroClear);
  if (!mem) return false;
  auto* impl = new (mem) framedecoderimpl_t;
  impl->head = impl->tail = nullptr;
  impl->busy = 0;
  impl->stopping = false;
  impl->num_threads = 0;
  impl->ready_fn = nullptr;
  impl->ready_ctx = nullptr;
  d.impl = impl;
  string_t name;
  string_init(name);
  const u32 wanted = std::clamp(num_threads, 1u, FRAMEDECODER_MaxThreads);
  for (u32 i = 0; i < wanted; ++i) {
    string_printf(name, "liveview %u", i);
    impl->threads[i].impl = nullptr;
    if (!thread_start(impl->threads[i], name, decoder_body, impl)) break;
    impl->num_threads++;
  }
  string_free(name);
  if (impl->num_threads == 0) {
    framedecoder_free(d);
    return false;
  }
  return true;
}

void framedecoder_stop(framedecoder_t& d) {
  framedecoderimpl_t* impl = d.impl;
  if (!impl || impl->num_threads == 0) return;
  {
    std::lock_guard guard(impl->lock);
    impl->stopping = true;
    impl->work.notify_all();
  }
  for (u32 i = 0; i < impl->num_threads; ++i) {
    thread_join(impl->threads[i], 0, TIMEUNIT_Infinite);
    thread_free(impl->threads[i]);
  }
  impl->num_threads = 0;
  std::lock_guard guard(impl->lock);
  while (impl->head) {
    frameslot_t* slot = impl->head;
    unqueue(*impl, slot);
    slot->waiting = false;
    buffer_clear(slot->bytes);
  }
}

void framedecoder_free(framedecoder_t& d) {
  if (!d.impl) return;
  framedecoder_stop(d);
  d.impl->~framedecoderimpl_t();
  memory_free(d.impl);
  d.impl = nullptr;
}

bool framedecoder_is_running(const framedecoder_t& d) { return d.impl && d.impl->num_threads > 0; }

u32 framedecoder_num_threads(const framedecoder_t& d) { return d.impl ? d.impl->num_threads : 0; }

void framedecoder_set_ready(framedecoder_t& d, framedecoder_ready_fn fn, void* userctx) {
  if (!d.impl) return;
  std::lock_guard guard(d.impl->lock);
  d.impl->ready_fn = fn;
  d.impl->ready_ctx = userctx;
}

frameslot_t* framedecoder_slot_alloc(framedecoder_t&) {
  void* mem = memory_alloc(sizeof(frameslot_t), alignof(frameslot_t), tag_make("img"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  auto* slot = new (mem) frameslot_t{};
  buffer_init(slot->bytes);
  version_init(slot->given);
  version_init(slot->waiting_version);
  image_init(slot->picture);
  version_init(slot->picture_version);
  return slot;
}

void framedecoder_slot_free(framedecoder_t& d, frameslot_t* slot) {
  if (!slot) return;
  if (d.impl) {
    std::unique_lock guard(d.impl->lock);
    if (slot->queued) unqueue(*d.impl, slot);
    slot->waiting = false;
    d.impl->idle.wait(guard, [&] { return !slot->decoding; });
  }
  buffer_free(slot->bytes);
  version_free(slot->given);
  version_free(slot->waiting_version);
  image_free(slot->picture);
  version_free(slot->picture_version);
  slot->~frameslot_t();
  memory_free(slot);
}

bool framedecoder_submit(framedecoder_t& d, frameslot_t* slot, const buffer_t& bytes, const version_t& version,
                         u32 box_width, u32 box_height) {
  framedecoderimpl_t* impl = d.impl;
  if (!slot || !impl || impl->num_threads == 0 || buffer_num_bytes(bytes) == 0) return false;
  std::lock_guard guard(impl->lock);
  // 0 x 0 asks for the whole frame, the largest box there is.
  const auto side = [](u32 v, u32 other) { return v == 0 && other == 0 ? UINT32_MAX : v; };
  const bool larger = side(box_width, box_height) > side(slot->given_width, slot->given_height) ||
                      side(box_height, box_width) > side(slot->given_height, slot->given_width);
  if (version_eq(slot->given, version) && !larger) return false;
  version_copy(slot->given, version);
  slot->given_width = box_width;
  slot->given_height = box_height;
  // The slot holds a reference on the frame's block, never a copy of its bytes.
  buffer_set(slot->bytes, bytes);
  version_copy(slot->waiting_version, version);
  slot->box_width = box_width;
  slot->box_height = box_height;
  slot->waiting = true;
  if (!slot->queued && !slot->decoding) enqueue(*impl, slot);
  return true;
}

bool framedecoder_take(framedecoder_t& d, frameslot_t* slot, image_t& out, version_t& version) {
  if (!slot || !d.impl) return false;
  std::lock_guard guard(d.impl->lock);
  if (!slot->ready) return false;
  slot->ready = false;
  image_copy(out, slot->picture);
  version_copy(version, slot->picture_version);
  return true;
}

void framedecoder_wait_idle(framedecoder_t& d) {
  if (!framedecoder_is_running(d)) return;  // a stop dropped what waited
  std::unique_lock guard(d.impl->lock);
  d.impl->idle.wait(guard, [&] { return d.impl->busy == 0 && !d.impl->head; });
}

}  // namespace zu
