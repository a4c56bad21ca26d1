#pragma once
// A photo's thumbnail pyramid in the thumbnail cache folder: level 0 is the photo
// fitted into the largest texture size, each further level halves the one before.
// Made once per photo (its UUID names the files), then handed out level by level
// as pinned resources. A record serves one request on the thread that asks.
#include "zu/core/core_path.h"
#include "zu/image/image_resource.h"

namespace zu {

// Texture levels 0 to 8.
constexpr u32 ZUIMAGE_MAX_LEVELS = 9;

struct cachedimage_t {
  path_t cache_folder;
  pathparts_t source;  // the photo file; empty when opened from an image in memory
  string_t name;       // the photo's UUID; names the level files
  u32 max_size;        // the largest side of level 0
  imageresource_t full;
  imageresource_t levels[ZUIMAGE_MAX_LEVELS];
};

void cachedimage_init(cachedimage_t& cache);
void cachedimage_free(cachedimage_t& cache);
// Builds the pyramid from the source photo unless its level-1 file exists. False
// when the name is no photo UUID, or when the source had to be decoded and could not.
bool cachedimage_open(cachedimage_t& cache, const path_t& folder, const string_t& source, const string_t& name,
                      u32 max_size);
// Builds the pyramid from a photo already decoded; its level-1 file must not exist.
// False when the name is no photo UUID.
bool cachedimage_open_image(cachedimage_t& cache, const path_t& folder, const decodedimage_t& decoded,
                            const string_t& name, u32 max_size);
// Pinned ids (taken back with imageresource_unpin / histogramresource_unpin);
// 0 when unavailable. Level 0 is the full photo when it needed no reduction.
u64 cachedimage_level(cachedimage_t& cache, u32 level);
// The histogram of the level-1 thumbnail.
u64 cachedimage_histogram(cachedimage_t& cache);
// The level's file "<folder>/<n>/<name>_<n>.jpeg"; cleared without a name.
void cachedimage_level_filename(const cachedimage_t& cache, u32 level, pathparts_t& out);

// Photo keys are UUIDs in their 36-character text form (hex digits in either case).
bool photokey_is_valid(const string_t& key);

}  // namespace zu
