#pragma once
// A photo's file in the photo folder: a free path for a computed name, saving with
// a fallback folder and a completeness check, renaming, and the photo's hash.
//
// Every path stays under its folder: a name that would climb out of it (".."
// components, an empty folder) is refused with a logged error. Unique names are
// taken by creating the file exclusively, so download threads saving photos of the
// same name at once each get their own suffix instead of overwriting each other.
#include "zu/core/core_names.h"
#include "zu/core/core_path.h"

namespace zu {

// Suffixes tried for a unique name before giving up.
constexpr u32 PHOTOFILE_MAX_SUFFIX = 100000;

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
