// Photos of the simulated cameras and the delays they keep. The generated photo is
// encoded once per process and shared: encoding a 24-megapixel JPEG per download
// would cost more than the simulated transfer it stands in for.
#include <mutex>
#include <new>
#include <string>

#include "zu/core/core_context.h"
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

// The generated photo lives in a core slot, so it goes with the core's memory; it
// is encoded by its first user, under the slot's own lock.
struct generated_t {
  std::mutex lock;
  bool tried;
  buffer_t jpeg;  // empty when it could not be made
};

void* generated_alloc() {
  void* mem = memory_alloc(sizeof(generated_t), alignof(generated_t), tag_make("cam"), MEMORYFLAG_ZeroClear);
  if (!mem) return nullptr;
  generated_t* g = new (mem) generated_t{};
  buffer_init(g->jpeg);
  return g;
}

void generated_free(void* ptr) {
  if (!ptr) return;
  generated_t* g = static_cast<generated_t*>(ptr);
  buffer_free(g->jpeg);
  g->~generated_t();
  memory_free(ptr);
}

void generated_make(generated_t& g) {
  g.tried = true;
  image_t image;
  image_init(image);
  imagecodec_t codec;
  imagecodec_init(codec);
  // The pixels stay as created (cleared): only the size of the file matters here.
  u32 stride = 0;
  u8* pixels = nullptr;
  bool made = image_create(image, GENERATED_Width, GENERATED_Height, PIXELFORMAT_RGB_888, ORIENTATION_None) &&
              image_lock(image, nullptr, stride, pixels);
  if (made) image_unlock(image);
  bool ok = made && imagecodec_encode(codec, CODEC_JPEG, image, g.jpeg);
  if (!ok) {
    buffer_clear(g.jpeg);
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Camera, "SIMULATE photo could not be generated");
  }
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
  // Slots 4 to 7 belong to the application context, the transport manager, the
  // camera context and the interpreter; the simulated photo takes a spare one.
  auto* g = static_cast<generated_t*>(get_userctx(CONTEXTSLOT_Reserved2, generated_alloc, generated_free));
  if (!g) return false;
  std::lock_guard<std::mutex> guard(g->lock);
  if (!g->tried) generated_make(*g);
  if (g->jpeg.num_bytes == 0) return false;
  buffer_set_shared(out, g->jpeg);
  return true;
}

namespace {

bool is_jpeg_name(const string_t& file) {
  const std::string name = string_cstr(file);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "jpg" || ext == "jpeg";
}

// Says once per folder what the simulated cameras make of it, since every photo
// looks the folder up again.
void tell_once(const string_t& folder, u64 skipped, bool none) {
  static std::mutex lock;
  static std::string told;
  const std::string key = std::string(string_cstr(folder)) + (none ? "|none" : "|") + std::to_string(skipped);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (told == key) return;
    told = key;
  }
  if (skipped)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "test photo folder %s: %llu files that are not JPEG left out",
               string_cstr(folder), static_cast<unsigned long long>(skipped));
  if (none)
    log_printf(LOGLEVEL_Warning, LOGCATEGORY_Camera, "test photo folder %s holds no JPEG file: using a generated picture",
               string_cstr(folder));
}

}  // namespace

// Only JPEG files: a photo is saved under the camera's ".jpg" name.
bool testphoto_find(const string_t& folder, u32 handle, string_t& path) {
  string_clear(path);
  if (string_is_empty(folder)) return false;
  stringarray_t files, jpegs;
  stringarray_init(files);
  stringarray_init(jpegs);
  filesys_list_str(folder, false, files);
  for (u64 i = 0; i < stringarray_size(files); ++i)
    if (is_jpeg_name(stringarray_get(files, i))) stringarray_append(jpegs, stringarray_get(files, i));
  const bool found = stringarray_not_empty(jpegs);
  tell_once(folder, stringarray_size(files) - stringarray_size(jpegs), !found);
  if (found) string_set(path, stringarray_get(jpegs, handle % stringarray_size(jpegs)));
  stringarray_free(files);
  stringarray_free(jpegs);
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
