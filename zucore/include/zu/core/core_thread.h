#pragma once
// Worker threads: each body runs inside its own reference on the core context, so
// it may use memory, logging, scratch strings and message channels from its first
// line. The owner stops a worker (for instance with an end-of-messages marker) and
// joins it.
#include "zu/core/core_ag.h"
#include "zu/core/core_string.h"

namespace zu {

struct threadimpl_t;

using thread_fn = void (*)(void* userctx);

// The handle, owned by the object that starts the thread.
struct thread_t {
  threadimpl_t* impl;
};

bool thread_start(thread_t& obj, const string_t& name, thread_fn fn, void* userctx);
bool thread_is_running(const thread_t& obj);
// Waits for the thread: an amount of 0 or less (or TIMEUNIT_Infinite) waits without
// limit; otherwise, when the thread still runs once the time is up, it is detached
// and goes on alone. Either way the handle is empty afterwards.
void thread_join(thread_t& obj, s64 amount, timeunit_t unit);
void thread_free(thread_t& obj);

threadimpl_t* threadimpl_alloc();
void threadimpl_free(threadimpl_t* impl);

}  // namespace zu
