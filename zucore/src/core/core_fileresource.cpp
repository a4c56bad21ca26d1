// Loading and saving files through the File slot of the resource cache.
#include "zu/core/core_fileresource.h"

namespace zu {

void fileresource_atfree(void* ptr, void*) {
  if (!zu_ASSERT_TEXT(ptr != nullptr, "ptr != nullptr")) return;
  file_free(*static_cast<file_t*>(ptr));
  memory_free(ptr);
}

namespace {

// Closes the handle and opens the resource of the path.
bool fileresource_begin(fileresource_t& h, const string_t& path) {
  fileresource_close(h);
  if (string_is_empty(path)) return false;
  return typedresource_open(h, path);
}

}  // namespace

bool fileresource_load_str(fileresource_t& h, const string_t& path) {
  if (!fileresource_begin(h, path)) return false;
  fileinfo_t info;
  // Shared access is enough while the file on disk is the one in the slot.
  if (fileresource_acquire(h)) {
    filesys_query(info, path);
    if (!info.exists) {
      fileresource_release(h);
      return false;
    }
    if (file_is_current(*h.ptr, info)) return true;
    fileresource_release(h);
  }

  file_t* ptr = nullptr;
  u64 value = 0;
  version_t version{};
  if (!fileresource_lock(h, ptr, value, version)) return false;
  filesys_query(info, path);
  // Contents are present while the slot's version is valid; a drop clears it.
  if (version_is_valid(version)) {
    zu_ASSERT_TEXT(s64(value) == file_timestamp(*ptr), "timestamp == file_timestamp(*ptr)");
    if (!info.exists) {
      ptr = nullptr;
    } else if (!file_is_current(*ptr, info)) {
      // Another thread may have reloaded it meanwhile; else it changed.
      if (file_load_str(*ptr, path))
        version_increment(version);
      else
        ptr = nullptr;
    }
  } else if (file_load_str(*ptr, path)) {
    version_new(version);
  } else {
    ptr = nullptr;
  }
  if (ptr) {
    value = u64(file_timestamp(*ptr));
  } else {
    value = 0;
    version_clear(version);
  }
  return fileresource_unlock(h, ptr, value, version);
}

bool fileresource_load(fileresource_t& h, const path_t& path) { return fileresource_load_str(h, path.path); }

bool fileresource_save_str(fileresource_t& h, const string_t& path, u32 flags, const buffer_t& buffer) {
  if (!fileresource_begin(h, path)) return false;
  file_t* ptr = nullptr;
  u64 value = 0;
  version_t version{};
  if (!fileresource_lock(h, ptr, value, version)) return false;
  if (file_save_str(*ptr, path, buffer, flags)) {
    value = u64(file_timestamp(*ptr));
    if (version_is_valid(version))
      version_increment(version);
    else
      version_new(version);
  } else {
    ptr = nullptr;
    value = 0;
    version_clear(version);
  }
  return fileresource_unlock(h, ptr, value, version);
}

bool fileresource_save(fileresource_t& h, const path_t& path, u32 flags, const buffer_t& buffer) {
  return fileresource_save_str(h, path.path, flags, buffer);
}

}  // namespace zu
