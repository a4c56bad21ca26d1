// Safe save: the bytes go to a temporary file beside the target, which is flushed,
// synced and renamed over it, so the target holds either its old or its new
// contents, never a torn mix. The temporary file is locked while its save runs; a
// save killed midway leaves its temporary file unlocked, and the next save of the
// same target removes it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <farmhash.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core_fileprivate.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// Links followed before the save gives up on a loop.
constexpr int LINK_HOPS = 40;
// Tries for a free temporary name (each with a new random suffix).
constexpr int TEMP_TRIES = 64;

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file the save replaces: a symbolic link is followed to the file it names,
// so the link stays a link. A dangling link names the file to create.
bool resolve_target(const char* path, std::string& out) {
  out = path;
  for (int hop = 0; hop < LINK_HOPS; ++hop) {
    struct stat st {};
    if (lstat(out.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[4096];
    ssize_t n = readlink(out.c_str(), link, sizeof link);
    if (n <= 0 || size_t(n) >= sizeof link) return false;
    std::string next(link, size_t(n));
    out = next[0] == '/' ? next : folder_of(out) + "/" + next;
  }
  return false;
}

// Every temporary file of one target starts with this: a dot, the hash of the
// target's name and a fixed word. Short, so any valid name can be saved safely.
std::string temp_prefix(const std::string& name) {
  static const char hex[] = "0123456789abcdef";
  u64 h = util::Fingerprint64(name.data(), name.size());
  std::string prefix = ".";
  for (int shift = 60; shift >= 0; shift -= 4) prefix += hex[(h >> shift) & 0xF];
  prefix += ".zusave-";
  return prefix;
}

// Removes the target's temporary files that no running save holds: their saver
// was killed. A save holds its file's lock until it is done with it.
void remove_stale(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_General, "removing stale temp file: %s/%s", folder.c_str(), e->d_name);
      unlinkat(dirfd(dir), e->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

// Creates and locks a new temporary file; -1 when none can be made. Made with mode
// 0666 like any new file, so the process's umask (and a default ACL) applies
// without anyone reading or changing the umask.
int temp_create(const std::string& folder, const std::string& prefix, std::string& path) {
  static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < TEMP_TRIES; ++i) {
    u8 random[8];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    path = folder + "/" + prefix;
    for (u8 r : random) path += chars[r % (sizeof chars - 1)];
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A cleaner may have taken the file between its creation and the lock; it is
    // gone then, and another name is tried.
    struct stat st {};
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  return -1;
}

// The new name must survive a power loss too, not only the bytes.
void sync_folder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void sync_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes, flushes and syncs the temporary file; the descriptor is closed.
bool temp_write(int fd, const std::string& temp, const buffer_t& buffer, u32 flags) {
  string_t temp_path;
  string_init_const(temp_path, temp.c_str());
  FILE* fp = fdopen(fd, "wb");
  if (!fp) {
    close(fd);
    return false;
  }
  bool ok = write_contents(fp, temp_path, buffer, flags);
  bool flushed = fflush(fp) == 0 && fsync(fileno(fp)) == 0;
  flushed = fclose(fp) == 0 && flushed;
  if (!flushed && ok)
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to flush file (err %s): %s", error_text(errno).c_str(),
               temp.c_str());
  return ok && flushed;
}

}  // namespace

safesave_t safe_save(const string_t& path, const buffer_t& buffer, u32 flags) {
  zu_ASSERT_TEXT(flags & FILEFLAG_Write, "flags & FILEFLAG_Write");
  std::string target;
  if (!resolve_target(string_cstr(path), target)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "failed to get temp filename, fallback to direct save: %s",
               string_cstr(path));
    return SAFESAVE_NoTemporary;
  }
  std::string folder = folder_of(target);
  if ((flags & FILEFLAG_CreateDir) && folder != "." && folder != "/") {
    string_t dir;
    string_init_const(dir, folder.c_str());
    if (!filesys_exists_str(dir)) filesys_mkdir_str(dir);
  }
  std::string prefix = temp_prefix(name_of(target));
  remove_stale(folder, prefix);
  std::string temp;
  int fd = temp_create(folder, prefix, temp);
  if (fd < 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "failed to get temp filename, fallback to direct save: %s",
               string_cstr(path));
    return SAFESAVE_NoTemporary;
  }
  // A second descriptor keeps the lock until the temporary file is renamed or removed.
  int lock = dup(fd);
  // The target keeps its owner (where allowed) and its permissions.
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Refused for another user's file unless privileged: the saver owns it then.
    int owned = fchown(fd, st.st_uid, st.st_gid);
    (void)owned;
    fchmod(fd, st.st_mode & 07777);
  }
  safesave_t result = SAFESAVE_Saved;
  string_t temp_path, target_path;
  string_init_const(temp_path, temp.c_str());
  string_init_const(target_path, target.c_str());
  if (!temp_write(fd, temp, buffer, flags)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to save to temp filename, target left unchanged: %s",
               string_cstr(path));
    unlink(temp.c_str());
    result = SAFESAVE_Failed;
  } else if (filesys_rename(temp_path, target_path)) {
    sync_folder(folder);
  } else {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "failed to rename from temp filename, fallback to temp copy: %s",
               string_cstr(path));
    bool copied = filesys_copy_str(target_path, temp_path);
    unlink(temp.c_str());
    if (copied) {
      sync_file(target);
    } else {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to copy from temp filename: %s", string_cstr(path));
      result = SAFESAVE_Failed;
    }
  }
  if (lock >= 0) close(lock);
  return result;
}

}  // namespace zu
