// Worker threads over POSIX threads.
#include "zu/core/core_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "zu/core/core_clock.h"
#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"

namespace zu {

// One memory block, referenced by the handle and by the running thread: a join
// that gives up and detaches drops only the handle's reference, so the record
// lives until the body no longer touches it.
struct threadimpl_t {
  pthread_t os;
  bool joinable;  // from start until joined or detached (the owner's side only)
  std::atomic<bool> running;
  string_t name;
  thread_fn fn;
  void* userctx;
};

namespace {

constexpr auto JOIN_POLL = std::chrono::milliseconds(16);
// Longest name the system keeps for a thread, without the NUL.
constexpr size_t OS_NAME_MAX = 15;

void release_name(void* ptr, void*) { string_free(static_cast<threadimpl_t*>(ptr)->name); }

void* thread_body(void* arg) {
  threadimpl_t* impl = static_cast<threadimpl_t*>(arg);
  context_create();
  impl->fn(impl->userctx);
  // The running flag goes first, then the body's reference on the record, and the
  // context reference last: after that the thread touches nothing of the core.
  impl->running.exchange(false);
  threadimpl_free(impl);
  context_destroy();
  return nullptr;
}

void set_os_name(threadimpl_t* impl) {
  char name[OS_NAME_MAX + 1] = "zu";
  if (string_not_empty(impl->name)) {
    std::strncpy(name, string_cstr(impl->name), OS_NAME_MAX);
    name[OS_NAME_MAX] = 0;
  }
  pthread_setname_np(impl->os, name);
}

// Joins the OS thread, or lets it go on alone, then empties the handle.
void release(thread_t& obj, bool detach) {
  threadimpl_t* impl = obj.impl;
  if (impl->joinable) {
    if (detach)
      pthread_detach(impl->os);
    else
      pthread_join(impl->os, nullptr);
    impl->joinable = false;
  }
  obj.impl = nullptr;
  threadimpl_free(impl);
}

}  // namespace

threadimpl_t* threadimpl_alloc() {
  void* mem = memory_alloc(sizeof(threadimpl_t), alignof(threadimpl_t), tag_make("thr"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  threadimpl_t* impl = new (mem) threadimpl_t{};
  string_init(impl->name);
  memory_set_atfree(impl, release_name, nullptr);
  return impl;
}

void threadimpl_free(threadimpl_t* impl) { memory_free(impl); }

bool thread_start(thread_t& obj, const string_t& name, thread_fn fn, void* userctx) {
  bool running = zu_ASSERT_TEXT(thread_is_running(obj) == false, "thread_is_running(obj) == false");
  bool empty = zu_ASSERT_TEXT(obj.impl == nullptr, "obj.impl == nullptr");
  // Overwriting the handle would lose the thread it holds.
  if (!running || !empty) return false;
  if (!zu_ASSERT_TEXT(fn != nullptr, "fn != nullptr")) return false;
  threadimpl_t* impl = threadimpl_alloc();
  if (!impl) return false;
  impl->running.store(true);
  string_set(impl->name, name);
  impl->fn = fn;
  impl->userctx = userctx;
  memory_addref(impl);  // the body's reference
  int err = pthread_create(&impl->os, nullptr, thread_body, impl);
  if (err != 0) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to start thread %s: %d (%s)", string_cstr(name), err,
               std::strerror(err));
    threadimpl_free(impl);
    threadimpl_free(impl);
    return false;
  }
  impl->joinable = true;
  set_os_name(impl);
  obj.impl = impl;
  return true;
}

bool thread_is_running(const thread_t& obj) { return obj.impl && obj.impl->running.load(); }

void thread_join(thread_t& obj, s64 amount, timeunit_t unit) {
  threadimpl_t* impl = obj.impl;
  if (!impl) return;
  s64 d = timeunit_to_ticks(amount, unit);
  // An amount of 0 or less waits without limit, and so does a deadline that
  // would overflow (TIMEUNIT_Infinite).
  bool unlimited = amount <= 0;
  if (!unlimited && d > 0 && impl->running.load()) {
    s64 now = s64(clock_ticks());
    unlimited = d >= TIME_INFINITE - now;
    if (!unlimited) {
      s64 deadline = now + d;
      while (impl->running.load() && s64(clock_ticks()) < deadline) std::this_thread::sleep_for(JOIN_POLL);
    }
  }
  release(obj, !unlimited && impl->running.load());
}

void thread_free(thread_t& obj) {
  zu_ASSERT_TEXT(thread_is_running(obj) == false, "thread_is_running(obj) == false");
  threadimpl_t* impl = obj.impl;
  if (!impl) return;
  // Never block here: a finished thread is reaped, a running one goes on alone.
  release(obj, impl->running.load());
}

}  // namespace zu
