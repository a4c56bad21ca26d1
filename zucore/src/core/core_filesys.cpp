/*
 * Queries, copies, renames, deletes, creates and lists files and folders through Boost.Filesystem,
 * with plain POSIX calls where a copy crosses file systems or nanoseconds are wanted. Core strings
 * become Boost paths on entry, and the path_t variants forward to the string variants. The Boost
 * calls take an error_code, so failures come back as return values, in several places with a log
 * line. Copying and renaming share one copy routine, and setting a file aside is built on
 * renaming. No state is kept between calls.
 */
#include "zu/core/core_filesys.h"
#include "zu/core/core_filesys_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "core_fspath.h"
#include "zu/core/core_log.h"

namespace zu {
namespace fs = boost::filesystem;
using boost::system::error_code;

namespace {

// The line names the error's category, its number and the C library's text for it.
void log_error(const char* format, const error_code& ec) {
  char buf[256];
  // The GNU strerror_r may return a static text and leave buf untouched, so only the returned
  // pointer is used.
  const char* text = strerror_r(ec.value(), buf, sizeof buf);
  log_printf(LOGLEVEL_Error, LOGCATEGORY_General, format, ec.category().name(), ec.value(), text);
}

// Must run straight after the failed call, before another call can change errno.
void set_errno(error_code& ec) { ec.assign(errno, boost::system::system_category()); }

// The bytes and permission bits of one file over another, with plain reads and
// writes.
bool copy_bytes(const fs::path& destination, const fs::path& source, error_code& ec) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    set_errno(ec);
    return false;
  }
  struct stat st {};
  int out = -1;
  // The mask drops the file type bits from st_mode: 0100644 becomes 0644. When fstat fails, out
  // stays -1 and errno still holds the reason.
  if (fstat(in, &st) == 0) out = open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  bool ok = out >= 0;
  char buf[32768];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    // The n > 0 test comes first, so a negative count is never converted to u64.
    ok = n > 0 && filesys_write_fd(out, buf, u64(n));
  }
  // Taken before the descriptors are closed, since close may set errno itself.
  if (!ok) set_errno(ec);
  // Closing can report a write error that was deferred. It counts only if nothing failed earlier,
  // so the first error is the one returned.
  if (out >= 0 && close(out) != 0 && ok) {
    set_errno(ec);
    ok = false;
  }
  close(in);
  if (ok) ec.clear();
  return ok;
}

bool copy_over(const fs::path& destination, const fs::path& source, error_code& ec) {
  // Copying a file onto itself would truncate it before reading it.
  error_code same_ec;
  // Compares the files themselves, so two names or links for one file are caught. A comparison
  // that fails, for instance because the destination does not exist yet, does not stop the copy.
  if (fs::equivalent(source, destination, same_ec) && !same_ec) {
    ec.assign(EEXIST, boost::system::system_category());
    return false;
  }
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
  // Boost's in-kernel copy refuses to cross some pairs of file systems.
  if (ec.value() == EXDEV) return copy_bytes(destination, source, ec);
  return !ec;
}

}  // namespace

// Repeats until all n bytes are out, because write may take fewer: with n = 10 and 4 written, p
// moves on by 4 and 6 remain. Zero bytes succeed without a call, and an interrupted write is
// retried.
bool filesys_write_fd(int fd, const void* data, u64 n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= u64(w);
  }
  return true;
}

void fileinfo_init(fileinfo_t& info) { info = fileinfo_t{}; }

// Resets info first, so a missing path leaves the defaults. Links are followed, so a dangling link
// counts as missing.
void filesys_query(fileinfo_t& info, const string_t& path) {
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys query: %s", string_cstr(path));
  fileinfo_init(info);
  fs::path p = fspath_from(path);
  error_code ec;
  fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return;
  error_code time_ec;
  std::time_t written = fs::last_write_time(p, time_ec);
  info.exists = true;
  if (fs::is_directory(st)) {
    info.is_dir = true;
  } else {
    error_code size_ec;
    u64 size = fs::file_size(p, size_ec);
    info.size = size_ec ? 0 : size;
  }
  info.timestamp = time_ec ? 0 : s64(written);
  struct stat st_ns;
  // Boost gives whole seconds only, so a second stat fetches the nanoseconds: 5 s and 250 ns give
  // 5000000250.
  if (!time_ec && ::stat(string_cstr(path), &st_ns) == 0)
    info.modified_ns = s64(st_ns.st_mtim.tv_sec) * 1000000000 + st_ns.st_mtim.tv_nsec;
}

bool filesys_exists_str(const string_t& path) {
  fileinfo_t info;
  filesys_query(info, path);
  return info.exists;
}

bool filesys_exists(const path_t& path) { return filesys_exists_str(path.path); }

// The destination comes first here, whereas filesys_rename takes the source first.
bool filesys_copy_str(const string_t& destination, const string_t& source) {
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys copy: %s -> %s", string_cstr(source),
             string_cstr(destination));
  error_code ec;
  if (copy_over(fspath_from(destination), fspath_from(source), ec)) return true;
  log_error("file copy error: %s : %d (%s)", ec);
  return false;
}

bool filesys_copy(const path_t& destination, const path_t& source) {
  return filesys_copy_str(destination.path, source.path);
}

bool filesys_rename(const string_t& from, const string_t& to) {
  fs::path src = fspath_from(from);
  fs::path dst = fspath_from(to);
  error_code ec;
  // Looks at the link itself rather than its target, so a link is renamed as a link. Folders and
  // missing sources are refused without a log line.
  fs::file_status st = fs::symlink_status(src, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys rename: %s -> %s", string_cstr(from), string_cstr(to));
  fs::rename(src, dst, ec);
  // Another file system: a plain file moves as a copy and a removal.
  if (ec.value() == EXDEV && fs::is_regular_file(st) && copy_over(dst, src, ec)) fs::remove(src, ec);
  if (!ec) return true;
  log_error("file rename error: %s : %d (%s)", ec);
  return false;
}

// Tries path.broken, then path.broken.1 and so on up to FILESYS_MaxAside. kept_as is written only
// on success.
bool filesys_set_aside_as(const string_t& path, u32 category, string_t& kept_as) {
  error_code ec;
  if (!fs::exists(fs::symlink_status(fspath_from(path), ec))) return false;  // nothing to keep
  // An earlier unreadable copy is the user's too: the new one takes the first free name.
  string_t aside;
  string_init(aside);
  bool moved = false;
  for (u32 n = 0; n <= FILESYS_MaxAside; ++n) {
    string_set(aside, path);
    string_append_cstr(aside, ".broken");
    if (n) string_appendf(aside, ".%u", n);
    // A dangling link also counts as taken, since the rename would replace it.
    if (fs::exists(fs::symlink_status(fspath_from(aside), ec))) continue;
    moved = filesys_rename(path, aside);
    // Only the first free name is tried; a failed rename does not move on to the next.
    break;
  }
  if (moved) {
    log_printf(LOGLEVEL_Warning, category, "unreadable file kept as: %s -> %s", string_cstr(path), string_cstr(aside));
    string_set(kept_as, aside);
  } else {
    log_printf(LOGLEVEL_Error, category, "unable to keep unreadable file: %s -> %s", string_cstr(path),
               string_cstr(aside));
  }
  string_free(aside);
  return moved;
}

bool filesys_set_aside(const string_t& path, u32 category) {
  string_t kept_as;
  string_init(kept_as);
  const bool moved = filesys_set_aside_as(path, category, kept_as);
  string_free(kept_as);
  return moved;
}

bool filesys_delete_str(const string_t& path) {
  fs::path p = fspath_from(path);
  error_code ec;
  // The link's own status keeps a link to a folder out of the remove_all branch, so the target's
  // contents stay.
  fs::file_status st = fs::symlink_status(p, ec);
  if (ec || !fs::exists(st)) return false;
  if (fs::is_directory(st)) {
    // Only a folder that went completely counts as deleted.
    fs::remove_all(p, ec);
    if (!ec) return true;
    log_error("file remove all error: %s : %d (%s)", ec);
    return false;
  }
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys delete: %s", string_cstr(path));
  bool removed = fs::remove(p, ec);
  if (!ec) return removed;
  log_error("file remove error: %s : %d (%s)", ec);
  return false;
}

bool filesys_delete(const path_t& path) { return filesys_delete_str(path.path); }

// Returns true only if a folder was created; one that already exists gives false without a log
// line.
bool filesys_mkdir_str(const string_t& path) {
  if (string_is_empty(path)) return false;
  error_code ec;
  bool created = fs::create_directories(fspath_from(path), ec);
  if (!ec) return created;
  log_error("file mkdir error: %s : %d (%s)", ec);
  return false;
}

bool filesys_mkdir(const path_t& path) { return filesys_mkdir_str(path.path); }

// Appends to out without clearing it and returns whether it grew, so a folder without files gives
// false.
bool filesys_list_str(const string_t& folder, bool recursive, stringarray_t& out) {
  fs::path root = fspath_from(folder);
  error_code ec;
  if (!fs::is_directory(fs::status(root, ec)) || ec) return false;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  u64 before = stringarray_size(out);
  string_t entry;
  string_init(entry);
  pathparts_t parts;
  pathparts_init(parts);
  stringarray_t found;
  stringarray_init(found);
  // A sub-folder that cannot be opened ends the walk; what was found stays.
  for (fs::recursive_directory_iterator end; it != end;) {
    const fs::path& p = it->path();
    error_code status_ec;
    // A link to a folder counts as a folder and is left out; an entry whose status cannot be read
    // is listed like a file.
    if (fs::is_directory(fs::status(p, status_ec))) {
      if (!recursive) it.disable_recursion_pending();
    } else {
      string_set_n(entry, p.native().data(), p.native().size());
      pathparts_set(parts, entry);
      if (string_not_empty(parts.path)) stringarray_append(found, parts.path);
    }
    it.increment(ec);
    if (ec) break;
  }
  // Sorted once and added in order, each lands at the end of its run: inserting in
  // the walk's order instead moves half the list per file, which for tens of
  // thousands of files takes seconds.
  std::vector<u64> order(stringarray_size(found));
  // Positions are sorted instead of the strings: found = {c, a, b} gives order = {1, 2, 0}.
  for (u64 i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&found](u64 a, u64 b) {
    return string_cmp(stringarray_get(found, a), stringarray_get(found, b)) < 0;
  });
  for (u64 i : order) stringarray_insert_sorted(out, stringarray_get(found, i));
  stringarray_free(found);
  pathparts_free(parts);
  string_free(entry);
  return stringarray_size(out) > before;
}

bool filesys_list(const path_t& folder, bool recursive, stringarray_t& out) {
  return filesys_list_str(folder.path, recursive, out);
}

// Counts the space open to unprivileged users. Zero can mean a full disk, an empty path or a
// failed query.
u64 filesys_free_space(const string_t& path) {
  if (string_is_empty(path)) return 0;
  error_code ec;
  fs::space_info info = fs::space(fspath_from(path), ec);
  return ec ? 0 : u64(info.available);
}

// Affects relative paths in the whole process, in every thread. A failure is dropped and the old
// folder stays.
void filesys_set_current_dir(const string_t& path) {
  error_code ec;
  fs::current_path(fspath_from(path), ec);
}

}  // namespace zu
