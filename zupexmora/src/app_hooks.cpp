// Crash hook and update check of this platform.
#include "zu/app/app_hooks.h"

#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_path.h"

namespace zu {
namespace {
crashreporter_t* g_crashreporter = nullptr;  // the one armed hook
}

// The core's handler flushes what the log still buffers before its crash line and
// leaves a backtrace in "<stem>_crash.txt" beside the log file.
void crashreporter_init(crashreporter_t& hook, const string_t& id_name, const string_t& version,
                        const string_t& application_id, const string_t& crash_database) {
  (void)id_name, (void)version, (void)application_id, (void)crash_database;  // names for a report service
  if (!zu_ASSERT(g_crashreporter == nullptr)) return;
  pathparts_scope dump;
  pathparts_joinf_path(dump.get(), context_data_folder(), "%s_crash.txt", string_cstr(context_file_stem()));
  crash_install_handler(dump.get().path);
  hook.armed = true;
  g_crashreporter = &hook;
}

void crashreporter_free(crashreporter_t& hook) {
  if (!hook.armed) return;
  zu_ASSERT(g_crashreporter == &hook);
  g_crashreporter = nullptr;
  hook.armed = false;
}

bool crashreporter_is_armed() { return g_crashreporter != nullptr; }

void updater_start(updater_t& updater, bool check_now, const string_t& public_key, const string_t& feed_url) {
  (void)public_key, (void)feed_url;
  updater.check_now = check_now;
  if (check_now)
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "update check is not available on this platform");
}

void updater_check_with_ui(updater_t&) {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "update check is not available on this platform");
}

void updater_cleanup(updater_t& updater) { updater.check_now = false; }

}  // namespace zu
