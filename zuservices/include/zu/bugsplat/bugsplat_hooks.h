#pragma once
// The crash-report and update-check hooks of the application context. On this
// platform the crash report is the core's crash handler: a fatal signal leaves
// "<stem>_crash.txt" beside the log, headed by the program's name, version,
// application id and report database and the path of the log it flushed, so the
// one file says what crashed and where the rest is; nothing is sent anywhere.
// Updates come from the system's package manager, so the update check only says
// that it is not available and never downloads or runs anything.
#include "zu/core/core_string.h"

namespace zu {

struct crashreporter_t {
  bool armed;
};

struct updater_t {
  bool check_now;
};

// Arms the one crash hook of the process (a second one is refused with an assertion).
void crashreporter_init(crashreporter_t& hook, const string_t& id_name, const string_t& version,
                        const string_t& application_id, const string_t& crash_database);
void crashreporter_free(crashreporter_t& hook);
bool crashreporter_is_armed();
// The report's path, and the header a crash writes at its top (empty when disarmed).
std::string crashreporter_report_path();
std::string crashreporter_header();

void updater_start(updater_t& updater, bool check_now, const string_t& public_key, const string_t& feed_url);
void updater_check_with_ui(updater_t& updater);
void updater_cleanup(updater_t& updater);

}  // namespace zu
