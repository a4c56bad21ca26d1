#pragma once
// File names: path_t (one normalised UTF-8 path) and pathparts_t (a path split
// into directory, name, stem and extension, kept in step), the standard folders,
// the running executable and unique temporary names.
//
// Normalising folds "." and ".." lexically, merges repeated separators and drops
// a trailing separator, so a folder path never ends in one. An empty path names
// nothing; every file operation treats it as no file.
#include "zu/core/core_ag.h"
#include "zu/core/core_scope.h"
#include "zu/core/core_string.h"

namespace zu {

struct path_t {
  string_t path;
};

void path_init(path_t& p);
void path_free(path_t& p);
void path_clear(path_t& p);
inline const char* path_cstr(const path_t& p) { return string_cstr(p.path); }
inline const string_t& path_string(const path_t& p) { return p.path; }
inline bool path_not_empty(const path_t& p) { return string_not_empty(p.path); }
inline bool path_is_empty(const path_t& p) { return string_is_empty(p.path); }
// Plain assignment, no normalisation.
void path_copy(path_t& dst, const path_t& src);
void path_set(path_t& p, const string_t& text);
// path = normalise(path / name); ".." in the name climbs out of the folder.
void path_append(path_t& p, const string_t& name);
void path_join(path_t& out, const path_t& base, const string_t& name);
// A standard folder (FOLDER_Temp has none: temporary names come from
// pathparts_set_temp); an unresolvable folder leaves the path unchanged.
void path_set_folder(path_t& p, u32 folder);
// Tests: the folder FOLDER_Exe, FOLDER_AppBundle and FOLDER_AppResource name
// instead of the program's own (nullptr restores it), so files a test puts
// "beside the program" are not seen by other test programs running at once.
void path_override_program_folder(const char* folder);

struct pathparts_t {
  string_t path;       // the full path
  path_t directory;    // its parent folder
  string_t name;       // last element, extension included
  string_t stem;       // name without extension
  string_t extension;  // with its leading dot, or empty
};

void pathparts_init(pathparts_t& parts);
void pathparts_free(pathparts_t& parts);
void pathparts_clear(pathparts_t& parts);
// Puts the record's five texts in `out`; returns how many.
constexpr u32 PATHPARTS_NumTexts = 5;
u32 pathparts_texts(pathparts_t& parts, string_t** out);
void pathparts_copy(pathparts_t& dst, const pathparts_t& src);
inline const string_t& pathparts_stem(const pathparts_t& parts) { return parts.stem; }
inline bool pathparts_not_empty(const pathparts_t& parts) { return string_not_empty(parts.path); }
// Splits a full path; an empty text, or a name without a stem (".hidden"),
// clears the record.
void pathparts_set(pathparts_t& parts, const string_t& text);
void pathparts_join(pathparts_t& parts, const string_t& folder, const string_t& name);
void pathparts_join_path(pathparts_t& parts, const path_t& folder, const string_t& name);
void pathparts_setf(pathparts_t& parts, const char* format, ...) __attribute__((format(printf, 2, 3)));
void pathparts_joinf(pathparts_t& parts, const string_t& folder, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void pathparts_joinf_path(pathparts_t& parts, const path_t& folder, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Moves the record to another folder, keeping name, stem and extension.
void pathparts_set_dir(pathparts_t& parts, const path_t& folder);
// Replaces the extension (a missing leading dot is added; empty only removes).
void pathparts_set_extension(pathparts_t& parts, const string_t& extension);
// Replaces the stem, keeping folder and extension.
void pathparts_set_stem(pathparts_t& parts, const string_t& stem);
// The full path of the running executable; cleared when it cannot be read.
void pathparts_set_exe(pathparts_t& parts);
// A unique, not yet existing file in the temporary folder ("zu-xxxx-xxxx-xxxx-xxxx");
// the record is left unchanged when no name can be made.
void pathparts_set_temp(pathparts_t& parts);

// Frees the record it holds when it goes out of scope, unless released.
using pathparts_scope = scope_t<pathparts_t, pathparts_init, pathparts_free>;

}  // namespace zu
