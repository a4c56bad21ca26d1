#include "zu/image/image_cachedimage.h"

#include "zu/core/core_context.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_fileresource.h"
#include "zu/core/core_thread.h"
#include "zu/image/image_blitter.h"

namespace zu {
namespace {

// A level whose both sides would be this small or smaller is not made.
constexpr u32 MIN_LEVEL_SIDE = 32;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void close_handles(cachedimage_t& cache) {
  imageresource_close(cache.full);
  for (imageresource_t& level : cache.levels) imageresource_close(level);
}

// The name becomes part of file paths, so only a photo key may give it.
bool set_fields(cachedimage_t& cache, const path_t& folder, const string_t& source, const string_t& name,
                u32 max_size) {
  close_handles(cache);
  path_clear(cache.cache_folder);
  pathparts_clear(cache.source);
  string_clear(cache.name);
  if (!photokey_is_valid(name)) {
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Image, "refused thumbnail name (not a photo key): %s",
               log_quote(logquote_t(), name));
    return false;
  }
  path_copy(cache.cache_folder, folder);
  pathparts_set(cache.source, source);
  string_set(cache.name, name);
  cache.max_size = max_size;
  return true;
}

bool level_file_exists(const cachedimage_t& cache, u32 level) {
  pathparts_t fn;
  pathparts_init(fn);
  cachedimage_level_filename(cache, level, fn);
  bool exists = filesys_exists_str(fn.path);
  pathparts_free(fn);
  return exists;
}

// A level's image of width x height from `source`. A source already of the level's
// size (a DCT-scaled decode) is shared as it is. The largest level comes from the
// photo by any factor and needs a filter that keeps fine detail from turning into
// moiré (image_reduce); each further level halves the one before (image_halve).
bool make_level(const image_t& source, u32 width, u32 height, bool from_photo, image_t& image) {
  if (image_width(source) == width && image_height(source) == height) {
    image_copy(image, source);
    return true;
  }
  // Both write every pixel, so the new level's memory is not cleared first.
  return image_create_for_overwrite(image, width, height, image_format(source), image_orientation(source)) &&
         (from_photo ? image_reduce(source, image) : image_halve(source, image));
}

// Saves the level's JPEG file and keeps the image cached under that file's path.
bool save_level(cachedimage_t& cache, u32 level, const image_t& image) {
  pathparts_t fn;
  pathparts_init(fn);
  cachedimage_level_filename(cache, level, fn);
  const bool ok = imageresource_save_str(cache.levels[level], fn.path, FILEFLAG_CreateDir, CODEC_JPEG, image);
  pathparts_free(fn);
  return ok;
}

// The largest level's save, on a thread of its own while the smaller levels are made.
struct topsave_t {
  cachedimage_t* cache;
  u32 level;
  const image_t* image;
};

void topsave_main(void* user) {
  const topsave_t& t = *static_cast<const topsave_t*>(user);
  save_level(*t.cache, t.level, *t.image);
}

// The size of a photo's largest level: level 0 fitted into max_size when the photo
// is larger, else level 1 (half the photo).
void top_level_size(u32 width, u32 height, u32 max_size, u32& w, u32& h) {
  if (width <= max_size && height <= max_size) {
    w = width / 2;
    h = height / 2;
  } else if (width >= height) {
    w = max_size;
    h = u32(f32(height) * (f32(max_size) / f32(width)));
  } else {
    w = u32(f32(width) * (f32(max_size) / f32(height)));
    h = max_size;
  }
}

// A pyramid needs no more of its photo than its largest level.
void pyramid_need(const void* user, u32 width, u32 height, u32& need_width, u32& need_height) {
  top_level_size(width, height, *static_cast<const u32*>(user), need_width, need_height);
}

// Levels of a photo of photo_width x photo_height from `source`: the photo itself, or
// a scaled decode of it at least as large as the largest level. The largest level's
// encode and write, the longest step after the decode, overlaps making the others.
void build_levels(cachedimage_t& cache, const image_t& source, u32 photo_width, u32 photo_height) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  u32 level = 0, w = 0, h = 0;
  if (photo_width > cache.max_size || photo_height > cache.max_size) {
    top_level_size(photo_width, photo_height, cache.max_size, w, h);
  } else {
    level = 1;
    w = photo_width / 2;
    h = photo_height / 2;
  }
  image_t top, previous;
  image_init(top);
  image_init(previous);
  if ((level == 0 || w > MIN_LEVEL_SIDE || h > MIN_LEVEL_SIDE) && make_level(source, w, h, true, top)) {
    topsave_t job{&cache, level, &top};
    thread_t saver{};
    string_t name;
    string_init_const(name, "pyramid");
    const bool threaded = thread_start(saver, name, topsave_main, &job);
    string_free(name);
    if (!threaded) topsave_main(&job);
    // Each level from the one before, so the pyramid costs little more than its largest.
    image_copy(previous, top);
    for (++level; level < ZUIMAGE_MAX_LEVELS; ++level) {
      w /= 2;
      h /= 2;
      if (w <= MIN_LEVEL_SIDE && h <= MIN_LEVEL_SIDE) break;
      image_t next;
      image_init(next);
      const bool ok = make_level(previous, w, h, false, next) && save_level(cache, level, next);
      image_copy(previous, next);
      image_free(next);
      if (!ok) break;
    }
    if (threaded) thread_join(saver, 0, TIMEUNIT_Infinite);
  }
  image_free(previous);
  image_free(top);
  log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "computed %ux%u image thumbnails in: %.2f ms", photo_width,
             photo_height, double(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)));
}

// Decodes the source file only as far as its largest level needs, into memory this
// thread keeps for the next photo, and builds the levels from that.
bool build_from_source(cachedimage_t& cache) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  imagecodec_t codec{};
  imagecodec_init(codec);
  image_t* scratch = imagecodec_scratch(codec);
  fileresource_t file;
  typedresource_init(file);
  decodeneed_t need{pyramid_need, &cache.max_size};
  codec_t format = CODEC_Unknown;
  u32 width = 0, height = 0;
  bool ok = scratch && fileresource_load_str(file, cache.source.path) &&
            imagecodec_decode_scaled(codec, fileresource_get(file)->buffer, need, format, *scratch, width, height);
  fileresource_free(file);
  if (ok) {
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "decoded %ux%u %s in %.2f ms: %s", image_width(*scratch),
               image_height(*scratch), string_cstr(codec_name(format)),
               double(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)), string_cstr(cache.source.path));
    build_levels(cache, *scratch, width, height);
  }
  imagecodec_scratch_trim(codec);
  return ok;
}

}  // namespace

bool photokey_is_valid(const string_t& key) {
  const char* s = string_cstr(key);
  if (string_length(key) != 36) return false;
  for (u32 i = 0; i < 36; ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

void cachedimage_init(cachedimage_t& cache) {
  path_init(cache.cache_folder);
  pathparts_init(cache.source);
  string_init(cache.name);
  cache.max_size = 4096;
  typedresource_init(cache.full);
  for (imageresource_t& level : cache.levels) typedresource_init(level);
}

void cachedimage_free(cachedimage_t& cache) {
  close_handles(cache);
  path_free(cache.cache_folder);
  pathparts_free(cache.source);
  string_free(cache.name);
}

bool cachedimage_open(cachedimage_t& cache, const path_t& folder, const string_t& source, const string_t& name,
                      u32 max_size) {
  if (!set_fields(cache, folder, source, name, max_size)) return false;
  // The level-1 file stands for the whole pyramid.
  if (level_file_exists(cache, 1)) return true;
  if (!build_from_source(cache)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "failed to decode image: %s", string_cstr(cache.source.path));
    return false;
  }
  return true;
}

bool cachedimage_open_image(cachedimage_t& cache, const path_t& folder, const decodedimage_t& decoded,
                            const string_t& name, u32 max_size) {
  if (!set_fields(cache, folder, string_empty(), name, max_size)) return false;
  zu_ASSERT_TEXT(!level_file_exists(cache, 1), "filesys_exists(fn) == false");
  build_levels(cache, decoded.image, image_width(decoded.image), image_height(decoded.image));
  return true;
}

u64 cachedimage_level(cachedimage_t& cache, u32 level) {
  if (!zu_ASSERT_TEXT(level < ZUIMAGE_MAX_LEVELS, "level < ZUIMAGE_MAX_LEVELS")) return 0;
  imageresource_t& handle = cache.levels[level];
  if (!imageresource_is_valid(handle)) {
    pathparts_t fn;
    pathparts_init(fn);
    cachedimage_level_filename(cache, level, fn);
    imageresource_load_str(handle, fn.path);
    pathparts_free(fn);
  }
  if (imageresource_is_valid(handle)) return typedresource_pin(handle);
  // Without a level-0 file the photo was small enough to be level 0 itself.
  if (level != 0) return 0;
  if (!imageresource_is_valid(cache.full) && !imageresource_load_str(cache.full, cache.source.path)) return 0;
  return typedresource_pin(cache.full);
}

u64 cachedimage_histogram(cachedimage_t& cache) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  pathparts_t fn;
  pathparts_init(fn);
  cachedimage_level_filename(cache, 1, fn);
  histogramresource_t histogram;
  typedresource_init(histogram);
  u64 id = 0;
  if (histogramresource_load_str(histogram, fn.path)) {
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "computed image histogram in: %.2f ms",
               double(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)));
    id = typedresource_pin(histogram);
  } else {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "failed to compute image histogram: %s",
               string_cstr(cache.source.path));
  }
  histogramresource_free(histogram);
  pathparts_free(fn);
  return id;
}

void cachedimage_level_filename(const cachedimage_t& cache, u32 level, pathparts_t& out) {
  if (string_is_empty(cache.name) || path_is_empty(cache.cache_folder)) {
    pathparts_clear(out);
    return;
  }
  pathparts_joinf_path(out, cache.cache_folder, "%u/%s_%u.jpeg", level, string_cstr(cache.name), level);
}

}  // namespace zu
