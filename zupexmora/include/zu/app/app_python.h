#pragma once
// The embedded Python interpreter: one per process, in user slot 7 of the core
// context, created by the first acquire and finalised when the core stops. Scripts
// run on the script thread through the built-in module `apphooks`, which sends
// their JSON requests to the API hub, hands them its replies and events and writes
// their standard streams into the log. The running flag, the stop flag and the
// script's Python thread are shared with the main thread under the impl's mutex.
#include "zu/core/core_msgnode.h"
#include "zu/core/core_stringarray.h"

namespace zu {

struct pythoninterpimpl_t;

struct pythoninterp_t {
  pythoninterpimpl_t* impl;
};

// The first call (from any thread that holds no interpreter lock) starts Python.
// False when it could not be started.
bool pythoninterp_acquire(pythoninterp_t& out);
bool pythoninterp_is_initialised();

// Runs one script file on the calling thread; true when it completed without an
// exception. `locals` holds name/value pairs that the script sees as global names;
// every run starts from fresh globals. `result` gets the repr of a result other
// than None.
bool pythoninterp_run(pythoninterp_t& h, const string_t& path, const stringarray_t& argv,
                      const stringarray_t& locals, string_t& result);

// Asks the running script to stop (nothing when none runs): it gets
// KeyboardInterrupt on its own thread, `check_status` reports False until the stop
// is cleared, and the scripts queued behind it are refused.
void pythoninterp_stop(pythoninterp_t& h);
// Asks the running script to end by itself: `check_status` reports False and the
// scripts queued behind it are refused, but nothing interrupts it, so its own
// clean-up runs. A later `pythoninterp_stop` interrupts it after all.
void pythoninterp_ask_end(pythoninterp_t& h);
bool pythoninterp_is_stopped(pythoninterp_t& h);
void pythoninterp_clear_stop(pythoninterp_t& h);
bool pythoninterp_is_running(pythoninterp_t& h);
void pythoninterp_set_hub(pythoninterp_t& h, u32 hub_id);

// The text between the first and the last triple double quote of the file (empty
// when there is no such block); false when the file cannot be read.
bool pythoninterp_read_docstring(pythoninterp_t& h, const string_t& path, string_t& text);
// The same search over a text already read.
void pythoninterp_find_docstring(const string_t& source, string_t& text);

}  // namespace zu
