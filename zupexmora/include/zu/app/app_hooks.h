#pragma once
// The crash-report and update-check hooks. Here a crash is reported by the core's
// crash handler, which writes a backtrace beside the log and flushes the log
// file; updates come from the system's package manager, so the update check
// only says that it is not available and never downloads or runs anything.
#include "zu/core/core_string.h"

namespace zu {

struct crashreporter_t {
  bool armed;
};

struct updater_t {
  bool check_now;
};

void crashreporter_init(crashreporter_t& hook, const string_t& id_name, const string_t& version,
                        const string_t& application_id, const string_t& crash_database);
void crashreporter_free(crashreporter_t& hook);
bool crashreporter_is_armed();

void updater_start(updater_t& updater, bool check_now, const string_t& public_key, const string_t& feed_url);
void updater_check_with_ui(updater_t& updater);
void updater_cleanup(updater_t& updater);

}  // namespace zu
