// The built-in module `apphooks`: what a script calls to talk to the program. Its
// functions run on the script thread with the interpreter lock held; they let the
// lock go while they wait for messages, so a stop from the main thread is never
// held up by a waiting script.
#include "app_python_impl.h"

#include <cstring>

#include "zu/app/app_ids.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// A script that never reads its events keeps at most this many, the newest.
constexpr u64 kMaxEvents = 4096;
// The longest unfinished line kept before it is logged as it is.
constexpr u64 kMaxLine = u64(1) << 20;
// How long a wait for a reply sleeps before it looks at the stop flag again.
constexpr s64 kReplySliceMs = 50;

const char kBareNackReply[] = "{ \"msg_type\": \"Reply\", \"msg_id\": 0, \"msg_seq_num\": 0, \"msg_result\": false }";

bool stop_requested(pythoninterpimpl_t& impl) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  return impl.is_stopped;
}

// One pass of the thread's message loop without the interpreter lock.
void dispatch_unlocked(s64 amount, timeunit_t unit) {
  Py_BEGIN_ALLOW_THREADS;
  msgchannel_dispatch(amount, unit);
  Py_END_ALLOW_THREADS;
}

// Moves the first queued text out as a Python str.
PyObject* take_first(array_t<string_t>& queue) {
  string_t* text = array_get(queue, 0);
  PyObject* str = PyUnicode_DecodeUTF8(string_cstr(*text), Py_ssize_t(string_length(*text)), "replace");
  string_free(*text);
  array_remove(queue, 0);
  return str;
}

void queue_text(array_t<string_t>& queue, const char* text, u64 length) {
  string_t s;
  string_init(s);
  string_set_n(s, text, length);
  if (!array_append(queue, s)) string_free(s);
}

bool content_of(const msg_t* msg, string_t& out) {
  return msgdata_get_str(msg_data(msg), nullptr, APPFIELD_JSONContent, out);
}

PyObject* write_stream(PyObject* args, bool is_err) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  const u64 length = std::strlen(text);
  pythoninterpimpl_t* impl = pythoninterp_current();
  if (impl && is_err && impl->collecting) {
    string_append_n(impl->err_line, text, length);
  } else if (impl) {
    pythoninterp_write(is_err ? impl->err_line : impl->out_line, text, length, is_err ? LOGLEVEL_Error : LOGLEVEL_Info);
  }
  return PyLong_FromSize_t(size_t(length));
}

PyObject* hooks_check_status(PyObject*, PyObject*) {
  pythoninterpimpl_t* impl = pythoninterp_current();
  bool go_on = impl && PyErr_CheckSignals() == 0 && !msgchannel_is_eom() && !stop_requested(*impl);
  if (PyErr_Occurred()) PyErr_Clear();  // a signal handler's error is not this call's
  return PyBool_FromLong(go_on ? 1 : 0);
}

PyObject* hooks_write_stdout(PyObject*, PyObject* args) { return write_stream(args, false); }
PyObject* hooks_write_stderr(PyObject*, PyObject* args) { return write_stream(args, true); }

PyObject* hooks_send_request(PyObject*, PyObject* args) {
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
  pythoninterpimpl_t* impl = pythoninterp_current();
  if (!impl) Py_RETURN_NONE;
  // One request at a time: a second one before its reply was read is refused
  // instead of confusing which reply belongs to which.
  if (!zu_ASSERT_TEXT(msgnode_num_outstanding(impl->node) == 0, "msgnode_num_outstanding(impl.node) == 0") ||
      !zu_ASSERT_TEXT(array_is_empty(impl->api_replies), "array_is_empty(impl.api_replies)"))
    Py_RETURN_NONE;
  string_t json;
  string_init_const_n(json, text, std::strlen(text));
  msgwriter_t& w = impl->writer;
  msgwriter_lock(w);
  msg_t* request = nullptr;
  bool ok = msgwriter_push(w, APPMSG_APICommand, MSGDATATYPE_Object) &&
            msgwriter_add_str(w, APPFIELD_JSONContent, json) && msgwriter_pop(w, &request);
  if (ok) ok = msgnode_send_request(impl->node, impl->hub_id, 0, request);
  msgwriter_unlock(w);
  string_free(json);
  if (!ok) {
    // Failures are not the script's to handle: it reads the default failure reply.
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to send script request");
    queue_text(impl->api_replies, kBareNackReply, sizeof(kBareNackReply) - 1);
  }
  Py_RETURN_NONE;
}

PyObject* hooks_recv_reply(PyObject*, PyObject*) {
  pythoninterpimpl_t* impl = pythoninterp_current();
  if (!impl) Py_RETURN_NONE;
  zu_ASSERT_TEXT(array_size(impl->api_replies) <= 1, "array_size(impl.api_replies) <= 1");
  while (array_is_empty(impl->api_replies)) {
    // Nothing was asked: waiting would never end.
    if (msgnode_num_outstanding(impl->node) == 0) Py_RETURN_NONE;
    if (msgchannel_is_eom()) Py_RETURN_NONE;
    if (stop_requested(*impl)) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
      return nullptr;
    }
    dispatch_unlocked(kReplySliceMs, TIMEUNIT_Milliseconds);
  }
  return take_first(impl->api_replies);
}

PyObject* hooks_recv_event(PyObject*, PyObject*) {
  pythoninterpimpl_t* impl = pythoninterp_current();
  if (!impl) Py_RETURN_NONE;
  if (array_is_empty(impl->api_events)) dispatch_unlocked(1, TIMEUNIT_Milliseconds);
  if (array_is_empty(impl->api_events)) Py_RETURN_NONE;
  return take_first(impl->api_events);
}

PyMethodDef kMethods[] = {
    {"check_status", hooks_check_status, METH_VARARGS, "Check if app is still running"},
    {"write_stdout", hooks_write_stdout, METH_VARARGS, "Write output to application info log"},
    {"write_stderr", hooks_write_stderr, METH_VARARGS, "Write output to application error log"},
    {"send_request", hooks_send_request, METH_VARARGS, "Send request message to application API"},
    {"recv_reply", hooks_recv_reply, METH_VARARGS, "Receive response message from application API"},
    {"recv_event", hooks_recv_event, METH_VARARGS, "Receive event message from application API"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "apphooks", "Module that provides output to application log", -1, kMethods,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

extern "C" PyObject* PyInit_apphooks() { return PyModule_Create(&kModule); }

void pythoninterp_write(string_t& line, const char* text, u64 length, u32 level) {
  string_append_n(line, text, length);
  if (!std::memchr(text, '\n', length)) {
    // Output that never ends its line is logged in pieces rather than kept for ever.
    if (string_length(line) >= kMaxLine) pythoninterp_flush(line, level);
    return;
  }
  const char* start = string_cstr(line);
  const u64 total = string_length(line);
  u64 last = total;
  while (last > 0 && start[last - 1] != '\n') --last;
  // `last` is one past the newline: log what comes before it, keep what follows.
  string_t logged;
  string_init(logged);
  string_set_n(logged, start, last - 1);
  log_string(level, LOGCATEGORY_Script, logged);
  string_set_n(logged, start + last, total - last);
  string_set(line, logged);
  string_free(logged);
}

void pythoninterp_flush(string_t& line, u32 level) {
  if (string_not_empty(line)) log_string(level, LOGCATEGORY_Script, line);
  string_clear(line);
}

void pythoninterp_on_message(msgnode_t*, const msg_t* msg, void* userctx) {
  pythoninterpimpl_t& impl = *static_cast<pythoninterpimpl_t*>(userctx);
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!zu_ASSERT_TEXT(impl.is_running, "impl.is_running")) return;
  }
  string_t text;
  string_init(text);
  switch (msg_type(msg)) {
    case MSGTYPE_Reply:
      if (!zu_ASSERT_TEXT(msg_id(msg) == APPMSG_APICommand, "msg_id(msg) == PYTHONMSG_APICommand")) break;
      if (!zu_ASSERT_TEXT(msgnode_num_outstanding(impl.node) == 0, "msgnode_num_outstanding(impl.node) == 0") ||
          !zu_ASSERT_TEXT(array_is_empty(impl.api_replies), "array_is_empty(impl.api_replies)"))
        break;
      if (content_of(msg, text))
        queue_text(impl.api_replies, string_cstr(text), string_length(text));
      else
        queue_text(impl.api_replies, kBareNackReply, sizeof(kBareNackReply) - 1);
      break;
    case MSGTYPE_Event:
      if (!zu_ASSERT_TEXT(msg_id(msg) == APPMSG_APIEvent, "msg_id(msg) == PYTHONMSG_APIEvent")) break;
      if (!content_of(msg, text)) break;
      if (array_size(impl.api_events) >= kMaxEvents) {
        if (!impl.events_dropped)
          log_printf(LOGLEVEL_Warning, LOGCATEGORY_Script, "script reads no events: keeping the newest %llu",
                     static_cast<unsigned long long>(kMaxEvents));
        impl.events_dropped = true;
        string_free(*array_get(impl.api_events, 0));
        array_remove(impl.api_events, 0);
      }
      queue_text(impl.api_events, string_cstr(text), string_length(text));
      break;
    default:
      zu_ASSERT_TEXT(false, "false");
      break;
  }
  string_free(text);
}

void pythoninterp_drop_messages(pythoninterpimpl_t& impl) {
  for (array_t<string_t>* queue : {&impl.api_replies, &impl.api_events}) {
    for (u64 i = 0; i < array_size(*queue); ++i) string_free(*array_get(*queue, i));
    array_clear(*queue);
  }
  impl.events_dropped = false;
}

}  // namespace zu
