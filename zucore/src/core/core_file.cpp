/*
 * Opens, loads, saves and maps files, with stdio streams underneath and buffers or strings as the
 * contents. Loads go through load_into, which sizes the buffer from the file information queried
 * at opening. Saves go through filesys_save_str, which tries the safe save when asked and
 * otherwise writes the target directly. A file_t holds either bytes read into its buffer or a
 * memory mapping, plus the size and times that file_is_current later compares with the disk. Its
 * mapping has to outlive the use of its buffer, so both are released together in file_clear.
 */
#include "zu/core/core_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <boost/iostreams/device/mapped_file.hpp>

#include "core_fileprivate.h"
#include "zu/core/core_log.h"

namespace zu {

// Built by placement new in memory from memory_alloc, so whoever releases it must run the
// destructor before memory_free.
struct filemapping_t {
  boost::iostreams::mapped_file_source source;
};

namespace {

const u8 k_bom[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

std::string error_text(int err) {
  char buf[256];
  // The returned pointer is used rather than buf, because this form of strerror_r may return a
  // fixed string and leave buf untouched.
  return strerror_r(err, buf, sizeof buf);
}

u64 save_length(const buffer_t& buffer, u32 flags) {
  u64 n = buffer.num_bytes;
  // Drops at most one NUL: a text buffer of "abc" and its terminator counts 4 bytes and saves 3.
  // The n > 0 test keeps an empty buffer from being indexed at -1.
  if ((flags & FILEFLAG_TextTerminator) && n > 0 && buffer_bytes(buffer)[n - 1] == 0) --n;
  return n;
}

bool write_contents(FILE* fp, const string_t& path, const buffer_t& buffer, u32 flags) {
  if (flags & FILEFLAG_UTF8Bom) {
    // A missing mark is only worth a warning; the result depends on the contents alone.
    if (fwrite(k_bom, 1, 3, fp) != 3)
      log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "failed to write utf-8 BOM to file (err %s): %s",
                 error_text(errno).c_str(), string_cstr(path));
  }
  u64 length = save_length(buffer, flags);
  // An empty buffer skips fwrite and still succeeds, since 0 equals the expected length.
  u64 written = length ? fwrite(buffer.data, 1, length, fp) : 0;
  if (written != length) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General,
               "failed to save file (size mismatch: %llu, expected %llu, err %s): %s", (unsigned long long)written,
               (unsigned long long)length, error_text(errno).c_str(), string_cstr(path));
    return false;
  }
  return true;
}

void filestream_init(filestream_t& s) { s = filestream_t{}; }

FILE* filesys_fopen(const string_t& path, const char* mode) {
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "filesys open (mode %s): %s", mode, string_cstr(path));
  return fopen(string_cstr(path), mode);
}

bool filestream_open_str(filestream_t& s, const string_t& path, u32 flags) {
  // Any file still open in the stream is closed first, so one stream can be reused for several
  // files.
  filestream_close(s);
  fileinfo_t info;
  filesys_query(info, path);
  if (info.is_dir) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "file is actually a directory: %s", string_cstr(path));
    return false;
  }
  if (!info.exists) {
    // A missing file is an ordinary outcome for a pure read and is logged as verbose, not as an
    // error.
    if (flags & FILEFLAG_Read && !(flags & (FILEFLAG_Write | FILEFLAG_Append))) {
      log_printf(LOGLEVEL_Verbose, LOGCATEGORY_General, "file does not exist: %s", string_cstr(path));
      return false;
    }
    if (flags & FILEFLAG_CreateDir) {
      pathparts_scope parts;
      pathparts_set(parts.get(), path);
      // A failed mkdir is not handled here; it shows as the failing fopen below.
      if (path_not_empty(parts.get().directory) && !filesys_exists(parts.get().directory))
        filesys_mkdir(parts.get().directory);
    }
  }
  // Append wins over write, which matters because filesys_save_str always adds the write flag: a
  // save with append still extends the file instead of truncating it.
  const char* mode = (flags & FILEFLAG_Append) ? "ab" : (flags & FILEFLAG_Write) ? "wb" : "rb";
  FILE* fp = filesys_fopen(path, mode);
  if (!fp) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to open file: %s", string_cstr(path));
    return false;
  }
  s.fp = fp;
  // Size and timestamp are those queried before fopen. Truncation by "wb" and later writes do not
  // update them.
  s.size = info.size;
  s.timestamp = info.timestamp;
  s.flags = flags;
  return true;
}

bool filestream_open(filestream_t& s, const path_t& path, u32 flags) { return filestream_open_str(s, path.path, flags); }

bool filestream_close(filestream_t& s) {
  // Closing a stream that is not open succeeds, so a second close or a free after a close does no
  // harm.
  if (!s.fp) return true;
  bool ok = fflush(s.fp) == 0;
  // fclose stands on the left of && so that it runs even when the flush failed; otherwise the
  // handle would leak.
  ok = fclose(s.fp) == 0 && ok;
  s.fp = nullptr;
  s.size = 0;
  s.timestamp = 0;
  return ok;
}

void filestream_free(filestream_t& s) { filestream_close(s); }

FILE* filestream_fp(const filestream_t& s) {
  zu_ASSERT_TEXT(s.fp != nullptr, "obj.fp != nullptr");
  return s.fp;
}
u64 filestream_size(const filestream_t& s) {
  zu_ASSERT_TEXT(s.fp != nullptr, "obj.fp != nullptr");
  return s.size;
}
s64 filestream_timestamp(const filestream_t& s) {
  zu_ASSERT_TEXT(s.fp != nullptr, "obj.fp != nullptr");
  return s.timestamp;
}

namespace {

// Reads the whole file into `out` (room for `extra` bytes more); the byte count read.
bool load_into(const string_t& path, buffer_t& out, u64 extra, s64& timestamp, u64& read) {
  read = 0;
  filestream_scope stream;
  if (!filestream_open_str(stream.get(), path, FILEFLAG_Read)) return false;
  u64 size = stream.get().size;
  // An empty file counts as loaded, but `out` is not touched and read stays 0. Callers that reuse
  // a buffer clear it beforehand, as file_load_str and textfile_load_str do.
  if (size == 0) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_General, "file is zero sized: %s", string_cstr(path));
    timestamp = stream.get().timestamp;
    return true;
  }
  void* p = nullptr;
  if (!buffer_lock(out, size + extra, p)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to lock buffer for file load (%llu bytes): %s",
               (unsigned long long)size, string_cstr(path));
    return false;
  }
  read = fread(p, 1, size, stream.get().fp);
  if (read != size) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to load file (size mismatch: %llu, expected %llu, err %s): %s",
               (unsigned long long)read, (unsigned long long)size, error_text(errno).c_str(), string_cstr(path));
    // A short read fails but leaves the bytes that did arrive, with the count set to match. The
    // timestamp is not updated.
    buffer_set_num_bytes(out, read);
    return false;
  }
  timestamp = stream.get().timestamp;
  return true;
}

}  // namespace

bool filesys_load_str(const string_t& path, buffer_t& buffer, s64& timestamp) {
  u64 read = 0;
  bool ok = load_into(path, buffer, 0, timestamp, read);
  if (read) buffer_set_num_bytes(buffer, read);
  return ok;
}

bool filesys_load_text_str(const string_t& path, string_t& text, s64& timestamp) {
  u64 read = 0;
  // The extra byte leaves room behind the text for a terminator; the search below covers only the
  // bytes read, so it never looks at that one.
  bool ok = load_into(path, text.buffer, 1, timestamp, read);
  // A NUL inside is no text: it would cut every later use of the string short.
  if (read && memchr(text.buffer.data, 0, read) != nullptr) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "file holds a NUL byte, not text: %s", string_cstr(path));
    string_clear(text);
    return false;
  }
  if (read) string_unlock(text, read);
  return ok;
}

bool filesys_save_direct(const string_t& path, const buffer_t& buffer, u32 flags) {
  zu_ASSERT_TEXT((flags & FILEFLAG_Read) == 0, "(flags & FILEFLAG_Read) == 0");
  filestream_scope stream;
  // The flags need write or append, as the stream would otherwise be opened for reading.
  if (!filestream_open_str(stream.get(), path, flags & ~u32(FILEFLAG_Read))) return false;
  bool ok = write_contents(stream.get().fp, path, buffer, flags);
  // Closed by hand because buffered bytes may only fail to reach the disk here. The close stands
  // first in the condition so that it always runs, and testing ok afterwards avoids a second error
  // message for a write already reported.
  if (!filestream_close(stream.get()) && ok) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_General, "failed to save file (size mismatch: %llu, expected %llu, err %s): %s",
               0ull, (unsigned long long)save_length(buffer, flags), error_text(errno).c_str(), string_cstr(path));
    ok = false;
  }
  return ok;
}

bool filesys_safe_save(const string_t& path, const buffer_t& buffer, u32 flags) {
  // Having no temporary file also counts as failure here; unlike filesys_save_str, this never
  // falls back to writing in place.
  return safe_save(path, buffer, flags) == SAFESAVE_Saved;
}

bool filesys_save_str(const string_t& path, const buffer_t& buffer, u32 flags) {
  flags |= FILEFLAG_Write;
  if (flags & FILEFLAG_SafeSave) {
    safesave_t r = safe_save(path, buffer, flags);
    // Only when no temporary file could be made at all is the target written in
    // place; a failed write never goes on to truncate the file it should replace.
    if (r != SAFESAVE_NoTemporary) return r == SAFESAVE_Saved;
  }
  return filesys_save_direct(path, buffer, flags);
}

bool filesys_save(const path_t& path, const buffer_t& buffer, u32 flags) { return filesys_save_str(path.path, buffer, flags); }

bool filesys_save_text_str(const string_t& path, const string_t& text, u32 flags) {
  // Text files start with the 3-byte mark and lose their final NUL: "hi" plus terminator becomes 3
  // + 2 = 5 bytes on disk.
  return filesys_save_str(path, text.buffer, flags | FILEFLAG_TextTerminator | FILEFLAG_UTF8Bom);
}

bool filesys_save_text(const path_t& path, const string_t& text, u32 flags) {
  return filesys_save_text_str(path.path, text, flags);
}

bool filesys_append_file(const string_t& destination, const string_t& source) {
  buffer_t bytes;
  buffer_init(bytes);
  s64 timestamp = 0;
  bool ok = filesys_load_str(source, bytes, timestamp);
  // An empty source succeeds without opening the destination, so a missing destination is not
  // created.
  if (ok && buffer_not_empty(bytes)) ok = filesys_save_direct(destination, bytes, FILEFLAG_Append);
  buffer_free(bytes);
  return ok;
}

void file_init(file_t& f) {
  buffer_init(f.buffer);
  buffer_set_tag(f.buffer, tag_make("fp "));
  buffer_set_flags(f.buffer, BUFFERFLAG_FreeOnClear);
  f.timestamp = 0;
  f.mapping = nullptr;
  f.size = 0;
  f.modified_ns = 0;
}

void file_clear(file_t& f) {
  // The buffer may refer to mapped bytes, so it is cleared while the mapping still exists.
  buffer_clear(f.buffer);
  f.timestamp = 0;
  f.size = 0;
  f.modified_ns = 0;
  if (f.mapping) {
    f.mapping->~filemapping_t();
    memory_free(f.mapping);
    f.mapping = nullptr;
  }
}

void file_free(file_t& f) {
  file_clear(f);
  buffer_free(f.buffer);
}

bool file_map_str(file_t& f, const string_t& path) {
  // Only one mapping can be held; file_load_str makes sure of that by calling file_clear first.
  if (!zu_ASSERT_TEXT(f.mapping == nullptr, "obj.mapping == nullptr")) return false;
  void* mem = memory_alloc(sizeof(filemapping_t), alignof(filemapping_t), tag_make("fmp"), 0);
  if (!mem) return false;
  filemapping_t* m = new (mem) filemapping_t();
  // A failed open throws. The exception is swallowed and is_open decides below, so the caller gets
  // a plain false and can read the file instead.
  try {
    m->source.open(std::string(string_cstr(path)));
  } catch (const std::exception&) {
  }
  if (!m->source.is_open()) {
    m->~filemapping_t();
    memory_free(mem);
    return false;
  }
  f.mapping = m;
  buffer_set_const(f.buffer, m->source.data(), m->source.size());
  return true;
}

bool file_load_str(file_t& f, const string_t& path) {
  file_clear(f);
  fileinfo_t info;
  filesys_query(info, path);
  // Recorded before the contents are loaded, so a size or modification time that changes
  // afterwards no longer matches in file_is_current.
  f.size = info.size;
  f.modified_ns = info.modified_ns;
  // Only files above the threshold are mapped; if that fails, the load continues with an ordinary
  // read.
  if (info.exists && !info.is_dir && info.size > FILE_MAP_THRESHOLD && file_map_str(f, path)) {
    f.timestamp = info.timestamp;
    return true;
  }
  return filesys_load_str(path, f.buffer, f.timestamp);
}

bool file_is_current(const file_t& f, const fileinfo_t& info) {
  // A rewrite can leave the timestamp unchanged, so size and modified_ns must agree as well.
  return info.exists && !info.is_dir && info.timestamp == f.timestamp && info.size == f.size &&
         info.modified_ns == f.modified_ns;
}

bool file_load(file_t& f, const path_t& path) { return file_load_str(f, path.path); }

bool file_save_str(file_t& f, const string_t& path, const buffer_t& buffer, u32 flags) {
  // Releases the old contents and mapping before the path is written, so `buffer` must not be f's
  // own buffer. After a failed save f stays empty.
  file_clear(f);
  if (!filesys_save_str(path, buffer, flags)) return false;
  fileinfo_t info;
  // Queried again after the save, so that the stored size and times describe the new file and
  // file_is_current accepts it.
  filesys_query(info, path);
  zu_ASSERT_TEXT(info.exists, "info.exists");
  zu_ASSERT_TEXT(info.is_dir == false, "info.is_dir == false");
  // Holds the caller's bytes as given, without the mark or terminator handling of the save, so
  // f.size can differ from the buffer's byte count.
  buffer_set(f.buffer, buffer);
  f.timestamp = info.timestamp;
  f.size = info.size;
  f.modified_ns = info.modified_ns;
  return true;
}

void textfile_init(textfile_t& t) {
  string_init(t.text);
  string_set_flags(t.text, BUFFERFLAG_FreeOnClear);
  t.timestamp = 0;
}

bool textfile_load_str(textfile_t& t, const string_t& path) {
  // Cleared first because loading an empty file leaves the string untouched, and the old text
  // would otherwise remain.
  string_clear(t.text);
  return filesys_load_text_str(path, t.text, t.timestamp);
}

bool textfile_load(textfile_t& t, const path_t& path) { return textfile_load_str(t, path.path); }

void textfile_free(textfile_t& t) {
  string_free(t.text);
  t.timestamp = 0;
}

}  // namespace zu
