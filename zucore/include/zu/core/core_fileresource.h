#pragma once
// File contents shared through the resource cache: every thread that loads a path
// shares one copy, reloaded only when the file on disk changed.
#include "zu/core/core_file.h"
#include "zu/core/inline/core_typedresource.h"

namespace zu {

// Frees a file_t slot object and its block.
void fileresource_atfree(void* ptr, void* userctx);

struct fileresource_kind_t {
  using object_t = file_t;
  static constexpr u32 slot = RESOURCESLOT_File;
  static constexpr memory_atfree_fn atfree = fileresource_atfree;
  static void init(file_t& f) { file_init(f); }
};

ZU_TYPEDRESOURCE(fileresource, fileresource_kind_t)

// The shared contents of the file, loaded or reloaded as needed. On true the
// handle holds shared access and fileresource_get gives them.
bool fileresource_load(fileresource_t& h, const path_t& path);
bool fileresource_load_str(fileresource_t& h, const string_t& path);
// Saves the buffer and makes it the shared contents; on true as above.
bool fileresource_save(fileresource_t& h, const path_t& path, u32 flags, const buffer_t& buffer);
bool fileresource_save_str(fileresource_t& h, const string_t& path, u32 flags, const buffer_t& buffer);

}  // namespace zu
