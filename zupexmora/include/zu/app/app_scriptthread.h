#pragma once
// The script thread's body and its parts: the queue of RunScript jobs, served one
// at a time through the embedded interpreter.
#include "zu/app/app_python.h"
#include "zu/app/app_threads.h"
#include "zu/core/inline/core_task.h"

namespace zu {

struct scriptjob_t {
  msg_t request;  // the RunScript header, for the answer
  string_t script;
  stringarray_t argv;
  stringarray_t locals;  // name, value, name, value, ...
};
using scripttask_t = task_t<scriptjob_t>;

struct scriptworker_t {
  msgnode_t* node;
  msgwriter_t writer;
  taskmap_t<scriptjob_t> queue;  // oldest first
  pythoninterp_t interp;         // null when Python could not start
};

void scriptworker_init(scriptworker_t& w, msgnode_t* node);
// Answers whatever is still queued as failed.
void scriptworker_free(scriptworker_t& w);
// The node's handler: queues a RunScript, answers anything else with a Nack.
void scriptworker_handle(msgnode_t* node, const msg_t* msg, void* userctx);
// Runs the queue until it is empty, a stop is asked or the thread must end; what
// is left then is answered as failed.
void scriptworker_run_queue(scriptworker_t& w);

// The thread body; its argument carries the API hub's node id.
void thread_python_main(void* arg);

}  // namespace zu
