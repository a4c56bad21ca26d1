// Program entry: identity, command line, one instance per user, the core runtime,
// then the application context runs the logic, whose result is the exit code.
#include <cstdio>
#include <cstdlib>

#include "zu/app/app_cmdline.h"
#include "zu/app/app_context.h"
#include "zu/app/app_info.h"
#include "zu/app/app_instance.h"
#include "zu/app/app_logic.h"
#include "zu/core/core_log.h"
#include "app_tray.h"
#include "gui/gui_application.h"
#include "gui/scene/scene_selftest.h"

int main(int argc, char** argv) {
  zu::set_appinfo(&zu::tavrix4_appinfo);
  if (!zu::cmdline_parse(argc, argv)) return 0;
  zu::scene_selftest_register();
  if (zu::check_single_instance()) {
    // A headless instance has no window to raise; a windowed one is asked to.
    if (!zu::cmdline_is_cli()) zu::instance_ask_raise();
    std::printf("Tavrix4 already running\n");
    return 0;
  }
  const zu::appinfo_t* info = zu::get_appinfo();
  zu::context_create();
  zu::context_init(info->display_name, info->version, zu::CONTEXTFLAG_LogFiles);
  zu::appcontext_t app;
  zu::appcontext_acquire(app);
  zu::gui_resources_init();  // the tray's icon too
  zu::applogic_set_cli_runner(*zu::appcontext_logic(app), zu::tray_run);
  zu::applogic_set_gui_runner(*zu::appcontext_logic(app), zu::gui_run);
  const int result = zu::appcontext_run(app);
  // A script thread left behind still uses the interpreter, which the context's
  // teardown would finalise under it: the stores are saved and the log flushed, so
  // the process ends here.
  if (zu::appcontext_logic(app)->abandoned) {
    zu::log_flush();
    std::_Exit(result);
  }
  zu::appcontext_release(app);
  zu::context_destroy();
  return result;
}
