// Decoded images and histograms in the Image and Histogram slots of the resource
// named by the file's path. A load that has to decode holds the slot locked; other
// threads asking for the same file wait and then find the fresh result.
#include "zu/image/image_resource.h"

#include "zu/core/core_datetime.h"

namespace zu {

void imageresource_atfree(void* ptr, void*) {
  if (!zu_ASSERT_TEXT(ptr != nullptr, "ptr != nullptr")) return;
  decodedimage_free(static_cast<imageholder_t*>(ptr)->decoded);
  memory_free(ptr);
}

void histogramresource_atfree(void* ptr, void*) {
  if (!zu_ASSERT_TEXT(ptr != nullptr, "ptr != nullptr")) return;
  histogram_free(static_cast<histogramholder_t*>(ptr)->histogram);
  memory_free(ptr);
}

namespace {

sourcestamp_t stamp_of(const file_t& f) { return sourcestamp_t{f.size, f.modified_ns}; }

// True while the file on disk is the one the slot's data was made from.
bool stamp_is_current(u64 value, const sourcestamp_t& stamp, const fileinfo_t& info) {
  return info.exists && !info.is_dir && s64(value) == info.timestamp && stamp.size == info.size &&
         stamp.modified_ns == info.modified_ns;
}

// Closes the handle and opens the resource of the path.
template <class K>
bool resource_begin(typedresource_t<K>& h, const string_t& path) {
  typedresource_end(h);
  if (string_is_empty(path)) return false;
  return typedresource_open(h, path);
}

enum cached_t { CACHED_Current, CACHED_Missing, CACHED_None };

// Shared access is enough while the slot holds data made from the file as it is.
// A missing file fails the load and leaves the slot's data alone.
template <class K>
cached_t acquire_current(typedresource_t<K>& h, const string_t& path) {
  if (!typedresource_acquire(h)) return CACHED_None;
  fileinfo_t info;
  filesys_query(info, path);
  if (stamp_is_current(h.value, h.ptr->source, info)) return CACHED_Current;
  typedresource_release(h);
  return info.exists ? CACHED_None : CACHED_Missing;
}

// The load both slots share: the cached data while the file is unchanged, else
// under the slot's lock `make` fills the object (unless another thread did so
// meanwhile); a failure empties the slot, so the next load tries again.
template <class K, class HasData, class Make>
bool load_slot(typedresource_t<K>& h, const string_t& path, HasData has_data, Make make) {
  if (!resource_begin(h, path)) return false;
  cached_t cached = acquire_current(h, path);
  if (cached != CACHED_None) return cached == CACHED_Current;
  typename K::object_t* holder = nullptr;
  u64 value = 0;
  version_t version{};
  if (!typedresource_lock(h, holder, value, version)) return false;
  fileinfo_t info;
  filesys_query(info, path);
  bool current = has_data(*holder) && stamp_is_current(value, holder->source, info);
  if (!current && !make(path, *holder, value, version)) {
    holder = nullptr;
    value = 0;
    version_clear(version);
  }
  return typedresource_unlock(h, holder, value, version);
}

bool decode_file(const string_t& path, imageholder_t& holder, u64& value, version_t& version) {
  timer_t watch;
  timer_start(watch, 0, TIMEUNIT_Infinite);
  fileresource_t file;
  typedresource_init(file);
  bool ok = fileresource_load_str(file, path) && decodedimage_decode(holder.decoded, fileresource_get(file)->buffer);
  if (ok) {
    value = file.value;
    version_copy(version, file.version);
    holder.source = stamp_of(*fileresource_get(file));
    const imageinfo_t& info = decodedimage_info(holder.decoded);
    log_printf(LOGLEVEL_Verbose, LOGCATEGORY_Image, "decoded %ux%u %s in %.2f ms: %s", info.width, info.height,
               string_cstr(codec_name(holder.decoded.codec)),
               double(timer_elapsed_f(watch, TIMEUNIT_Milliseconds)), string_cstr(path));
  }
  fileresource_free(file);
  return ok;
}

bool compute_histogram(const string_t& path, histogramholder_t& holder, u64& value, version_t& version) {
  imageresource_t image;
  typedresource_init(image);
  bool ok = imageresource_load_str(image, path) &&
            histogram_compute(holder.histogram, imageresource_get(image)->decoded.image);
  if (ok) {
    value = image.value;
    version_copy(version, image.version);
    holder.source = imageresource_get(image)->source;
  }
  imageresource_free(image);
  return ok;
}

}  // namespace

bool imageresource_load_str(imageresource_t& h, const string_t& path) {
  return load_slot(
      h, path, [](const imageholder_t& o) { return decodedimage_is_valid(o.decoded); }, decode_file);
}

bool imageresource_load(imageresource_t& h, const path_t& path) { return imageresource_load_str(h, path.path); }

bool imageresource_save_str(imageresource_t& h, const string_t& path, u32 flags, codec_t codec,
                            const image_t& image) {
  if (!resource_begin(h, path)) return false;
  imageholder_t* holder = nullptr;
  u64 value = 0;
  version_t version{};
  if (!imageresource_lock(h, holder, value, version)) return false;
  buffer_t bytes;
  buffer_init(bytes);
  imagecodec_t encoder;
  imagecodec_init(encoder);
  bool written = false;
  if (!imagecodec_encode(encoder, codec, image, bytes)) {
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Image, "failed to encode image as %s: %s",
               string_cstr(codec_name(codec)), string_cstr(path));
  } else {
    fileresource_t file;
    typedresource_init(file);
    written = fileresource_save_str(file, path, flags, bytes);
    if (written) {
      decodedimage_set(holder->decoded, codec, image);
      holder->source = stamp_of(*fileresource_get(file));
      value = file.value;
      version_copy(version, file.version);
    }
    fileresource_free(file);
  }
  buffer_free(bytes);
  if (written) return imageresource_unlock(h, holder, value, version);
  // Nothing was written: the slot keeps the image it had (an empty one stays empty),
  // and the handle holds nothing.
  if (!decodedimage_is_valid(holder->decoded)) holder = nullptr;
  imageresource_unlock(h, holder, value, version);
  imageresource_close(h);
  return false;
}

bool imageresource_save(imageresource_t& h, const path_t& path, u32 flags, codec_t codec, const image_t& image) {
  return imageresource_save_str(h, path.path, flags, codec, image);
}

bool histogramresource_load_str(histogramresource_t& h, const string_t& path) {
  return load_slot(
      h, path, [](const histogramholder_t& o) { return histogram_is_valid(o.histogram); }, compute_histogram);
}

bool histogramresource_load(histogramresource_t& h, const path_t& path) {
  return histogramresource_load_str(h, path.path);
}

}  // namespace zu
