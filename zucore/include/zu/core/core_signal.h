#pragma once
// A one-shot, waitable boolean shared between threads: waiters block until some
// thread sets it and learn the value that was set. Waits run on the monotonic
// clock.
#include "zu/core/core_ag.h"

namespace zu {

struct signalimpl_t;

struct signal_t {
  signalimpl_t* impl;
};

// The handle stays null when the block cannot be allocated; every operation on a
// null handle does nothing (a wait returns false).
void signal_create(signal_t& obj);
void signal_set(signal_t& obj, bool value);
void signal_reset(signal_t& obj);
// Waits until set or until the time is up; an amount of 0, TIMEUNIT_Zero and
// TIMEUNIT_Infinite wait without limit. The result is "set and value".
bool signal_wait(signal_t& obj, s64 amount, timeunit_t unit);
// No thread may be waiting.
void signal_free(signal_t& obj);

}  // namespace zu
