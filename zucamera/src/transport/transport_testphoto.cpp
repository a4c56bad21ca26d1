// Photos of the simulated cameras and the delays they keep. The generated photo is
// encoded once per process and shared: encoding a 24-megapixel JPEG per download
// would cost more than the simulated transfer it stands in for.
#include <mutex>

#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/core/core_stringarray.h"
#include "zu/image/image_codec.h"
#include "zu/image/image_image.h"
#include "zu/transport/transport_test.h"

namespace zu {

namespace {

constexpr u32 GENERATED_Width = 6000;
constexpr u32 GENERATED_Height = 4000;

std::mutex g_timings_lock;
testtimings_t g_timings = testtimings_default();

std::once_flag g_generated_once;
buffer_t g_generated;  // shared read-only once made; empty when the encode failed

void generated_make() {
  buffer_init(g_generated);
  image_t image;
  image_init(image);
  imagecodec_t codec;
  imagecodec_init(codec);
  // The pixels stay as created: only the size of the file matters here.
  if (image_create(image, GENERATED_Width, GENERATED_Height, PIXELFORMAT_RGB_888, ORIENTATION_None) &&
      !imagecodec_encode(codec, CODEC_JPEG, image, g_generated))
    buffer_clear(g_generated);
  image_free(image);
}

}  // namespace

testtimings_t testtimings_default() { return testtimings_t{2000, 50, 200, 31457.28}; }

testtimings_t testtimings_get() {
  std::lock_guard<std::mutex> guard(g_timings_lock);
  return g_timings;
}

void testtimings_set(const testtimings_t& timings) {
  std::lock_guard<std::mutex> guard(g_timings_lock);
  g_timings = timings;
}

bool testphoto_generated(buffer_t& out) {
  std::call_once(g_generated_once, generated_make);
  if (g_generated.num_bytes == 0) return false;
  buffer_set_const(out, g_generated.data, g_generated.num_bytes);
  return true;
}

bool testphoto_find(const string_t& folder, u32 handle, string_t& path) {
  string_clear(path);
  if (string_is_empty(folder)) return false;
  stringarray_t files;
  stringarray_init(files);
  bool found = filesys_list_str(folder, false, files) && stringarray_not_empty(files);
  if (found) string_set(path, stringarray_get(files, handle % stringarray_size(files)));
  stringarray_free(files);
  return found;
}

bool testphoto_load(const string_t& folder, u32 handle, buffer_t& data, string_t& path) {
  s64 timestamp = 0;
  if (testphoto_find(folder, handle, path)) {
    if (filesys_load_str(path, data, timestamp)) return true;
    string_clear(path);
  }
  return testphoto_generated(data);
}

u64 testphoto_size(const string_t& folder, u32 handle) {
  string_t path;
  string_init(path);
  u64 size = 0;
  bool found = false;
  if (testphoto_find(folder, handle, path)) {
    fileinfo_t info;
    fileinfo_init(info);
    filesys_query(info, path);
    found = info.exists && !info.is_dir;
    size = info.size;
  }
  string_free(path);
  if (found) return size;
  buffer_t generated;
  buffer_init(generated);
  if (testphoto_generated(generated)) size = generated.num_bytes;
  buffer_free(generated);
  return size;
}

}  // namespace zu
