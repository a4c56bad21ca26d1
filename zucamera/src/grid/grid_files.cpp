// What the grid deletes on this computer's disk: a photo's files and the purge of
// the download and photo-record folders. Every deletion is first checked to lie
// inside its folder, so a name from a record or a peer never reaches elsewhere.
#include <filesystem>

#include "grid_private.h"
#include "zu/core/core_filesys.h"

namespace zu {

namespace fs = std::filesystem;

bool grid_path_is_inside(const string_t& folder, const string_t& path) {
  if (string_is_empty(folder) || string_is_empty(path)) return false;
  std::error_code ec;
  // Links resolved where they exist: a linked subfolder may point anywhere.
  fs::path base = fs::weakly_canonical(fs::path(string_cstr(folder)), ec);
  if (ec) return false;
  fs::path target = fs::weakly_canonical(fs::path(string_cstr(path)), ec);
  if (ec) return false;
  fs::path rel = target.lexically_relative(base);
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

namespace {

// Deletes one file of a photo when it lies in `folder`; logs what it removed.
void delete_inside(const string_t& folder, const string_t& file, u32 level) {
  if (string_is_empty(file) || !filesys_exists_str(file)) return;
  if (!grid_path_is_inside(folder, file)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "refusing to delete file outside its folder: %s",
               string_cstr(file));
    return;
  }
  if (filesys_delete_str(file)) log_printf(level, LOGCATEGORY_Camera, "file deleted: %s", string_cstr(file));
}

// Deletes everything in the folder, never the folder itself; true when it all went.
bool delete_contents(const string_t& folder) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(string_cstr(folder)), ec);
  if (ec) return false;
  bool ok = true;
  string_t entry;
  string_init(entry);
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    string_set_std(entry, it->path().string());
    // A link is removed itself; what it points to stays.
    ok = filesys_delete_str(entry) && ok;
  }
  string_free(entry);
  return ok && !ec;
}

}  // namespace

void gridphoto_delete_local(grid_t& grid, gridphoto_t* photo, bool delete_files) {
  if (!photo || photo->photo.location == PHOTOLOCATION_Deleted) return;
  photo->photo.location = PHOTOLOCATION_Deleted;
  photo->saved = false;
  if (delete_files) {
    delete_inside(grid.options.camera.download_path, photo->photo.file_path.path, LOGLEVEL_Info);
    delete_inside(path_string(grid.photo_folder), photo->record_path.path, LOGLEVEL_Verbose);
    // The record stays to be listed as deleted; what named and checked its files
    // goes with them.
    pathparts_clear(photo->photo.file_path);
    path_clear(photo->record_path);
    string_clear(photo->photo.hash);
    string_clear(photo->local_hash);
  }
  gridphoto_pack(grid, *photo);
}

void grid_purge_local(grid_t& grid) {
  const string_t& download = grid.options.camera.download_path;
  if (string_is_empty(download) || !filesys_exists_str(download))
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "download directory is clean: %s", string_cstr(download));
  else if (delete_contents(download))
    log_printf(LOGLEVEL_Info, LOGCATEGORY_Camera, "all files purged from download directory: %s",
               string_cstr(download));
  else
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to purge files from download directory: %s",
               string_cstr(download));
  const string_t& records = path_string(grid.photo_folder);
  if (string_is_empty(records) || !filesys_exists_str(records)) return;
  if (filesys_delete_str(records))
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Camera, "all files purged from photo db directory: %s",
               string_cstr(records));
  else
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "failed to purge files from photo db directory: %s",
               string_cstr(records));
}

}  // namespace zu
