// Photo files: paths in the photo folder, save, rename, hash. Runs on download
// threads and, for renames, on the main thread; the file system is the only thing
// they share, and moves that never replace a file are what keep their names apart.
#include "zu/camera/camera_photofile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "zu/camera/camera_filename.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_fileresource.h"
#include "zu/core/core_log.h"
#include "zu/core/core_stringarray.h"
#include "zu/image/image_codec.h"

namespace zu {

namespace {

// Temporary files are hidden, and named so that a cleanup knows them.
constexpr char TEMP_PREFIX[] = ".pxm-";
constexpr char TEMP_SUFFIX[] = ".part";
constexpr int TEMP_TRIES = 16;
// Room kept in a unique name for the largest "_<n>".
constexpr u64 SUFFIX_ROOM = 7;

enum claim_t : u32 { CLAIM_Taken, CLAIM_Exists, CLAIM_Failed };

void clear_outputs(string_t& out_name, pathparts_t& out_path) {
  string_clear(out_name);
  pathparts_clear(out_path);
}

bool has_affix(const char* name, u64 n) {
  const u64 p = sizeof TEMP_PREFIX - 1, x = sizeof TEMP_SUFFIX - 1;
  return n > p + x && std::memcmp(name, TEMP_PREFIX, p) == 0 && std::memcmp(name + n - x, TEMP_SUFFIX, x) == 0;
}

// The most bytes of `s` that fit in `limit` without splitting a UTF-8 sequence.
u64 utf8_fit(const char* s, u64 n, u64 limit) {
  if (n <= limit) return n;
  u64 cut = limit;
  while (cut > 0 && (u8(s[cut]) & 0xC0) == 0x80) cut--;
  return cut;
}

// Every name reaches the disk through here: a rename typed by an operator or sent
// by a peer as much as a computed one.
void control_to_underscore(std::string& text) {
  for (char& c : text)
    if (filename_char_is_control(u8(c))) c = '_';
}

// Folders in the name longer than a folder entry can be are cut to fit; the file
// name is judged once its extension is on.
void fit_folders(std::string& name) {
  std::string fitted;
  size_t start = 0;
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
    fitted.append(name, start, utf8_fit(name.data() + start, slash - start, PHOTOFILE_MAX_NAME)).push_back('/');
  fitted.append(name, start, std::string::npos);
  name.swap(fitted);
}

// The folder's normal form, with the separator that must follow it in every path
// made in it.
bool folder_prefix(const string_t& folder, std::string& prefix) {
  path_t p;
  path_init(p);
  path_set(p, folder);
  prefix.assign(path_cstr(p), string_length(p.path));
  path_free(p);
  if (prefix.empty()) return false;
  if (prefix.back() != '/') prefix += '/';
  return true;
}

// The candidate in `out_path` is inside the folder and names a file.
bool is_inside(const std::string& prefix, const pathparts_t& path) {
  const char* full = string_cstr(path.path);
  return string_length(path.path) > prefix.size() && std::string(full, prefix.size()) == prefix &&
         string_not_empty(path.stem) && string_ne(path.name, ZU_STR("..")) && string_ne(path.name, ZU_STR("."));
}

// A stem too long for a folder entry (with room for a suffix) loses its end; the
// extension stays, so the file still opens as what it is.
bool fit_name(pathparts_t& path, u64 room) {
  const u64 limit = PHOTOFILE_MAX_NAME - room;
  if (string_length(path.name) <= limit) return true;
  const u64 extension = string_length(path.extension);
  if (extension >= limit) return false;
  const u64 keep = utf8_fit(string_cstr(path.stem), string_length(path.stem), limit - extension);
  if (keep == 0) return false;
  string_t stem;
  string_init(stem);
  string_set_n(stem, string_cstr(path.stem), keep);
  pathparts_set_stem(path, stem);
  string_free(stem);
  log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo name too long, shortened to: %s", string_cstr(path.name));
  return true;
}

// The first candidate path of `name` in `folder`; `prefix_len` is the folder's
// share of it.
bool make_path(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
               pathparts_t& out_path, u64& prefix_len) {
  std::string prefix;
  bool ok = folder_prefix(folder, prefix);
  if (ok) {
    std::string fitted(string_cstr(name), string_length(name));
    control_to_underscore(fitted);
    fit_folders(fitted);
    string_t text;
    string_init_const(text, fitted.c_str());
    pathparts_join(out_path, folder, text);
    ok = is_inside(prefix, out_path);  // judged before the extension can turn "." into "..JPG"
    if (ok && string_not_empty(extension)) {
      std::string clean(string_cstr(extension), string_length(extension));
      control_to_underscore(clean);  // the extension comes from the camera's file name
      string_t text;
      string_init_const(text, clean.c_str());
      pathparts_set_extension(out_path, text);
      ok = is_inside(prefix, out_path);
    }
  }
  if (!ok) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo path leaves the photo folder: %s / %s", string_cstr(folder),
               log_quote(logquote_t(), name));
    pathparts_clear(out_path);
    return false;
  }
  if (!fit_name(out_path, unique ? SUFFIX_ROOM : 0)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo name too long: %s", string_cstr(out_path.name));
    pathparts_clear(out_path);
    return false;
  }
  prefix_len = prefix.size();
  return true;
}

void set_name(string_t& out_name, const pathparts_t& path, u64 prefix_len) {
  string_set_n(out_name, string_cstr(path.path) + prefix_len, string_length(path.path) - prefix_len);
}

// Tries "<stem>", "<stem>_1", ... until `take` claims one for the path.
template <class take_t>
bool walk_names(pathparts_t& path, take_t take) {
  string_t stem, next;
  string_init(stem);
  string_init(next);
  string_set(stem, path.stem);
  bool ok = false;
  for (u32 n = 1;; ++n) {
    const claim_t c = take(path.path);
    if (c == CLAIM_Failed)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to create photo file: %s (%s)", string_cstr(path.path),
                 strerror(errno));
    if (c != CLAIM_Exists) {
      ok = c == CLAIM_Taken;
      break;
    }
    if (n > PHOTOFILE_MAX_SUFFIX) {
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "no free photo file name for: %s", string_cstr(path.path));
      break;
    }
    string_printf(next, "%s_%u", string_cstr(stem), n);
    pathparts_set_stem(path, next);
  }
  string_free(next);
  string_free(stem);
  return ok;
}

// Moves the file to `to` only when no file is there yet.
claim_t move_exclusive(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return CLAIM_Taken;
  if (errno == EEXIST) return CLAIM_Exists;
  if (errno == EXDEV) {
    // Another file system: the name is claimed by creating it, then filled by a copy.
    const int fd = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? CLAIM_Exists : CLAIM_Failed;
    close(fd);
    string_t source, target;
    string_init_const(source, from);
    string_init_const(target, to);
    if (filesys_rename(source, target)) return CLAIM_Taken;
    unlink(to);
    return CLAIM_Failed;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return CLAIM_Failed;
  // A file system without the no-replace move: a hard link claims the name as surely.
  if (link(from, to) == 0) {
    unlink(from);
    return CLAIM_Taken;
  }
  return errno == EEXIST ? CLAIM_Exists : CLAIM_Failed;
}

// Gives the file at `from` the path made for `name` in `folder`; `keep` is a path
// that counts as free (the file's own, for a rename).
bool place(const string_t& from, const string_t& folder, const string_t& name, const string_t& extension,
           bool unique, bool keep_own, string_t& out_name, pathparts_t& out_path) {
  u64 prefix_len = 0;
  bool ok = make_path(folder, name, extension, unique, out_path, prefix_len);
  if (ok) {
    if (!filesys_exists(out_path.directory)) filesys_mkdir(out_path.directory);
    if (!unique)
      ok = string_eq(out_path.path, from) || filesys_rename(from, out_path.path);
    else
      ok = walk_names(out_path, [&](const string_t& path) {
        if (keep_own && string_eq(path, from)) return CLAIM_Taken;
        return move_exclusive(string_cstr(from), string_cstr(path));
      });
  }
  if (!ok) {
    clear_outputs(out_name, out_path);
    return false;
  }
  set_name(out_name, out_path, prefix_len);
  return true;
}

// A fresh temporary file in `directory` (made when missing).
int temp_open(const path_t& directory, std::string& temp) {
  if (!filesys_exists(directory)) filesys_mkdir(directory);
  for (int attempt = 0; attempt < TEMP_TRIES; ++attempt) {
    u64 random = 0;
    if (getrandom(&random, sizeof random, 0) != ssize_t(sizeof random)) random ^= u64(getpid()) << 20 | u64(attempt);
    char word[24];
    snprintf(word, sizeof word, "%016llx", (unsigned long long)random);
    temp.assign(path_cstr(directory)).append("/").append(TEMP_PREFIX).append(word).append(TEMP_SUFFIX);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool save_in(const string_t& folder, const string_t& name, const string_t& extension, bool unique, string_t& out_name,
             pathparts_t& out_path, const buffer_t& data) {
  photowrite_t w;
  photowrite_init(w);
  bool saved = photowrite_open(w, folder, name, extension);
  if (saved) {
    const u64 n = buffer_num_bytes(data);
    saved = n == 0 || fwrite(buffer_bytes(data), 1, n, w.stream.fp) == n;
    if (!saved)
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to write photo file: %s (%s)", string_cstr(w.temp),
                 strerror(errno));
  }
  saved = saved && photowrite_finish(w, name, extension, unique, out_name, out_path);
  photowrite_free(w);
  return saved;
}

// A JPEG that starts but never ends was cut short.
bool is_cut_jpeg(const buffer_t& data) {
  const u8* d = buffer_bytes(data);
  return buffer_num_bytes(data) >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF &&
         jpeg_stream_num_bytes(d, buffer_num_bytes(data)) == 0;
}

}  // namespace

bool photo_name_is_safe(const string_t& name) {
  const char* s = string_cstr(name);
  const u64 n = string_length(name);
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (n == 0 || separator(s[0])) return false;
  if (n >= 2 && s[1] == ':') return false;
  for (u64 start = 0; start <= n;) {
    u64 end = start;
    while (end < n && !separator(s[end])) ++end;
    if (end - start == 2 && s[start] == '.' && s[start + 1] == '.') return false;
    start = end + 1;
  }
  return true;
}

void photo_fallback_name(const string_t& name, string_t& out) {
  std::string last(string_cstr(name), string_length(name));
  const size_t slash = last.find_last_of("/\\");
  if (slash != std::string::npos) last.erase(0, slash + 1);
  if (last.size() >= 2 && last[1] == ':') last.erase(0, 2);  // a drive: "C:x"
  last.erase(0, last.find_first_not_of('.') == std::string::npos ? last.size() : last.find_first_not_of('.'));
  string_set_cstr(out, last.empty() ? "photo" : last.c_str());
}

void photowrite_init(photowrite_t& w) {
  filestream_init(w.stream);
  string_init(w.folder);
  string_init(w.temp);
  w.lock = -1;
}

void photowrite_free(photowrite_t& w) {
  filestream_close(w.stream);
  if (string_not_empty(w.temp)) unlink(string_cstr(w.temp));
  if (w.lock >= 0) close(w.lock);
  w.lock = -1;
  string_free(w.temp);
  string_free(w.folder);
}

bool photowrite_open(photowrite_t& w, const string_t& folder, const string_t& name, const string_t& extension) {
  photowrite_free(w);
  photowrite_init(w);
  pathparts_t path;
  pathparts_init(path);
  u64 prefix_len = 0;
  bool ok = make_path(folder, name, extension, true, path, prefix_len);
  if (ok) {
    std::string temp;
    const int fd = temp_open(path.directory, temp);
    FILE* fp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    ok = fp != nullptr;
    if (ok) {
      // Locked through a second descriptor, which outlives the stream until the file has its name.
      w.lock = dup(fd);
      if (w.lock >= 0) flock(w.lock, LOCK_EX | LOCK_NB);
      w.stream.fp = fp;
      w.stream.flags = FILEFLAG_Write;
      string_set_n(w.temp, temp.data(), temp.size());
      string_set(w.folder, folder);
    } else {
      if (fd >= 0) {
        close(fd);
        unlink(temp.c_str());
      }
      log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to create photo file: %s (%s)",
                 string_cstr(path.path), strerror(errno));
    }
  }
  pathparts_free(path);
  return ok;
}

bool photowrite_finish(photowrite_t& w, const string_t& name, const string_t& extension, bool unique,
                       string_t& out_name, pathparts_t& out_path) {
  bool ok = string_not_empty(w.temp) && filestream_close(w.stream);
  if (!ok) log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to write photo file: %s", string_cstr(w.temp));
  ok = ok && place(w.temp, w.folder, name, extension, unique, false, out_name, out_path);
  if (ok) {
    string_clear(w.temp);
  } else {
    if (string_not_empty(w.temp)) unlink(string_cstr(w.temp));
    string_clear(w.temp);
    clear_outputs(out_name, out_path);
  }
  if (w.lock >= 0) close(w.lock);
  w.lock = -1;
  return ok;
}

u64 photo_remove_temporaries(const string_t& folder) {
  if (string_is_empty(folder)) return 0;
  stringarray_t files;
  stringarray_init(files);
  filesys_list_str(folder, true, files);
  u64 removed = 0;
  for (u64 i = 0; i < stringarray_size(files); ++i) {
    const string_t& path = stringarray_get(files, i);
    const char* full = string_cstr(path);
    const char* slash = strrchr(full, '/');
    const char* name = slash ? slash + 1 : full;
    if (!has_affix(name, strlen(name))) continue;
    const int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A write in progress holds the lock: only what nobody writes any more goes.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && unlink(full) == 0) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "removed unfinished photo file: %s", full);
      removed++;
    }
    close(fd);
  }
  stringarray_free(files);
  return removed;
}

bool photo_make_path(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
                     string_t& out_name, pathparts_t& out_path) {
  u64 prefix_len = 0;
  bool ok = make_path(folder, name, extension, unique, out_path, prefix_len);
  if (ok && unique)
    ok = walk_names(out_path, [](const string_t& path) { return filesys_exists_str(path) ? CLAIM_Exists : CLAIM_Taken; });
  if (!ok) {
    clear_outputs(out_name, out_path);
    return false;
  }
  set_name(out_name, out_path, prefix_len);
  return true;
}

photosave_t photo_save(const string_t& folder, const string_t& fallback_folder, const string_t& name,
                       const string_t& extension, bool unique, string_t& out_name, pathparts_t& out_path,
                       const buffer_t& data, u64 expected_size) {
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  // A name that would leave the folder cannot be saved anywhere: the photo is kept
  // under a name of its own making rather than lost.
  string_t own;
  string_init(own);
  string_set(own, name);
  if (!photo_name_is_safe(name)) {
    photo_fallback_name(name, own);
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo name leaves the photo folder: %s, saving as: %s",
               log_quote(logquote_t(), name), string_cstr(own));
  }
  bool saved = save_in(folder, own, extension, unique, out_name, out_path, data);
  if (!saved) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "saving photo to fallback location");
    saved = save_in(fallback_folder, own, extension, unique, out_name, out_path, data);
  }
  string_free(own);
  if (!saved) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to save photo: %s",
               string_cstr(string_not_empty(out_path.path) ? out_path.path : name));
    clear_outputs(out_name, out_path);
    return PHOTOSAVE_Failed;
  }
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo saved in %.2f ms to: %s",
             f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)), string_cstr(out_path.path));
  const u64 count = buffer_num_bytes(data);
  if (expected_size > count) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera,
               "photo may be corrupted, detected size mismatch: %llu (expected %llu)", (unsigned long long)count,
               (unsigned long long)expected_size);
    return PHOTOSAVE_Short;
  }
  if (is_cut_jpeg(data)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo may be corrupted, JPEG stream has no end: %llu bytes",
               (unsigned long long)count);
    return PHOTOSAVE_Short;
  }
  return PHOTOSAVE_Saved;
}

bool photo_rename(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
                  const string_t& current_path, string_t& out_name, pathparts_t& out_path) {
  if (filesys_exists_str(current_path) &&
      place(current_path, folder, name, extension, unique, true, out_name, out_path)) {
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo renamed to: %s", string_cstr(out_path.path));
    return true;
  }
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to rename photo: %s", string_cstr(current_path));
  clear_outputs(out_name, out_path);
  return false;
}

bool photo_hash(string_t& out, const string_t& photo_name, const buffer_t& data) {
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  string_printf(out, "%08X", buffer_hash(data));
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "computed hash in %.2f ms for photo: %s - %s",
             f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)), string_cstr(photo_name), string_cstr(out));
  return true;
}

bool photo_hash_file(string_t& out, const string_t& path) {
  timer_t watch;
  timer_init(watch);
  timer_start(watch, 0, TIMEUNIT_Infinite);
  pathparts_t parts;
  pathparts_init(parts);
  pathparts_set(parts, path);
  fileresource_t file;
  typedresource_init(file);
  bool ok = fileresource_load_str(file, path);
  if (ok) {
    photo_hash(out, parts.name, fileresource_get(file)->buffer);
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys hash (%.2f ms): %s",
               f64(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)), string_cstr(path));
  } else {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to compute hash for photo: %s", string_cstr(parts.name));
  }
  fileresource_close(file);
  pathparts_free(parts);
  return ok;
}

}  // namespace zu
