// The script thread: RunScript requests are queued and their scripts run one after
// another through the interpreter, oldest first; each request is answered once,
// when its script has ended or when it is refused. The queue is this thread's own.
#include "zu/app/app_scriptthread.h"

#include "zu/app/app_ids.h"
#include "zu/app/app_python.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

void job_free(scriptjob_t& job) {
  string_free(job.script);
  stringarray_free(job.argv);
  stringarray_free(job.locals);
}

void answer(scriptworker_t& w, scripttask_t* task) {
  scriptjob_t& job = *task_data(task);
  bool sent = false;
  if (task_ok(task)) {
    msgwriter_lock(w.writer);
    msg_t* reply = nullptr;
    if (msgwriter_push(w.writer, msg_id(&job.request), MSGDATATYPE_Object) && msgwriter_pop(w.writer, &reply))
      sent = msgnode_send_reply(*w.node, &job.request, reply);
    msgwriter_unlock(w.writer);
  }
  if (!sent) msgnode_send_nack(*w.node, &job.request, nullptr);
}

void finish(scriptworker_t& w, scripttask_t* task, bool ok) {
  task_complete(task, ok);
  answer(w, task);
  job_free(*task_data(task));
  taskmap_remove(w.queue, task);
}

void fail_all(scriptworker_t& w) {
  while (array_not_empty(w.queue.tasks)) finish(w, *array_get(w.queue.tasks, 0), false);
}

// Requests that came while a script ran are queued before the next decision, so a
// stop also fails the scripts sent behind the one it ended.
void take_waiting_requests() { msgchannel_dispatch(0, TIMEUNIT_Zero); }

}  // namespace

void scriptworker_init(scriptworker_t& w, msgnode_t* node) {
  w.node = node;
  msgwriter_init(w.writer);
  taskmap_init(w.queue);
  w.interp.impl = nullptr;
}

void scriptworker_free(scriptworker_t& w) {
  fail_all(w);
  msgwriter_free(w.writer);
  taskmap_free(w.queue);
}

void scriptworker_handle(msgnode_t*, const msg_t* msg, void* userctx) {
  scriptworker_t& w = *static_cast<scriptworker_t*>(userctx);
  if (!zu_ASSERT(msg_type(msg) == MSGTYPE_Request)) return;  // nothing to answer
  scripttask_t* task = taskmap_add(w.queue);
  if (!task) {
    msgnode_send_nack(*w.node, msg, nullptr);
    return;
  }
  scriptjob_t& job = *task_data(task);
  job.request = *msg;
  string_init(job.script);
  stringarray_init(job.argv);
  stringarray_init(job.locals);
  const msgdata_t* root = msg_data(msg);
  bool ok = zu_ASSERT(msg_id(msg) == APPMSG_RunScript) && root &&
            msgdata_copy_str(root, nullptr, APPFIELD_Script, job.script) && string_not_empty(job.script);
  if (ok) {
    msgdata_copy_astr(root, nullptr, APPFIELD_Argv, job.argv);
    msgdata_copy_astr(root, nullptr, APPFIELD_Locals, job.locals);
    // Parameters come from API clients: an odd list has a name without a value.
    if (stringarray_size(job.locals) % 2 != 0) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script parameters without a value: %s", string_cstr(job.script));
      ok = false;
    }
  }
  if (!ok) finish(w, task, false);
}

void scriptworker_run_queue(scriptworker_t& w) {
  take_waiting_requests();
  string_t result;
  string_init(result);
  while (!pythoninterp_is_stopped(w.interp) && !msgchannel_is_eom() && array_not_empty(w.queue.tasks)) {
    scripttask_t* task = *array_get(w.queue.tasks, 0);
    scriptjob_t& job = *task_data(task);
    const bool ok = pythoninterp_run(w.interp, job.script, job.argv, job.locals, result);
    take_waiting_requests();
    finish(w, task, ok);
  }
  string_free(result);
  fail_all(w);
  if (pythoninterp_is_stopped(w.interp)) pythoninterp_clear_stop(w.interp);
}

void thread_python_main(void* arg) {
  appthreadarg_t* a = static_cast<appthreadarg_t*>(arg);
  if (!zu_ASSERT(a != nullptr && a->node != nullptr)) return;
  scriptworker_t w;
  scriptworker_init(w, a->node);
  if (pythoninterp_acquire(w.interp)) pythoninterp_set_hub(w.interp, a->hub_id);
  msgnode_set_name(w.node->id, ZU_STR("pythonthread"));
  msgnode_attach(*w.node, scriptworker_handle, &w);
  while (true) {
    msgchannel_dispatch(0, TIMEUNIT_Infinite);
    if (msgchannel_is_eom()) break;
    if (w.interp.impl) {
      scriptworker_run_queue(w);
    } else {
      fail_all(w);  // without Python no script can run
    }
  }
  scriptworker_free(w);
  msgnode_detach(*w.node);
}

}  // namespace zu
