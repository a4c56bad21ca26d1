// One instance per data folder: a lock file held with flock for the life of the
// process. The lock goes with the process however it ends, so a crash never leaves
// a stale lock behind, and it lives in the data folder itself, so two copies that
// would share the stores never both run whatever else their environments say.
#include <fcntl.h>
#include <pwd.h>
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

// The home folder as the core finds it: $HOME, else the password database.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && is_absolute(found->pw_dir))
    return found->pw_dir;
  return std::string();
}

}  // namespace

// Runs before the core starts, so it reads the environment itself; the data
// folder is the one the core derives later (application data + display name).
std::string instance_lock_path() {
  const appinfo_t* info = get_appinfo();
  const std::string name = std::string(string_cstr(info->file_stem)) + ".lock";
  std::string folder;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (is_absolute(data)) {
    folder = data;
  } else {
    folder = home_folder();
    if (folder.empty()) return std::string();
    folder += "/.local/share";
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

bool instance_held() { return g_lock_fd >= 0; }

void os_identify() { log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "identified OS: %s", PLATFORM_NAME); }

}  // namespace zu
