// Program entry. The application context, grid and windows join as their
// subsystems are built; for now the entry brings the core runtime up with its
// identity and takes it down again.
#include <cstdio>
#include <cstring>

#include "zu/core/core_context.h"
#include "zu/core/core_platform.h"

namespace {
constexpr const char* k_display_name = "Tavrix 4";
constexpr const char* k_version = "v4.28";
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-v") || !std::strcmp(argv[i], "--version")) {
      std::printf("%s (%s) %s %s\n", k_display_name, k_version, zu::PLATFORM_ID, __DATE__);
      return 0;
    }
  }
  zu::context_create();
  zu::string_t name, version;
  zu::string_init_const(name, k_display_name);
  zu::string_init_const(version, k_version);
  zu::context_init(name, version, zu::CONTEXTFLAG_LogFiles);
  zu::log_cstr(zu::LOGLEVEL_Info, zu::LOGCATEGORY_App, "core runtime started; no application subsystems yet");
  zu::context_destroy();
  return 0;
}
