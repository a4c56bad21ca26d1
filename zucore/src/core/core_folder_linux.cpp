// Where this platform keeps the standard folders, the running executable and
// temporary files. Home is $HOME (else the password database), the roaming
// application data $XDG_DATA_HOME (else ~/.local/share), the programs folder
// /usr/bin, the executable comes from /proc/self/exe and temporary files go to
// $TMPDIR (else /tmp).
#include <pwd.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <mutex>
#include <string>

#include "zu/core/core_log.h"
#include "zu/core/core_path.h"

namespace zu {
namespace fs = boost::filesystem;

namespace {

// Hands the bytes on as a core string (file names need not be valid UTF-8).
template <class Fn>
void with_string(const std::string& text, Fn&& fn) {
  string_t s;
  string_init(s);
  string_set_n(s, text.data(), text.size());
  fn(s);
  string_free(s);
}

void path_set_std(path_t& p, const std::string& text) {
  with_string(text, [&](const string_t& s) { path_set(p, s); });
}

bool home_folder(std::string& out) {
  const char* home = getenv("HOME");
  if (home && *home) {
    out = home;
    return true;
  }
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && *found->pw_dir) {
    out = found->pw_dir;
    return true;
  }
  return false;
}

// XDG: a relative $XDG_DATA_HOME is invalid and ignored.
bool appdata_folder(std::string& out) {
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    out = data;
    return true;
  }
  if (!home_folder(out)) return false;
  out += "/.local/share";
  return true;
}

bool programs_folder(std::string& out) {
  out = "/usr/bin";
  return true;
}

void set_known_folder(path_t& p, bool (*lookup)(std::string&)) {
  std::string text;
  bool ok = lookup(text);
  const char* result = ok ? text.c_str() : nullptr;
  if (!zu_ASSERT_TEXT(ok && result != nullptr, "SUCCEEDED(ok) && result != nullptr")) return;
  path_set_std(p, text);
}

// The link grows its buffer until the whole target fits.
bool exe_path(std::string& out) {
  constexpr size_t k_step = 4000;
  constexpr size_t k_max = 64 * k_step;
  std::string buf(k_step, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return false;
    if (size_t(n) < buf.size()) {
      out.assign(buf.data(), size_t(n));
      return true;
    }
    if (buf.size() >= k_max) return false;
    buf.resize(buf.size() + k_step);
  }
}

bool temp_folder(fs::path& out) {
  const char* dir = getenv("TMPDIR");
  out = (dir && *dir) ? dir : "/tmp";
  boost::system::error_code ec;
  return fs::is_directory(out, ec) && !ec;
}

std::mutex g_program_mutex;
std::string g_program_override;

bool program_override(std::string& out) {
  std::lock_guard<std::mutex> lock(g_program_mutex);
  out = g_program_override;
  return !out.empty();
}

}  // namespace

void path_override_program_folder(const char* folder) {
  std::lock_guard<std::mutex> lock(g_program_mutex);
  g_program_override = folder ? folder : "";
}

void path_set_folder(path_t& p, u32 folder) {
  switch (folder) {
    case FOLDER_Home: set_known_folder(p, home_folder); return;
    case FOLDER_AppData: set_known_folder(p, appdata_folder); return;
    case FOLDER_ProgramFiles: set_known_folder(p, programs_folder); return;
    case FOLDER_Exe:
    case FOLDER_AppBundle:
    case FOLDER_AppResource: {
      std::string overridden;
      if (program_override(overridden)) {
        path_set_std(p, overridden);
        return;
      }
      pathparts_scope exe;
      pathparts_set_exe(exe.get());
      path_copy(p, exe.get().directory);
      return;
    }
    case FOLDER_Current: {
      boost::system::error_code ec;
      fs::path cwd = fs::current_path(ec);
      if (!ec) path_set_std(p, cwd.native());
      return;
    }
    case FOLDER_Temp: zu_ASSERT(0); return;
    default: return;
  }
}

void pathparts_set_exe(pathparts_t& parts) {
  std::string text;
  if (!exe_path(text)) text.clear();
  with_string(text, [&](const string_t& s) { pathparts_set(parts, s); });
}

void pathparts_set_temp(pathparts_t& parts) {
  fs::path folder;
  if (!temp_folder(folder)) return;
  boost::system::error_code ec;
  fs::path name = fs::unique_path("zu-%%%%-%%%%-%%%%-%%%%", ec);
  if (ec || name.empty()) return;
  with_string((folder / name).native(), [&](const string_t& s) { pathparts_set(parts, s); });
}

}  // namespace zu
