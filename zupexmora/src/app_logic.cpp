// The logic's start-up, run selection, worker threads and shutdown. Everything
// here runs on the main thread.
#include "zu/app/app_logic.h"

#include <chrono>
#include <clocale>
#include <thread>

#include <QCoreApplication>
#include <QDir>

#include "zu/app/app_barcode.h"
#include "zu/app/app_cmdline.h"
#include "zu/app/app_icons.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_migration.h"
#include "zu/app/app_qt.h"
#include "zu/app/app_selftest.h"
#include "zu/app/app_python.h"
#include "zu/app/app_scriptthread.h"
#include "zu/app/app_settings.h"
#include "zu/app/app_threads.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_msgregistry.h"

namespace zu {
namespace {

// Brings the program up, runs the self-test, the tray or the windowed front end, and takes
// everything down again in a fixed order. applogic_run drives this and expects
// applogic_init_members to have run before it; applogic_free comes after it. The grid reports back
// through a listener that forwards photo events to the front end's hooks. Worker threads start on
// demand: the thread in a slot owns nodes[slot + 1], while nodes[0] belongs to the main thread.
// Their arguments sit in this static array because a thread may read them after the call that
// started it has returned.
appthreadarg_t g_thread_args[APPTHREAD_Count];

// Handler of nodes[0], the sender of script requests that name no node of their own; what comes
// back to it is dropped.
void ignore_message(msgnode_t*, const msg_t*, void*) {}

void on_photo_taken(void* userctx, gridphoto_t* photo) {
  const applogicfrontend_t& hooks = static_cast<applogic_t*>(userctx)->frontend;
  if (hooks.photo_taken) hooks.photo_taken(hooks.userctx, photo);
}

void on_photo_updated(void* userctx, gridphoto_t* photo) {
  const applogicfrontend_t& hooks = static_cast<applogic_t*>(userctx)->frontend;
  if (hooks.photo_updated) hooks.photo_updated(hooks.userctx, photo);
}

void on_photo_saved(void* userctx, gridphoto_t* photo) {
  applogic_t& logic = *static_cast<applogic_t*>(userctx);
  // A copy, not a reference: both calls below use the same set of hooks even if photo_saved
  // replaces the front end's.
  const applogicfrontend_t hooks = logic.frontend;
  if (hooks.photo_saved) hooks.photo_saved(hooks.userctx, photo);
  // The name check stands first so that it runs, and logs a mismatch, even when no
  // filename_invalid hook is set.
  if (!applogic_on_photo_saved(logic, photo->photo) && hooks.filename_invalid)
    hooks.filename_invalid(hooks.userctx, photo);
}

// Another node distributed its options: take them and keep them.
void on_options_updated(void*, const gridoptions_t* from) {
  appoptions_t& options = app_options();
  appoptions_pull(options, *from);
  appoptions_save(options);
}

// The grid tells at most once a minute that a camera's metadata changed.
void on_database_changed(void*) { grid_save_database(app_grid(), app_options().database_path.path); }

void listener_fill(applogic_t& logic) {
  gridlistener_init(logic.listener);
  // The photo callbacks cast this back to applogic_t, so logic must not move or go away before
  // applogic_shutdown removes the listener.
  logic.listener.userctx = &logic;
  logic.listener.on_options_updated = on_options_updated;
  logic.listener.on_database_changed = on_database_changed;
  logic.listener.on_photo_saved = on_photo_saved;
  logic.listener.on_photo_taken = on_photo_taken;
  logic.listener.on_photo_updated = on_photo_updated;
}

struct workerinfo_t {
  const char* log_line;
  string_t thread_name;
  thread_fn body;
};

msgnode_t* start_worker(applogic_t& logic, u32 slot, const workerinfo_t& info) {
  msgnode_t& node = logic.nodes[slot + 1];
  // Asking again for a running worker is harmless: the caller gets the same node and the arguments
  // stay untouched.
  if (thread_is_running(logic.threads[slot])) return &node;
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, info.log_line);
  g_thread_args[slot].node = &node;
  // The hub as known at the start; a later change reaches scripts through applogic_set_script_hub
  // instead.
  g_thread_args[slot].hub_id = logic.script_hub;
  if (!thread_start(logic.threads[slot], info.thread_name, info.body, &g_thread_args[slot])) return nullptr;
  // Callers send to the returned node at once, so it has to be attached first. The wait has no
  // limit: a thread body that never attached its node would block the main thread here.
  msgnode_wait_attached(node, 0, TIMEUNIT_Infinite);
  return &node;
}

}  // namespace

void applogic_setup_qt() {
  const appinfo_t* info = get_appinfo();
  path_t plugins;
  path_init(plugins);
  path_set_folder(plugins, FOLDER_Exe);
  path_append(plugins, ZU_STR("plugins"));
  QString text;
  // In front of the system's plug-in folders, not instead of them: a program run
  // from the system's Qt finds its platform plug-ins there.
  QCoreApplication::addLibraryPath(qstring_from_path(text, plugins));
  path_free(plugins);
  QCoreApplication::setApplicationName(qstring_from_string(text, info->id_name));
  QCoreApplication::setOrganizationName(qstring_from_string(text, info->organisation));
  QCoreApplication::setOrganizationDomain(qstring_from_string(text, info->organisation_domain));
  // The data folder's pictures come first, unless one of them could hang or stall
  // whoever opens it: then none of them is used.
  QStringList icons{qstring_from_path(text, context_data_folder()), QStringLiteral(":")};
  // The data folder is still at the front here, which removeFirst below relies on; once it is gone
  // only ":", the resources built into the program, is left.
  if (!appicons_folder_usable(icons.front() + QStringLiteral("/icons"))) {
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_App, "icons in the data folder are not used");
    icons.removeFirst();
  }
  // A name such as "icons:icons/a.png" is looked up as icons/a.png under the data folder, then as
  // ":/icons/a.png".
  QDir::setSearchPaths(QStringLiteral("icons"), icons);
}

namespace {

// Ties a command-line test to the option it switches on; the member pointer lets one loop in
// applogic_init serve every row.
struct override_t {
  bool (*given)();
  bool appoptions_t::*member;
  const char* log_line;
};
constexpr override_t kOverrides[] = {
    {cmdline_is_grid, &appoptions_t::enableNetwork, "enabling option: GRID networking"},
    {cmdline_is_api, &appoptions_t::enableAPI, "enabling option: External API"},
    {cmdline_is_lightroom, &appoptions_t::enableLightroomPlugin, "enabling option: Lightroom plugin support"},
};

}  // namespace

void applogic_init_members(applogic_t& logic) {
  logic.first_tick = true;
  logic.validation_active = false;
  logic.validation_compiled = false;
  logic.last = logicfigures_t{};
  // A port of 0 or more differs from -1, so the first comparison in applogic_compare reports the
  // network as changed.
  logic.last.network_port = -1;
  version_init(logic.options_seen);
  ratecounter_init(logic.stats);
  for (msgnode_t& node : logic.nodes) msgnode_init(node);
  // applogic_shutdown joins the threads whose impl is set, so a slot that was never started must
  // hold null.
  for (thread_t& t : logic.threads) t.impl = nullptr;
  logic.cli = nullptr;
  logic.gui = nullptr;
  logic.clipboard = nullptr;
  logic.clipboard_userctx = nullptr;
  logic.running_cli = false;
  logic.running_gui = false;
  logic.frontend = applogicfrontend_t{};
  logic.gui_app = nullptr;
  logic.script_hub = 0;
  logic.script_grace_ms = APPLOGIC_ScriptGraceMs;
  logic.script_join_ms = APPLOGIC_ScriptJoinMs;
  logic.abandoned = false;
  logic.numbering_unsaved = false;
  logic.numbering_save_failed = false;
  timer_init(logic.numbering_timer);
}

void applogic_free(applogic_t& logic) {
  zu_ASSERT(!logic.running_cli && !logic.running_gui);
  // regfree may only see a pattern that regcomp accepted; the flag records that, and clearing it
  // keeps a second call from freeing it twice.
  if (logic.validation_compiled) regfree(&logic.validation);
  logic.validation_compiled = false;
  version_free(logic.options_seen);
  ratecounter_free(logic.stats);
  for (msgnode_t& node : logic.nodes) msgnode_free(node);
  for (thread_t& t : logic.threads) thread_free(t);
}

int applogic_run(applogic_t& logic) {
  if (!applogic_init(logic)) return 1;
  int result = 0;
  // The self-test wins when the command line asks for both it and the tray application. Whatever
  // the chosen run returns, the shutdown below still follows and the value is passed on.
  if (cmdline_is_test()) {
    result = applogic_run_selftest(logic);
  } else if (cmdline_is_cli()) {
    result = applogic_run_cli(logic);
  } else {
    result = applogic_run_gui(logic);
  }
  applogic_shutdown(logic);
  return result;
}

// Never stops on a failure: each part logs its own and start-up goes on.
bool applogic_init(applogic_t& logic) {
  applogic_install_signals();
  appcontext_t ctx;
  appcontext_acquire(ctx);
  appversion_parse(*appcontext_version(ctx), get_appinfo()->version);
  log_channel_attach();
  os_identify();
  appsettings_from_environment();
  appids_register_all();
  msgnode_set_name(logic.nodes[0].id, ZU_STR("logic"));
  msgnode_attach(logic.nodes[0], ignore_message, &logic);

  appoptions_t& options = *appcontext_options(ctx);
  appoptions_defaults(options);
  appoptions_load(options);
  const bool migrated = appmigration_run(options);
  // After loading and migration, so that a stored "off" cannot undo the command line. An option
  // that was not given keeps its stored value; nothing is switched off here.
  for (const override_t& o : kOverrides) {
    if (!o.given()) continue;
    appoptions_force(options, o.member);
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, o.log_line);
  }
  listener_fill(logic);
  grid_t& grid = *appcontext_grid(ctx);
  // Added before the database is loaded and the grid starts, so that no event from then on goes by
  // unheard.
  grid_add_listener(grid, &logic.listener);
  grid_load_database(grid, options.database_path.path, migrated);
  grid_start(grid);
  // This also stores the hub's id through applogic_set_script_hub, so it has to come before any
  // script thread starts.
  applogic_open_api(grid);
  grid_add_barcode(grid, nullptr, options.barcode);  // an empty text makes no record
  camerapresets_load(*appcontext_presets(ctx), options.presets_path.path);
  scriptparameters_load(*appcontext_scriptparameters(ctx), options.scriptparameters_path.path);
  // The hooks are set before the barcode side opens, so that it has the grid to report to from the
  // start.
  appbarcode_set_grid(*appcontext_barcode(ctx), appbarcode_grid_hooks(grid));
  appbarcode_open(*appcontext_barcode(ctx));
  ratecounter_start(logic.stats);
  // The runner builds the application object later, and Qt looks for its platform plug-in at that
  // moment, so the library paths must be in place by now.
  applogic_setup_qt();
  return true;
}

int applogic_run_selftest(applogic_t& logic) {
  zu_ASSERT(!logic.running_cli && !logic.running_gui);
  // No runner is involved here to set the locale. With a decimal comma in force, C formatting
  // would turn 0.5 into "0,5".
  std::setlocale(LC_ALL, "C");
  return selftest_run();
}

namespace {
int run_front_end(applogic_t& logic, applogic_runner_fn runner, bool& running, const char* what) {
  // The two front ends exclude each other and cannot be nested; `running` refers to one of the two
  // flags tested here.
  zu_ASSERT(!logic.running_cli && !logic.running_gui);
  // The 1 becomes the result of applogic_run, which still shuts everything down in order.
  if (!runner) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_App, "the %s is not part of this build", what);
    return 1;
  }
  running = true;
  const int result = runner(logic);
  running = false;
  return result;
}
}  // namespace

// The runner builds the application object, sets the C locale, runs the loop.
int applogic_run_cli(applogic_t& logic) {
  return run_front_end(logic, logic.cli, logic.running_cli, "tray application");
}

int applogic_run_gui(applogic_t& logic) {
  return run_front_end(logic, logic.gui, logic.running_gui, "windowed application");
}

namespace {
// Waits up to `ms` for the script thread to end; true when it did.
bool script_thread_ends_within(applogic_t& logic, s64 ms) {
  // The steady clock keeps the limit right when the system time is set during the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The thread is tested before the deadline, so with ms = 0 a thread that has already ended still
  // counts as ended.
  while (thread_is_running(logic.threads[APPTHREAD_Python])) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The stores are saved by now. A script that did not end within its grace period
// is interrupted; one the interrupt cannot reach (asleep inside a C call such as
// time.sleep) is left behind, since waiting for it would hang the program.
void end_script_thread(applogic_t& logic, pythoninterp_t& interp) {
  // The script has already been asked to end, by pythoninterp_ask_end in applogic_shutdown; the
  // grace period gives it time for its own clean-up.
  if (script_thread_ends_within(logic, logic.script_grace_ms)) return;
  pythoninterp_stop(interp);
  if (script_thread_ends_within(logic, logic.script_join_ms)) return;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script thread did not end within %lld ms, leaving it",
             static_cast<long long>(logic.script_grace_ms + logic.script_join_ms));
  log_flush();
  thread_join(logic.threads[APPTHREAD_Python], 1, TIMEUNIT_Milliseconds);  // not joined: it goes on alone
  logic.abandoned = true;
}
}  // namespace

void applogic_shutdown(applogic_t& logic) {
  grid_t& grid = app_grid();
  ratecounter_stop(logic.stats);
  log_channel_detach();
  grid_close_node(grid, grid.local_node);  // no request reaches the camera thread now
  appoptions_t& options = app_options();
  // Options, database, presets and script parameters are written before any thread is waited for,
  // so a worker that is slow to end cannot cost them.
  appoptions_save(options);
  grid_save_database(grid, options.database_path.path);
  appcontext_t ctx;
  appcontext_acquire(ctx);
  camerapresets_save(*appcontext_presets(ctx), options.presets_path.path);
  scriptparameters_save(*appcontext_scriptparameters(ctx), options.scriptparameters_path.path);
  log_flush();
  appbarcode_close(*appcontext_barcode(ctx));
  // Only running workers get the end message; the loops in their thread bodies end on it, and the
  // joins at the bottom depend on that.
  for (u32 slot = 0; slot < APPTHREAD_Count; ++slot)
    if (thread_is_running(logic.threads[slot])) msg_send_eom(logic.nodes[slot + 1].id);
  // A script that polls check_status sees False now and ends with its own clean-up.
  pythoninterp_t interp;
  // The interpreter is acquired only for a running script thread, as acquiring it could otherwise
  // start Python during shutdown.
  const bool script = thread_is_running(logic.threads[APPTHREAD_Python]) && pythoninterp_acquire(interp);
  if (script) pythoninterp_ask_end(interp);
  msgnode_detach(logic.nodes[0]);
  // From here on the grid no longer calls back into logic while it is being closed.
  grid_remove_listener(grid, &logic.listener);
  // The links go before the hub and the hub before the grid, the reverse of the way they were
  // opened.
  applogic_close_api_links();
  appnetwork_close(*appcontext_network(ctx));
  applogic_close_api(grid);
  grid_stop(grid);
  // Whatever was attached to a message channel, nodes[0] included, must have been detached by the
  // steps above.
  zu_ASSERT(msgchannel_num_attached() == 0);
  if (script) end_script_thread(logic, interp);
  for (thread_t& t : logic.threads)
    if (t.impl) thread_join(t, 0, TIMEUNIT_Infinite);
}

msgnode_t* applogic_start_image_thread(applogic_t& logic) {
  return start_worker(logic, APPTHREAD_Image, workerinfo_t{"starting image thread", ZU_STR("zu image"), thread_image_main});
}

msgnode_t* applogic_start_barcode_thread(applogic_t& logic) {
  return start_worker(logic, APPTHREAD_Barcode,
                      workerinfo_t{"starting barcode thread", ZU_STR("zu barcode"), thread_barcode_main});
}

msgnode_t* applogic_start_python_thread(applogic_t& logic) {
  // Tested before the interpreter is acquired, so a call with the script thread running leaves
  // Python alone.
  if (thread_is_running(logic.threads[APPTHREAD_Python])) return &logic.nodes[APPTHREAD_Python + 1];
  // Python starts here, on the main thread, before the thread that runs scripts.
  pythoninterp_t interp;
  if (!pythoninterp_acquire(interp)) return nullptr;
  return start_worker(logic, APPTHREAD_Python,
                      workerinfo_t{"starting python thread", ZU_STR("zu script"), thread_python_main});
}

void applogic_set_script_hub(applogic_t& logic, u32 hub_id) {
  logic.script_hub = hub_id;
  pythoninterp_t interp;
  // The stored id serves a script thread started later. An interpreter that exists already is told
  // directly, and the first test keeps this call from starting Python just to pass on a number.
  if (pythoninterp_is_initialised() && pythoninterp_acquire(interp)) pythoninterp_set_hub(interp, hub_id);
}

bool applogic_run_script(applogic_t& logic, const string_t& path, msgnode_t* from) {
  if (!filesys_exists_str(path)) {
    // A relative path is taken from the folder the program was started in: say which.
    const QString here = QDir::currentPath();
    if (QDir::isRelativePath(QString::fromUtf8(string_cstr(path))))
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script file does not exist: %s (looked in %s)",
                 string_cstr(path), here.toUtf8().constData());
    else
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Script, "script file does not exist: %s", string_cstr(path));
    return false;
  }
  msgnode_t* worker = applogic_start_python_thread(logic);
  msgwriter_t w;
  msgwriter_init(w);
  msgwriter_lock(w);
  msg_t* request = nullptr;
  // The chain stops at the first failure, a missing worker included, and the writer is unlocked
  // and freed either way. True means the request was sent, not that the script has run.
  bool ok = worker && msgwriter_push(w, APPMSG_RunScript, MSGDATATYPE_Object) &&
            msgwriter_add_str(w, APPFIELD_Script, path) && msgwriter_pop(w, &request) &&
            msgnode_send_request(from ? *from : logic.nodes[0], worker->id, 0, request);
  msgwriter_unlock(w);
  msgwriter_free(w);
  if (!ok) log_cstr(LOGLEVEL_Error, LOGCATEGORY_Script, "failed to start script execution");
  return ok;
}

void applogic_start_camera_thread(applogic_t& logic) {
  if (thread_is_running(logic.threads[APPTHREAD_Camera])) return;
  const workerinfo_t camera{"starting camera thread", ZU_STR("zu camera"), thread_camera_main};
  msgnode_t* node = start_worker(logic, APPTHREAD_Camera, camera);
  if (!node) return;
  grid_t& grid = app_grid();
  // Connects the grid's local node to the camera thread, whose node is attached by the time
  // start_worker returns. applogic_shutdown undoes this before it saves.
  grid_open_node(grid, grid.local_node, ZU_STR("thread"), node->id, nullptr, nullptr, nullptr);
  appoptions_t& options = app_options();
  appoptions_apply(options);
  // The camera side numbers photos from these; both start where the options left them.
  grid_set_sequence_num(grid, u32(options.sequenceNum));
  grid_set_batch_num(grid, u32(options.batchNum));
  // Last, so that cameras are looked for only after the options and both numbers have been handed
  // over.
  grid_detect_cameras(grid);
}

bool applogic_thread_is_running(const applogic_t& logic, u32 slot) {
  // The bound is tested first, so a slot outside the array gives false instead of a read past its
  // end.
  return slot < APPTHREAD_Count && thread_is_running(logic.threads[slot]);
}

void applogic_set_cli_runner(applogic_t& logic, applogic_runner_fn fn) { logic.cli = fn; }
void applogic_set_gui_runner(applogic_t& logic, applogic_runner_fn fn) { logic.gui = fn; }
// A null fn turns clipboard autofill off. userctx is kept as a bare pointer and must stay valid as
// long as fn is set.
void applogic_set_clipboard(applogic_t& logic, applogic_clipboard_fn fn, void* userctx) {
  logic.clipboard = fn;
  logic.clipboard_userctx = userctx;
}

void applogic_set_frontend(applogic_t& logic, const applogicfrontend_t* hooks) {
  // The hooks are copied, so the caller's struct may go away, but what its userctx points to may
  // not. Null clears the set, and the photo callbacks then forward nothing.
  logic.frontend = hooks ? *hooks : applogicfrontend_t{};
}

void applogic_set_gui(applogic_t& logic, GUIApplication* app) { logic.gui_app = app; }
GUIApplication* applogic_gui(const applogic_t& logic) { return logic.gui_app; }

}  // namespace zu
