// The interpreter's life and the running of one script. Lock order: the
// interpreter lock first, then the impl's mutex; nothing waits for the
// interpreter lock while holding the mutex.
#include "app_python_impl.h"

#include <cstring>
#include <new>

#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"
#include "zu/core/core_path.h"

namespace zu {
namespace {

constexpr u32 kInterpSlot = CONTEXTSLOT_Slot3;

std::atomic<pythoninterpimpl_t*> g_impl{nullptr};

const char kRedirect[] =
    "import sys\nimport apphooks\nclass STDOUTCatcher:\n    def write(self, content):\n        return "
    "apphooks.write_stdout(content)\n    def flush(self):\n        pass\nclass STDERRCatcher:\n    def write(self, "
    "content):\n        return apphooks.write_stderr(content)\n    def flush(self):\n        pass\nsys.stdout = "
    "STDOUTCatcher()\nsys.stderr = STDERRCatcher()\nsys.stdout.encoding = 'utf-8'\nsys.stderr.encoding = 'utf-8'\n";
const char kRestore[] = "import sys\nsys.stdout = sys.__stdout__\nsys.stderr = sys.__stderr__\n";

void log_status(const char* what, const PyStatus& status) {
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "%s: %s", what, status.err_msg ? status.err_msg : "unknown error");
}

// Python with the program's own choices: no signal handlers (the logic owns the
// console signals), the process locale and standard streams left alone.
bool start_python() {
  if (PyImport_AppendInittab("apphooks", PyInit_apphooks) != 0) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to register python module apphooks");
    return false;
  }
  PyPreConfig preconfig;
  PyPreConfig_InitPythonConfig(&preconfig);
  preconfig.configure_locale = 0;
  preconfig.coerce_c_locale = 0;
  preconfig.utf8_mode = 1;  // file names and texts are UTF-8 here whatever the locale
  PyStatus status = Py_PreInitialize(&preconfig);
  if (PyStatus_Exception(status)) {
    log_status("failed to initialise python", status);
    return false;
  }
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  config.install_signal_handlers = 0;
  config.configure_c_stdio = 0;
  config.parse_argv = 0;
  config.buffered_stdio = 0;
  pathparts_t exe;
  pathparts_init(exe);
  pathparts_set_exe(exe);
  status = PyConfig_SetBytesString(&config, &config.program_name, string_cstr(exe.path));
  pathparts_free(exe);
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) {
    log_status("failed to initialise python", status);
    return false;
  }
  return true;
}

// The program's "scripts" folder is searched for modules after the standard ones.
void add_scripts_folder() {
  path_t folder;
  path_init(folder);
  path_set_folder(folder, FOLDER_Exe);
  path_append(folder, ZU_STR("scripts"));
  PyObject* text = PyUnicode_FromString(path_cstr(folder));
  PyObject* sys_path = PySys_GetObject("path");  // borrowed
  if (!text || !sys_path || PyList_Append(sys_path, text) != 0) {
    PyErr_Clear();
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Script, "failed to add the scripts folder to python's path");
  }
  Py_XDECREF(text);
  path_free(folder);
}

void* interp_alloc() {
  if (Py_IsInitialized()) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "python is already running in this process");
    return nullptr;
  }
  if (!start_python()) return nullptr;
  void* mem = memory_alloc(sizeof(pythoninterpimpl_t), alignof(pythoninterpimpl_t), tag_make("py "), 0);
  if (!mem) {
    Py_FinalizeEx();
    return nullptr;
  }
  pythoninterpimpl_t* impl = new (mem) pythoninterpimpl_t();
  impl->is_running = false;
  impl->is_stopped = false;
  impl->script_thread = 0;
  impl->hub_id = 0;
  string_init(impl->out_line);
  string_init(impl->err_line);
  msgnode_init(impl->node);
  msgwriter_init(impl->writer);
  array_init(impl->api_replies);
  array_init(impl->api_events);
  impl->events_dropped = false;
  impl->collecting = false;
  PyObject* threading = PyImport_ImportModule("threading");
  if (!threading) PyErr_Clear();
  Py_XDECREF(threading);
  add_scripts_folder();
  impl->main_state = PyEval_SaveThread();
  g_impl.store(impl);
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_Script, "python initialised");
  return impl;
}

void interp_free(void* obj) {
  pythoninterpimpl_t* impl = static_cast<pythoninterpimpl_t*>(obj);
  if (!impl) return;
  {
    std::lock_guard<std::mutex> lock(impl->mutex);
    zu_ASSERT_TEXT(impl->is_running == false, "obj.is_running == false");
  }
  g_impl.store(nullptr);
  PyEval_RestoreThread(impl->main_state);
  if (Py_FinalizeEx() != 0) log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Script, "python finalised with errors");
  zu_ASSERT(array_is_empty(impl->api_replies));
  zu_ASSERT(array_is_empty(impl->api_events));
  pythoninterp_drop_messages(*impl);
  array_free(impl->api_replies);
  array_free(impl->api_events);
  string_free(impl->out_line);
  string_free(impl->err_line);
  msgnode_free(impl->node);
  msgwriter_free(impl->writer);
  impl->~pythoninterpimpl_t();
  memory_free(impl);
}

bool check(pythoninterp_t& h) { return zu_ASSERT_TEXT(h.impl != nullptr, "obj.impl != nullptr"); }

// The values of a run that Python holds; released together at the end.
struct runobjects_t {
  PyObject* globals = nullptr;
  PyObject* code = nullptr;
  PyObject* result = nullptr;
};

void set_argv(const string_t& path, const stringarray_t& argv) {
  PyObject* list = PyList_New(0);
  if (!list) {
    PyErr_Clear();
    return;
  }
  PyObject* first = PyUnicode_FromString(string_cstr(path));
  if (first) PyList_Append(list, first);
  Py_XDECREF(first);
  for (u64 i = 0; i < stringarray_size(argv); ++i) {
    const string_t& arg = stringarray_get(argv, i);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Script, "script argv[%llu]: %s", static_cast<unsigned long long>(i),
               string_cstr(arg));
    PyObject* item = PyUnicode_FromString(string_cstr(arg));
    if (item) PyList_Append(list, item);
    Py_XDECREF(item);
  }
  if (PySys_SetObject("argv", list) != 0) PyErr_Clear();
  Py_DECREF(list);
  PyErr_Clear();
}

bool set_item(PyObject* dict, const char* name, const char* value) {
  PyObject* v = PyUnicode_FromString(value);
  const bool ok = v && PyDict_SetItemString(dict, name, v) == 0;
  Py_XDECREF(v);
  return ok;
}

// Fresh globals for every run: what one script defines is gone for the next, and
// its functions see its module-level names (a separate locals mapping would hide
// them from every function the script defines).
PyObject* make_globals(const string_t& path, const stringarray_t& locals) {
  PyObject* globals = PyDict_New();
  if (!globals || PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0 ||
      !set_item(globals, "__name__", "__main__") || !set_item(globals, "__file__", string_cstr(path))) {
    Py_XDECREF(globals);
    PyErr_Clear();
    return nullptr;
  }
  bool ok = true;
  for (u64 i = 0; i + 1 < stringarray_size(locals); i += 2) {
    const string_t& name = stringarray_get(locals, i);
    const string_t& value = stringarray_get(locals, i + 1);
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Script, "script parameter [%s]: \"%s\"", string_cstr(name),
               log_quote(logquote_t(), value));
    ok = set_item(globals, string_cstr(name), string_cstr(value)) && ok;
  }
  if (!ok) {
    PyErr_Clear();
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to set script parameters");
  }
  return globals;
}

// Marks the calling thread as the one a stop interrupts; a stop that came first
// interrupts the script before its first instruction.
void enter_script(pythoninterpimpl_t& impl) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  impl.script_thread = PyThread_get_thread_ident();
  if (impl.is_stopped) PyThreadState_SetAsyncExc(impl.script_thread, PyExc_KeyboardInterrupt);
}

// After this no stop reaches the thread; one that arrived after the script's last
// instruction is taken back so it cannot fire in the clean-up.
void leave_script(pythoninterpimpl_t& impl) {
  std::lock_guard<std::mutex> lock(impl.mutex);
  if (impl.script_thread) PyThreadState_SetAsyncExc(impl.script_thread, nullptr);
  impl.script_thread = 0;
}

// The pending SystemExit's code, taken and cleared: a text is logged as an Error, a
// number other than 0 as the exit status; None and 0 say nothing.
void log_exit_reason() {
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
  PyErr_Clear();
  if (code && PyLong_Check(code)) {
    const long status = PyLong_AsLong(code);
    if (status != 0) log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script exit status: %ld", status);
  } else if (code && code != Py_None) {
    PyObject* text = PyObject_Str(code);
    const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    if (utf8) log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "%s", log_quote_cstr(logquote_t(), utf8));
    Py_XDECREF(text);
  }
  PyErr_Clear();
  Py_XDECREF(code);
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
}

bool report_outcome(pythoninterpimpl_t& impl, runobjects_t& run, string_t& result) {
  if (run.result) {
    if (run.result == Py_None) {
      log_cstr(LOGLEVEL_Info, LOGCATEGORY_Script, "script completed");
    } else {
      PyObject* repr = PyObject_Repr(run.result);
      const char* text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
      if (text) string_set_cstr(result, text);
      PyErr_Clear();
      Py_XDECREF(repr);
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Script, "script completed, result:\n%s", log_quote(logquote_t(), result));
    }
    return true;
  }
  if (!PyErr_Occurred()) return false;  // nothing ran; the reason is logged
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    // Printing a SystemExit would end the process; its reason is logged as Python
    // would print it, so `raise SystemExit("no camera found")` says why.
    log_exit_reason();
    log_cstr(LOGLEVEL_Warning, LOGCATEGORY_Script, "script exited");
    return false;
  }
  string_set_cstr(impl.err_line, "script failed, reported error:\n");
  // Without sys.last_traceback: the failed run's frames must not outlive it.
  impl.collecting = true;
  PyErr_PrintEx(0);
  impl.collecting = false;
  PyErr_Clear();
  pythoninterp_flush(impl.err_line, LOGLEVEL_Error);
  return false;
}

// The script's source with its own file name, so tracebacks show its lines.
bool compile_script(runobjects_t& run, const string_t& path, const string_t& source) {
  if (std::strlen(string_cstr(source)) != string_length(source)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script file holds a NUL byte: %s", string_cstr(path));
    return false;
  }
  run.code = Py_CompileStringExFlags(string_cstr(source), string_cstr(path), Py_file_input, nullptr, -1);
  return run.code != nullptr;
}

}  // namespace

pythoninterpimpl_t* pythoninterp_current() { return g_impl.load(); }

bool pythoninterp_acquire(pythoninterp_t& out) {
  out.impl = static_cast<pythoninterpimpl_t*>(get_userctx(kInterpSlot, interp_alloc, interp_free));
  return out.impl != nullptr;
}

bool pythoninterp_is_initialised() { return g_impl.load() != nullptr; }

bool pythoninterp_run(pythoninterp_t& h, const string_t& path, const stringarray_t& argv,
                      const stringarray_t& locals, string_t& result) {
  if (!check(h)) return false;
  pythoninterpimpl_t& impl = *h.impl;
  zu_ASSERT_TEXT(stringarray_size(locals) % 2 == 0, "stringarray_size(locals) % 2 == 0");
  zu_ASSERT(array_is_empty(impl.api_replies) && array_is_empty(impl.api_events));
  string_clear(result);
  string_t source;
  string_init(source);
  s64 timestamp = 0;
  if (!filesys_load_text_str(path, source, timestamp)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "unable to read script: %s", string_cstr(path));
    string_free(source);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!zu_ASSERT_TEXT(!impl.is_running, "!impl.is_running")) {
      string_free(source);
      return false;
    }
    impl.is_running = true;
  }
  PyGILState_STATE gil = PyGILState_Ensure();
  const int redirected = PyRun_SimpleStringFlags(kRedirect, nullptr);
  if (redirected != 0) log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to redirect python output to log: %d", redirected);
  set_argv(path, argv);
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Script, "starting script: %s", string_cstr(path));
  runobjects_t run;
  run.globals = make_globals(path, locals);
  string_clear(impl.out_line);
  string_clear(impl.err_line);
  PyErr_Clear();
  msgnode_set_name(impl.node.id, ZU_STR("interp"));
  msgnode_attach(impl.node, pythoninterp_on_message, &impl);
  const u32 hub = impl.hub_id.load();  // the run unsubscribes from the hub it subscribed to
  if (hub) msgnode_subscribe(impl.node, hub);

  if (run.globals && compile_script(run, path, source)) {
    enter_script(impl);
    run.result = PyEval_EvalCode(run.code, run.globals, run.globals);
    leave_script(impl);
  } else if (!run.globals) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to create the script's globals");
  }

  if (hub) msgnode_unsubscribe(impl.node, hub);
  msgnode_detach(impl.node);
  pythoninterp_flush(impl.out_line, LOGLEVEL_Info);
  pythoninterp_flush(impl.err_line, LOGLEVEL_Error);
  const bool ok = report_outcome(impl, run, result);

  PyErr_Clear();
  Py_XDECREF(run.result);
  Py_XDECREF(run.code);
  if (run.globals) PyDict_Clear(run.globals);  // breaks the cycles through its functions
  Py_XDECREF(run.globals);
  if (PyRun_SimpleStringFlags(kRestore, nullptr) != 0) PyErr_Clear();
  PyGILState_Release(gil);
  pythoninterp_drop_messages(impl);
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.is_running = false;
  }
  string_free(source);
  return ok;
}

void pythoninterp_stop(pythoninterp_t& h) {
  if (!check(h)) return;
  pythoninterpimpl_t& impl = *h.impl;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // Kept while nothing runs, the flag would fail the next script sent.
    if (!impl.is_running) return;
    impl.is_stopped = true;
    if (!impl.script_thread) return;  // the script's start sees the flag
  }
  // With the interpreter lock the script thread stands between two instructions
  // (or waits without the lock), so its id stays valid while the exception is set.
  PyGILState_STATE gil = PyGILState_Ensure();
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.script_thread) PyThreadState_SetAsyncExc(impl.script_thread, PyExc_KeyboardInterrupt);
  }
  PyGILState_Release(gil);
}

void pythoninterp_ask_end(pythoninterp_t& h) {
  if (!check(h)) return;
  std::lock_guard<std::mutex> lock(h.impl->mutex);
  if (h.impl->is_running) h.impl->is_stopped = true;
}

bool pythoninterp_is_stopped(pythoninterp_t& h) {
  if (!check(h)) return false;
  std::lock_guard<std::mutex> lock(h.impl->mutex);
  return h.impl->is_stopped;
}

void pythoninterp_clear_stop(pythoninterp_t& h) {
  if (!check(h)) return;
  std::lock_guard<std::mutex> lock(h.impl->mutex);
  zu_ASSERT_TEXT(h.impl->is_stopped, "impl.is_stopped");
  h.impl->is_stopped = false;
}

bool pythoninterp_is_running(pythoninterp_t& h) {
  if (!check(h)) return false;
  std::lock_guard<std::mutex> lock(h.impl->mutex);
  return h.impl->is_running;
}

void pythoninterp_set_hub(pythoninterp_t& h, u32 hub_id) {
  if (check(h)) h.impl->hub_id.store(hub_id);
}

void pythoninterp_find_docstring(const string_t& source, string_t& text) {
  string_clear(text);
  const char* s = string_cstr(source);
  const u64 n = string_length(source);
  if (n < 7) return;
  u64 first = n;
  for (u64 i = 0; i + 3 <= n; ++i)
    if (s[i] == '"' && s[i + 1] == '"' && s[i + 2] == '"') {
      first = i;
      break;
    }
  u64 last = n;
  for (u64 i = n - 3 + 1; i-- > 0;)
    if (s[i] == '"' && s[i + 1] == '"' && s[i + 2] == '"') {
      last = i;
      break;
    }
  // At least one character between the two: the first block that can close,
  // closed as late as possible.
  if (first == n || last == n || last < first + 4) return;
  string_set_n(text, s + first + 3, last - first - 3);
}

bool pythoninterp_read_docstring(pythoninterp_t&, const string_t& path, string_t& text) {
  string_clear(text);
  string_t source;
  string_init(source);
  s64 timestamp = 0;
  const bool ok = filesys_load_text_str(path, source, timestamp);
  if (ok) pythoninterp_find_docstring(source, text);
  string_free(source);
  return ok;
}

}  // namespace zu
