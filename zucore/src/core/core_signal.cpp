/*
 * Lets threads wait for another thread to post a true or false answer, which stays readable until
 * a reset. Setters and waiters share one mutex, and a signal whose allocation failed ignores sets
 * and answers false.
 */
#include "zu/core/core_signal.h"

#include <new>

#include "core_waitprivate.h"
#include "zu/core/core_memory.h"

namespace zu {

struct signalimpl_t {
  bool value;
  bool set;
  std::mutex mutex;
  std::condition_variable cond;
};

void signal_create(signal_t& obj) {
  void* mem = memory_alloc(sizeof(signalimpl_t), alignof(signalimpl_t), tag_make("sig"), MEMORYFLAG_ZeroClear);
  obj.impl = mem ? new (mem) signalimpl_t{} : nullptr;
}

void signal_set(signal_t& obj, bool value) {
  signalimpl_t* s = obj.impl;
  if (!s) return;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->set = true;
  s->value = value;
  s->cond.notify_all();
}

void signal_reset(signal_t& obj) {
  signalimpl_t* s = obj.impl;
  if (!s) return;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->set = false;
  s->value = false;
}

bool signal_wait(signal_t& obj, s64 amount, timeunit_t unit) {
  signalimpl_t* s = obj.impl;
  if (!s) return false;
  std::unique_lock<std::mutex> lock(s->mutex);
  if (!s->set) {
    s64 us = timeunit_convert(amount, unit, TIMEUNIT_Microseconds);
    // An amount that comes to 0 microseconds waits without limit, just like the infinite unit; it
    // is no poll.
    s64 deadline = (us == 0 || unit == TIMEUNIT_Infinite) ? TIME_INFINITE : wait_deadline(us, TIMEUNIT_Microseconds);
    wait_until_ticks(s->cond, lock, deadline, [s] { return s->set; });
  }
  return s->set && s->value;
}

void signal_free(signal_t& obj) {
  signalimpl_t* s = obj.impl;
  if (!s) return;
  // No thread may still be waiting or setting here, since the mutex and condition die with the
  // block.
  s->~signalimpl_t();
  memory_free(s);
  obj.impl = nullptr;
}

}  // namespace zu
