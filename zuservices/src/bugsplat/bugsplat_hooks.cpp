// The crash hook and the update check of this platform.
#include "zu/bugsplat/bugsplat_hooks.h"

#include <string>

#include "zu/core/core_context.h"
#include "zu/core/core_log.h"
#include "zu/core/core_path.h"

namespace zu {
namespace {
// Keeps one crash hook for the whole process, and answers update requests with a log line alone.
// Arming builds the report path and header from the application context, so that context must be
// set up first, then hands both to the core's crash handler; the query functions read the same
// three globals until freeing resets them.
crashreporter_t* g_crashreporter = nullptr;  // the one armed hook
std::string g_report_path;
std::string g_header;
}  // namespace

// The core's handler flushes what the log still buffers before its crash line and
// writes the header and a backtrace into the report.
void crashreporter_init(crashreporter_t& hook, const string_t& id_name, const string_t& version,
                        const string_t& application_id, const string_t& crash_database) {
  // A second hook leaves here with its armed flag untouched, so freeing it later, if it began
  // zeroed, does nothing.
  if (!zu_ASSERT(g_crashreporter == nullptr)) return;
  pathparts_scope report;
  // A file stem of "hooks" gives "hooks_crash.txt" in the data folder.
  pathparts_joinf_path(report.get(), context_data_folder(), "%s_crash.txt", string_cstr(context_file_stem()));
  g_report_path = string_cstr(report.get().path);
  g_header = std::string("application: ") + string_cstr(id_name) + "\nversion: " + string_cstr(version) +
             "\napplication id: " + string_cstr(application_id) + "\nreport database: " + string_cstr(crash_database) +
             "\nlog: " + string_cstr(context_log_path().path) + "\n";
  crash_set_report_header(g_header.c_str());
  crash_install_handler(report.get().path);
  hook.armed = true;
  // The address is kept, so the hook must not move or go away before it is freed.
  g_crashreporter = &hook;
}

void crashreporter_free(crashreporter_t& hook) {
  if (!hook.armed) return;
  zu_ASSERT(g_crashreporter == &hook);
  crash_set_report_header(nullptr);
  g_crashreporter = nullptr;
  g_report_path.clear();
  g_header.clear();
  hook.armed = false;
}

bool crashreporter_is_armed() { return g_crashreporter != nullptr; }
std::string crashreporter_report_path() { return g_report_path; }
std::string crashreporter_header() { return g_header; }

void updater_start(updater_t& updater, bool check_now, const string_t& public_key, const string_t& feed_url) {
  (void)public_key, (void)feed_url;
  // The flag is only stored; true also logs one line, false logs nothing.
  updater.check_now = check_now;
  if (check_now)
    log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "update check is not available on this platform");
}

void updater_check_with_ui(updater_t&) {
  log_cstr(LOGLEVEL_Info, LOGCATEGORY_App, "update check is not available on this platform");
}

void updater_cleanup(updater_t& updater) { updater.check_now = false; }

}  // namespace zu
