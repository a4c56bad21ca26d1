// The puller's local files: the check of a computed name from another node, the
// search for a file that already holds the photo, and the new file an arriving
// photo is written to.
#include "grid_transferlocal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "zu/camera/camera_photofile.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"

namespace zu {

namespace {

// A local file holds the photo when it has the photo's size and, when the holder
// hashed it, its hash. The holder hashes only images, so a video or other file is
// known by its size (else a restarted collector pulls every video again); an image
// without a hash cannot be proven the same and is not taken.
bool holds_photo(gridphoto_t* photo, const string_t& path) {
  fileinfo_t info;
  filesys_query(info, path);
  if (!info.exists || info.is_dir || info.size != photo->photo.file_size) return false;
  if (string_is_empty(photo->photo.hash)) return !photo->photo.is_image;
  return photo_hash_file(photo->local_hash, path) && string_eq(photo->local_hash, photo->photo.hash);
}

}  // namespace

bool gridtransfer_check_existing(grid_t& grid, gridphoto_t* photo) {
  if (!photo_name_is_safe(photo->photo.computed_name)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "refusing photo transfer, its name leaves the download folder: %s",
               string_cstr(photo->photo.computed_name));
    return false;
  }
  if (!gridphoto_make_path(grid, photo, false)) return false;
  if (!filesys_exists_str(photo->photo.file_path.path)) return true;
  if (holds_photo(photo, photo->photo.file_path.path)) {
    photo->saved = true;
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera,
               photo->photo.is_image ? "photo already transferred: %s" : "media already transferred: %s",
               string_cstr(photo->photo.name));
    grid_photo_changed(grid, photo, false);
    return true;
  }
  // Files of the same name with a suffix may hold it from an earlier transfer.
  pathparts_scope candidate;
  pathparts_copy(candidate.get(), photo->photo.file_path);
  string_t stem;
  string_init(stem);
  string_set(stem, candidate.get().stem);
  string_t next;
  string_init(next);
  for (u32 n = 1; n <= PHOTOFILE_MAX_SUFFIX; ++n) {
    string_printf(next, "%s_%u", string_cstr(stem), n);
    pathparts_set_stem(candidate.get(), next);
    if (!filesys_exists_str(candidate.get().path)) {
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "photo exists locally but with different hash: %s - %s vs %s",
                 string_cstr(photo->photo.name), string_cstr(photo->photo.hash), string_cstr(photo->local_hash));
      break;
    }
    if (holds_photo(photo, candidate.get().path)) {
      // The name is relative to the download folder and ends in the file's name.
      const string_t& rel = photo->photo.name;
      u64 keep = string_length(rel) - std::min(string_length(rel), string_length(photo->photo.file_path.name));
      string_printf(next, "%.*s%s", int(keep), string_cstr(rel), string_cstr(candidate.get().name));
      string_set(photo->photo.name, next);
      pathparts_copy(photo->photo.file_path, candidate.get());
      photo->saved = true;
      log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "photo already transferred (with new suffix): %s",
                 string_cstr(photo->photo.name));
      grid_photo_changed(grid, photo, false);
      break;
    }
  }
  string_free(next);
  string_free(stem);
  return true;
}

bool gridtransfer_open_local(grid_t& grid, gridphoto_t* photo) {
  // The name may have changed since the start: it is judged again.
  if (!photo_name_is_safe(photo->photo.computed_name)) return false;
  // Under its final name the file would pass for the whole photo while it fills
  // (or after a crash): it takes that name only once complete and checked.
  gridtransferwork_t* w = gridphoto_transfer_work(photo);
  return w && photowrite_open(w->write, grid.options.camera.download_path, photo->photo.computed_name,
                              photo->photo.extension);
}

bool gridtransfer_write_local(gridphoto_t* photo, const void* bytes, u64 count) {
  FILE* fp = photo->transfer.work ? photo->transfer.work->write.stream.fp : nullptr;
  errno = 0;
  u64 written = fp ? fwrite(bytes, 1, count, fp) : 0;
  if (written == count) return true;
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "file size write mismatch: %llu (expected %llu) - %s",
             (unsigned long long)written, (unsigned long long)count, strerror(errno));
  return false;
}

bool gridtransfer_local_size(gridphoto_t* photo, u64& size) {
  FILE* fp = photo->transfer.work ? photo->transfer.work->write.stream.fp : nullptr;
  struct stat st {};
  if (!fp || fflush(fp) != 0 || fstat(fileno(fp), &st) != 0) return false;
  size = u64(st.st_size);
  return true;
}

bool gridtransfer_finish_local(gridphoto_t* photo) {
  photo_t& p = photo->photo;
  gridtransferwork_t* w = photo->transfer.work;
  return w && photowrite_finish(w->write, p.computed_name, p.extension, true, p.name, p.file_path);
}

}  // namespace zu
