// The photo folder's probe: a hidden file made and removed, and the space left.
#include "zu/app/app_photofolder.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zu {
namespace {

// The folder itself, or the nearest parent that is there: a missing photo folder
// is made at the first save, in that parent.
std::string existing_folder(std::string path) {
  while (!path.empty()) {
    if (access(path.c_str(), F_OK) == 0) return path;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash ? slash : 1);
    if (path == "/") break;
  }
  return "/";
}

}  // namespace

s32 photofolder_probe(const string_t& folder) {
  const std::string dir = existing_folder(string_cstr(folder));
  const std::string probe = dir + "/.tavrix4_probe_" + std::to_string(getpid());
  // Access checks pass for root on a folder without write permission; only a made
  // file tells.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : errno;
  close(fd);
  unlink(probe.c_str());
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) == 0 && u64(fs.f_bavail) * fs.f_frsize < PHOTOFOLDER_MinFreeBytes) return ENOSPC;
  return 0;
}

const char* photofolder_reason(s32 error) {
  switch (error) {
    case 0: return "";
    case EROFS: return "the folder is read-only";
    case EACCES:
    case EPERM: return "no permission to write in the folder";
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case ENOTDIR: return "the path is not a folder";
    default: return strerror(error);
  }
}

}  // namespace zu
