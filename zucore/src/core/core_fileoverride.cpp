// Override files: only a regular file of a bounded size is read, so a named pipe
// or a device in the data folder cannot block whoever reads it.
#include "zu/core/core_fileoverride.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core_fileprivate.h"
#include "zu/core/core_log.h"

namespace zu {

namespace {

// Reads into `out` with `extra` bytes of room after the contents; the count read.
bool load_regular(const string_t& path, u64 max_bytes, buffer_t& out, u64 extra, u64& read) {
  read = 0;
  const int fd = open(string_cstr(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to open file: %s", string_cstr(path));
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "file is not a regular file: %s", string_cstr(path));
  } else if (u64(st.st_size) > max_bytes) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "file is too large (%llu bytes, at most %llu): %s",
               (unsigned long long)st.st_size, (unsigned long long)max_bytes, string_cstr(path));
    ok = false;
  }
  const u64 size = ok ? u64(st.st_size) : 0;
  void* p = nullptr;
  ok = ok && buffer_lock(out, size + extra, p);
  // What was there when examined; a file that grows meanwhile is read that far.
  while (ok && read < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(p) + read, size - read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to load file (err %s): %s", error_text(errno).c_str(),
                 string_cstr(path));
      ok = false;
    }
    if (n <= 0) break;
    read += u64(n);
  }
  close(fd);
  if (!ok) read = 0;
  return ok;
}

}  // namespace

bool filesys_load_regular_str(const string_t& path, u64 max_bytes, buffer_t& buffer) {
  u64 read = 0;
  const bool ok = load_regular(path, max_bytes, buffer, 0, read);
  buffer_set_num_bytes(buffer, read);
  return ok;
}

bool filesys_load_regular_text_str(const string_t& path, u64 max_bytes, string_t& text) {
  u64 read = 0;
  bool ok = load_regular(path, max_bytes, text.buffer, 1, read);
  if (ok && memchr(text.buffer.data, 0, read) != nullptr) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "file holds a NUL byte, not text: %s", string_cstr(path));
    ok = false;
  }
  if (!ok) {
    string_clear(text);
    return false;
  }
  string_unlock(text, read);
  return true;
}

}  // namespace zu
