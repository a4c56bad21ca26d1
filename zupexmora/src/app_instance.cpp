// One instance per user: a lock file held with flock for the life of the process.
// The lock goes with the process however it ends, so a crash never leaves a stale
// lock behind, and the file lives in a folder of the user's own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "zu/app/app_cmdline.h"
#include "zu/app/app_info.h"
#include "zu/core/core_log.h"
#include "zu/core/core_platform.h"

namespace zu {
namespace {

int g_lock_fd = -1;

bool is_absolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

// Runs before the core starts, so it reads the environment itself; the data
// folder is the one the core derives later (application data + display name).
std::string instance_lock_path() {
  const appinfo_t* info = get_appinfo();
  const std::string name = std::string(string_cstr(info->file_stem)) + ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (is_absolute(runtime)) return std::string(runtime) + "/" + name;
  std::string folder;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (is_absolute(data)) {
    folder = data;
  } else if (is_absolute(home)) {
    folder = std::string(home) + "/.local/share";
  } else {
    return std::string();
  }
  folder += "/";
  folder += string_cstr(info->display_name);
  std::error_code ec;  // the core makes it too; the lock needs it first
  std::filesystem::create_directories(folder, ec);
  return folder + "/" + name;
}

bool check_single_instance() {
  if (g_lock_fd >= 0) return false;
  const std::string path = instance_lock_path();
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;  // no lock to be had: start rather than refuse
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    g_lock_fd = fd;
    return false;
  }
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void instance_release() {
  if (g_lock_fd < 0) return;
  ::close(g_lock_fd);
  g_lock_fd = -1;
}

void os_identify() { log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "identified OS: %s", PLATFORM_NAME); }

}  // namespace zu
