#pragma once
// Questions about files and folders and the whole-file operations: copy, rename,
// delete (a folder with all it holds), create folders, list files, free space,
// working directory. Nothing throws: failures give false (or 0) and an Error line
// "file <operation> error: <category> : <code> (<message>)" in General.
// The plain names take a path_t, the _str names a string_t.
#include "zu/core/core_path.h"
#include "zu/core/core_stringarray.h"

namespace zu {

struct fileinfo_t {
  bool exists;
  bool is_dir;
  u64 size;       // 0 for a folder, or when it cannot be read
  s64 timestamp;  // last write, whole seconds since 1970 UTC; 0 when unknown
  s64 modified_ns;  // last write in nanoseconds: tells rewrites within one second apart
};

void fileinfo_init(fileinfo_t& info);

// Writes all `n` bytes to a descriptor, again after an interruption; false on an
// error. Async-signal-safe (only write(2)), so the crash handler may use it.
bool filesys_write_fd(int fd, const void* data, u64 n);
// A path that cannot be examined counts as missing (all fields zero).
void filesys_query(fileinfo_t& info, const string_t& path);
bool filesys_exists(const path_t& path);
bool filesys_exists_str(const string_t& path);
// Copies one file over any existing destination. Destination first.
bool filesys_copy(const path_t& destination, const path_t& source);
bool filesys_copy_str(const string_t& destination, const string_t& source);
// Moves a file (not a folder), replacing the target, across file systems too.
bool filesys_rename(const string_t& from, const string_t& to);
// Moves a stored file that could not be read to "<path>.broken" beside it, or to
// "<path>.broken.1" and on when older ones are there (at most FILESYS_MaxAside
// more), so the next save cannot overwrite the user's contents. Logs a Warning
// naming both paths in `category`, or an Error when the move fails; a missing file
// is no failure and logs nothing.
constexpr u32 FILESYS_MaxAside = 99;
bool filesys_set_aside(const string_t& path, u32 category);
// Deletes a file, or a folder with everything in it: true only when all went.
bool filesys_delete(const path_t& path);
bool filesys_delete_str(const string_t& path);
// Creates a folder and its missing parents; true only when something was created.
bool filesys_mkdir(const path_t& path);
bool filesys_mkdir_str(const string_t& path);
// Merges the full path of every file under the folder into the sorted array;
// true when it grew.
bool filesys_list(const path_t& folder, bool recursive, stringarray_t& out);
bool filesys_list_str(const string_t& folder, bool recursive, stringarray_t& out);
// Bytes available to this user on the volume of the path; 0 on error.
u64 filesys_free_space(const string_t& path);
void filesys_set_current_dir(const string_t& path);

}  // namespace zu
