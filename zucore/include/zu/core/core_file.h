#pragma once
// Reading and writing files: streams opened by file flags, whole-file load and
// save (directly or through a temporary file that replaces the target), file
// contents that map very large files instead of reading them, text files, and
// appending one file to another.
#include <cstdio>

#include "zu/core/core_filesys.h"
#include "zu/core/core_scope.h"

namespace zu {

// Files above this size are mapped read-only instead of read.
constexpr u64 FILE_MAP_THRESHOLD = 104857600;

struct filestream_t {
  FILE* fp;
  u64 size;
  s64 timestamp;
  u32 flags;
};

void filestream_init(filestream_t& s);
bool filestream_open(filestream_t& s, const path_t& path, u32 flags);
bool filestream_open_str(filestream_t& s, const string_t& path, u32 flags);
// Flushes and closes; false when buffered bytes could not be written.
bool filestream_close(filestream_t& s);
void filestream_free(filestream_t& s);
FILE* filestream_fp(const filestream_t& s);
u64 filestream_size(const filestream_t& s);
s64 filestream_timestamp(const filestream_t& s);
FILE* filesys_fopen(const string_t& path, const char* mode);

// Closes the stream it holds when it goes out of scope, unless released.
using filestream_scope = scope_t<filestream_t, filestream_init, filestream_close>;

bool filesys_load_str(const string_t& path, buffer_t& buffer, s64& timestamp);
bool filesys_load_text_str(const string_t& path, string_t& text, s64& timestamp);
bool filesys_save(const path_t& path, const buffer_t& buffer, u32 flags);
bool filesys_save_str(const string_t& path, const buffer_t& buffer, u32 flags);
bool filesys_save_text(const path_t& path, const string_t& text, u32 flags);
bool filesys_save_text_str(const string_t& path, const string_t& text, u32 flags);
// Through a temporary file beside the target (a link is followed to the file it
// names), which keeps the target's mode; a killed save's temporary file is removed
// by the next save of the same target.
bool filesys_safe_save(const string_t& path, const buffer_t& buffer, u32 flags);
bool filesys_save_direct(const string_t& path, const buffer_t& buffer, u32 flags);
bool filesys_append_file(const string_t& destination, const string_t& source);

struct filemapping_t;

struct file_t {
  buffer_t buffer;
  s64 timestamp;
  filemapping_t* mapping;
  u64 size;         // the file's size and modification time when loaded or saved,
  s64 modified_ns;  // so that a rewrite within the same second is noticed
};

void file_init(file_t& f);
void file_clear(file_t& f);
void file_free(file_t& f);
bool file_load(file_t& f, const path_t& path);
bool file_load_str(file_t& f, const string_t& path);
bool file_map_str(file_t& f, const string_t& path);
bool file_save_str(file_t& f, const string_t& path, const buffer_t& buffer, u32 flags);
inline s64 file_timestamp(const file_t& f) { return f.timestamp; }
// True while the file on disk is the one these contents were loaded from or saved to.
bool file_is_current(const file_t& f, const fileinfo_t& info);

struct textfile_t {
  string_t text;
  s64 timestamp;
};

void textfile_init(textfile_t& t);
bool textfile_load(textfile_t& t, const path_t& path);
bool textfile_load_str(textfile_t& t, const string_t& path);
void textfile_free(textfile_t& t);

}  // namespace zu
