#pragma once
// A photo's file in the photo folder: a free path for a computed name, saving with
// a fallback folder and a completeness check, renaming, and the photo's hash.
//
// Every path stays under its folder: a name that would climb out of it (".."
// components, an empty folder) is refused with a logged error, and a name too long
// for a folder entry is shortened. A photo is written to a temporary file beside its
// final name and takes that name only when whole, with a move that never replaces a
// file: download threads saving photos of the same name at once each get their own
// suffix, and a name on disk always holds a whole photo.
#include "zu/core/core_file.h"
#include "zu/core/core_names.h"
#include "zu/core/core_path.h"

namespace zu {

// Suffixes tried for a unique name before giving up.
constexpr u32 PHOTOFILE_MAX_SUFFIX = 100000;
// Bytes in one folder entry's name on the file systems photos are saved to.
constexpr u64 PHOTOFILE_MAX_NAME = 255;

// A photo being written: a temporary file in the folder its name will be in.
struct photowrite_t {
  filestream_t stream;  // open for writing until the photo is finished
  string_t folder;      // the folder its name is made in: the photo folder or the fallback
  string_t temp;        // the temporary file; empty once it has its name or is removed
  int lock;             // held until then, so a cleanup elsewhere leaves the file alone
};

void photowrite_init(photowrite_t& w);
// Removes the temporary file of a write that was not finished.
void photowrite_free(photowrite_t& w);
// Opens a temporary file where `name` would be made in `folder`; false (error
// logged) when the name leaves the folder or no file can be made there.
bool photowrite_open(photowrite_t& w, const string_t& folder, const string_t& name, const string_t& extension);
// Closes the file and gives it its name (see photo_make_path); with `unique` a name
// already taken is never replaced. False (file removed, outputs cleared) on failure.
bool photowrite_finish(photowrite_t& w, const string_t& name, const string_t& extension, bool unique,
                       string_t& out_name, pathparts_t& out_path);
// Removes the temporary files that writes cut short (a killed process) left under
// `folder`; files still being written are left alone. The count removed.
u64 photo_remove_temporaries(const string_t& folder);

enum photosave_t : u32 {
  PHOTOSAVE_Failed = 0,
  PHOTOSAVE_Saved,  // saved and complete as far as can be told
  PHOTOSAVE_Short,  // saved, but shorter than the photo: never count it as downloaded
  PHOTOSAVE_Unknown,
};
ZU_ENUM_NAMES(photosave, photosave_t, ZU_STR("Failed"), ZU_STR("Saved"), ZU_STR("Short"), ZU_STR("Unknown"))

// A name relative to the photo folder that stays in it: not empty, not absolute
// (nor a drive, as another computer may write it), no ".." component.
bool photo_name_is_safe(const string_t& name);
// The name a photo is saved under when its own would leave the folder: its last
// component without leading dots, or "photo".
void photo_fallback_name(const string_t& name, string_t& out);
// The path of `name` in `folder`, its extension replaced by `extension` when that is
// not empty; with `unique`, "<stem>_<n>" (n = 1, 2, ...) until no file is there.
// `out_name` is the path relative to the folder. False (outputs cleared, error
// logged) when the path would leave the folder.
bool photo_make_path(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
                     string_t& out_name, pathparts_t& out_path);
// Saves the photo's bytes (folders created as needed), in the fallback folder when
// the first save fails. `expected_size` is the photo's size on the camera (0:
// unknown): fewer bytes, or a JPEG stream without its end, save as Short.
photosave_t photo_save(const string_t& folder, const string_t& fallback_folder, const string_t& name,
                       const string_t& extension, bool unique, string_t& out_name, pathparts_t& out_path,
                       const buffer_t& data, u64 expected_size);
// Moves the file at `current_path` to the path made for `name` in `folder`.
bool photo_rename(const string_t& folder, const string_t& name, const string_t& extension, bool unique,
                  const string_t& current_path, string_t& out_name, pathparts_t& out_path);
// "%08X" of the CityHash32 of the bytes; always succeeds.
bool photo_hash(string_t& out, const string_t& photo_name, const buffer_t& data);
bool photo_hash_file(string_t& out, const string_t& path);

}  // namespace zu
