#pragma once
// What the interpreter and its module `apphooks` share. Python.h comes first, as
// Python asks of every file that includes it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <mutex>

#include "zu/app/app_python.h"

namespace zu {

struct pythoninterpimpl_t {
  std::mutex mutex;  // guards the three members below
  bool is_running;
  bool is_stopped;
  unsigned long script_thread;  // Python's id of the running script's thread, 0 when none
  std::atomic<u32> hub_id;  // may be given by the main thread while a script runs
  PyThreadState* main_state;  // saved after start-up, restored for the finalise
  string_t out_line;  // script output not yet logged, up to its last newline
  string_t err_line;
  bool collecting;  // a traceback is being printed: it is logged whole afterwards
  msgnode_t node;  // "interp", attached while a script runs
  msgwriter_t writer;
  array_t<string_t> api_replies;
  array_t<string_t> api_events;
  bool events_dropped;  // this run already logged that its oldest events went
};

// The impl while the interpreter lives; null otherwise.
pythoninterpimpl_t* pythoninterp_current();

// The module's init function, registered as a built-in before start-up.
extern "C" PyObject* PyInit_apphooks();

// Logs every complete line of `line` after appending `text`; keeps the rest.
void pythoninterp_write(string_t& line, const char* text, u64 length, u32 level);
// Logs what is left (a last line without newline) and empties it.
void pythoninterp_flush(string_t& line, u32 level);
// The node's handler: replies and events for the running script.
void pythoninterp_on_message(msgnode_t* node, const msg_t* msg, void* userctx);
// Frees every unread reply and event.
void pythoninterp_drop_messages(pythoninterpimpl_t& impl);

}  // namespace zu
