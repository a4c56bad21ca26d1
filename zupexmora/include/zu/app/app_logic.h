#pragma once
// The application logic: brings every part up in a fixed order, chooses how the
// process runs (self-test, headless tray application or window), drives what is
// not event-driven from one periodic tick on the main thread, reports what
// changed as a word of change bits, owns the worker threads and takes everything
// down in a fixed order. Front ends (tray, window) register their runner and
// their clipboard reader; the logic itself needs no window system.
#include <regex.h>

#include <atomic>

#include "zu/app/app_ids.h"
#include "zu/camera/camera_photo.h"
#include "zu/core/core_msgnode.h"
#include "zu/core/core_stats.h"
#include "zu/core/core_thread.h"
#include "zu/grid/grid.h"

namespace zu {

enum appthread_t : u32 {
  APPTHREAD_Image = 1,
  APPTHREAD_Barcode = 2,
  APPTHREAD_Python = 3,
  APPTHREAD_Camera = 5,
};
constexpr u32 APPTHREAD_Count = 6;
constexpr u32 APPLOGIC_NUM_NODES = APPTHREAD_Count + 1;  // node 0 is the logic's own
constexpr s64 APPLOGIC_ScriptGraceMs = 2000;
constexpr s64 APPLOGIC_ScriptJoinMs = 3000;

// What the tick compares from one tick to the next.
struct logicfigures_t {
  s32 sequence_num;
  s32 batch_num;
  s32 network_status;
  s32 network_port;
  std::string network_address;
  std::string network_trouble;  // the link's reason and discovery's send error, shown by the node panel
  bool camera_lost;
  u32 cameras[3];    // connected, available, lost
  u32 nodes[3];      // connected, pending, unresponsive
  f64 transfers[3];  // pending, active, progress
  f64 rates[2];      // network in, out
};

struct applogic_t;
struct grid_t;
class GUIApplication;
// Runs a front end's event loop (tray or window) and returns its exit code; 1
// when it cannot start.
using applogic_runner_fn = int (*)(applogic_t& logic);
// Reads the clipboard's plain text as UTF-8; false when there is none.
using applogic_clipboard_fn = bool (*)(string_t& out, void* userctx);

// What the window hears of the grid through the logic: a photo taken on a
// camera, a photo changed (the screen saver is woken), a photo file written here,
// and a written photo whose name failed the validation expression.
struct applogicfrontend_t {
  void* userctx;
  void (*photo_taken)(void*, gridphoto_t*);
  void (*photo_updated)(void*, gridphoto_t*);
  void (*photo_saved)(void*, gridphoto_t*);
  void (*filename_invalid)(void*, gridphoto_t*);
};

struct applogic_t {
  bool first_tick;
  bool validation_active;
  bool validation_compiled;
  regex_t validation;
  logicfigures_t last;
  version_t options_seen;
  ratecounter_t stats;
  msgnode_t nodes[APPLOGIC_NUM_NODES];
  thread_t threads[APPTHREAD_Count];
  gridlistener_t listener;  // the logic's callbacks into the grid
  applogic_runner_fn cli;
  applogic_runner_fn gui;
  applogic_clipboard_fn clipboard;
  void* clipboard_userctx;
  bool running_cli;  // the tray's loop runs
  bool running_gui;
  applogicfrontend_t frontend;
  GUIApplication* gui_app;  // the windowed application while it runs
  u32 script_hub;  // the API hub's node id, where scripts send their requests
  // At shutdown a running script is asked to end and given `script_grace_ms` to do
  // so before it is interrupted; a script thread still there `script_join_ms` later
  // (a script asleep in a C call) is left behind and `abandoned` says so.
  s64 script_grace_ms;
  s64 script_join_ms;
  bool abandoned;
  // The numbering is saved as it changes, at most once a second, so that a node
  // killed without its shutdown does not give the next photos used names.
  bool numbering_unsaved;
  bool numbering_save_failed;  // the last attempt failed and said so
  timer_t numbering_timer;     // runs for a second after each save
};

void applogic_init_members(applogic_t& logic);
void applogic_free(applogic_t& logic);

int applogic_run(applogic_t& logic);
bool applogic_init(applogic_t& logic);
int applogic_run_selftest(applogic_t& logic);
int applogic_run_cli(applogic_t& logic);
int applogic_run_gui(applogic_t& logic);
void applogic_shutdown(applogic_t& logic);

// One tick; the budget is how long it may dispatch messages.
u32 applogic_update(applogic_t& logic, s64 budget, timeunit_t unit);
// Steps 7-10 of the tick: the bits for what differs from the last figures, which
// then become the last figures. Numbering differences are copied into the options.
u32 applogic_compare(applogic_t& logic, const logicfigures_t& now);
// The figures of this tick from the parts that provide them.
void applogic_figures(applogic_t& logic, logicfigures_t& out);
// The tick's numbering save: `changed` when this tick copied new numbers into the
// options; saves when some are unsaved and no save happened in the last second.
void applogic_save_numbering(applogic_t& logic, bool changed);

msgnode_t* applogic_start_image_thread(applogic_t& logic);
msgnode_t* applogic_start_barcode_thread(applogic_t& logic);
// Starts Python on the calling (main) thread first; null when it cannot run.
msgnode_t* applogic_start_python_thread(applogic_t& logic);
// The API hub gives its node id when it opens; scripts started later use it.
void applogic_set_script_hub(applogic_t& logic, u32 hub_id);
// Sends one script file to the script thread from `from` (the logic's node when
// null); the answer comes back to that node. False, with the reason logged, when
// the file does not exist or the request cannot be sent.
bool applogic_run_script(applogic_t& logic, const string_t& path, msgnode_t* from);
void applogic_start_camera_thread(applogic_t& logic);
bool applogic_thread_is_running(const applogic_t& logic, u32 slot);

void applogic_set_cli_runner(applogic_t& logic, applogic_runner_fn fn);
void applogic_set_gui_runner(applogic_t& logic, applogic_runner_fn fn);
void applogic_set_clipboard(applogic_t& logic, applogic_clipboard_fn fn, void* userctx);
// Null clears the hooks.
void applogic_set_frontend(applogic_t& logic, const applogicfrontend_t* hooks);
// The windowed application registers itself while it exists; null otherwise.
void applogic_set_gui(applogic_t& logic, GUIApplication* app);
GUIApplication* applogic_gui(const applogic_t& logic);
// Qt's plug-in folder, application and organisation names and the "icons" search
// paths (data folder first, then the built-in resources).
void applogic_setup_qt();

void applogic_autofill_from_clipboard(applogic_t& logic);
void applogic_compile_filename_validation(applogic_t& logic);
// The validation pattern compiled as saved photo names are matched against it
// (POSIX extended); false when it does not compile. The options dialog checks
// the operator's text with it, so what it calls valid is what the logic takes.
bool filenamevalidation_compile(regex_t& out, const string_t& pattern);
// True when the photo's name passes (or no validation is in force).
bool applogic_on_photo_saved(applogic_t& logic, const photo_t& photo);

// The API hub and its links: opened after the grid starts, reconfigured when the
// options change, polled every tick; the links close before the network link,
// the hub after it, all before the grid stops.
void applogic_open_api(grid_t& grid);
void applogic_reconfigure_api();
void applogic_update_api();
// The tick's last step: waits up to `amount` for a message or a request from
// outside and serves what came.
void applogic_wait(s64 amount, timeunit_t unit);
void applogic_close_api_links();
void applogic_close_api(grid_t& grid);

// Console signals (SIGINT, SIGTERM, SIGHUP) set the exit flag.
void applogic_install_signals();
void applogic_restore_signals();
bool applogic_exit_requested();
void applogic_on_signal(int sig);
// For tests: clears the flag.
void applogic_clear_exit();

}  // namespace zu
