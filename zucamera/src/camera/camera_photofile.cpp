// Photo files: paths in the photo folder, save, rename, hash. Runs on download
// threads and, for renames, on the main thread; the file system is the only thing
// they share, and exclusive creation is what keeps their names apart.
#include "zu/camera/camera_photofile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zu/core/core_datetime.h"
#include "zu/core/core_fileresource.h"
#include "zu/core/core_log.h"
#include "zu/image/image_codec.h"

namespace zu {

namespace {

enum claim_t : u32 { CLAIM_Taken, CLAIM_Exists, CLAIM_Failed };

// Creates the file only when nothing is there yet.
claim_t claim(const string_t& path) {
  const int fd = open(string_cstr(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    close(fd);
    return CLAIM_Taken;
  }
  return errno == EEXIST ? CLAIM_Exists : CLAIM_Failed;
}

// How a candidate path is judged: free when nothing is there (`exclusive`: when it
// could be created), or when it is the file being renamed.
struct pathrule_t {
  bool unique;
  bool exclusive;
  const string_t* keep;
};

void clear_outputs(string_t& out_name, pathparts_t& out_path) {
  string_clear(out_name);
  pathparts_clear(out_path);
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

bool make_path(const string_t& folder, const string_t& name, const string_t& extension, const pathrule_t& rule,
               string_t& out_name, pathparts_t& out_path) {
  std::string prefix;
  bool ok = folder_prefix(folder, prefix);
  if (ok) {
    pathparts_join(out_path, folder, name);
    ok = is_inside(prefix, out_path);  // judged before the extension can turn "." into "..JPG"
    if (ok && string_not_empty(extension)) {
      pathparts_set_extension(out_path, extension);
      ok = is_inside(prefix, out_path);
    }
  }
  if (!ok) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "photo path leaves the photo folder: %s / %s", string_cstr(folder),
               string_cstr(name));
    clear_outputs(out_name, out_path);
    return false;
  }
  if (rule.unique) {
    if (rule.exclusive) filesys_mkdir(out_path.directory);
    string_t stem;
    string_init(stem);
    string_set(stem, out_path.stem);
    ok = false;
    for (u32 n = 1;; ++n) {
      if (rule.keep && string_eq(out_path.path, *rule.keep)) {
        ok = true;
        break;
      }
      const claim_t c = rule.exclusive                      ? claim(out_path.path)
                        : filesys_exists_str(out_path.path) ? CLAIM_Exists
                                                            : CLAIM_Taken;
      if (c == CLAIM_Failed)
        log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to create photo file: %s (%s)",
                   string_cstr(out_path.path), strerror(errno));
      if (c != CLAIM_Exists) {
        ok = c == CLAIM_Taken;
        break;
      }
      if (n > PHOTOFILE_MAX_SUFFIX) {
        log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "no free photo file name for: %s", string_cstr(out_path.path));
        break;
      }
      string_t next;
      string_init(next);
      string_printf(next, "%s_%u", string_cstr(stem), n);
      pathparts_set_stem(out_path, next);
      string_free(next);
    }
    string_free(stem);
    if (!ok) {
      clear_outputs(out_name, out_path);
      return false;
    }
  }
  string_set_n(out_name, string_cstr(out_path.path) + prefix.size(), string_length(out_path.path) - prefix.size());
  return true;
}

bool save_in(const string_t& folder, const string_t& name, const string_t& extension, bool unique, string_t& out_name,
             pathparts_t& out_path, const buffer_t& data) {
  if (!make_path(folder, name, extension, pathrule_t{unique, true, nullptr}, out_name, out_path)) return false;
  fileresource_t file;
  typedresource_init(file);
  const bool saved = fileresource_save_str(file, out_path.path, FILEFLAG_CreateDir, data);
  fileresource_close(file);
  // A name taken but not filled would stand in the folder as an empty photo.
  if (!saved && unique) filesys_delete_str(out_path.path);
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

bool photo_make_path(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
                     string_t& out_name, pathparts_t& out_path) {
  return make_path(folder, name, extension, pathrule_t{unique, false, nullptr}, out_name, out_path);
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
               string_cstr(name), string_cstr(own));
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
  if (make_path(folder, name, extension, pathrule_t{unique, true, &current_path}, out_name, out_path)) {
    if (string_eq(out_path.path, current_path) || filesys_rename(current_path, out_path.path)) {
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo renamed to: %s", string_cstr(out_path.path));
      return true;
    }
    if (unique) filesys_delete_str(out_path.path);  // the name taken for it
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
