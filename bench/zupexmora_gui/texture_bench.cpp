// Photos to their first visible texture beside the image thread's decode alone
// (see bench/README.md):
// - BM_PhotoToTextureVsDecode/<photos>/<width>: photos saved on this disk, each
//   asked for at filmstrip size (200 pixels across) by a display frame after frame:
//   the GPU photo's level choice, the tracker's queue and requests, the image thread
//   (its own thread, as the program runs it) making the thumbnail pyramid, the reply
//   and the texture, until every photo has a texture to draw. Beside it, the image
//   thread's decode of the same photos alone: the same DecodeImage requests sent
//   straight to it (as many in flight), each level given back as it arrives, with
//   no GPU photo, tracker or texture around it. Both sides in the process's processor
//   time (every thread's), so other load on the machine does not tilt the ratio;
//   overhead = ours / decode - 1. The null back end stands in for the device: the
//   small level's upload is the live-view benchmark's concern.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_view.h"
#include "zu/app/app_ids.h"
#include "zu/app/app_threads.h"
#include "zu/core/core_context.h"
#include "zu/core/core_file.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_thread.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_codec.h"

using namespace zu;

namespace {

f64 cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}
f64 thread_now() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}
f64 wall_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}

constexpr f32 kShownWidth = 200.0f;

// Distinct photos (a gradient shifted per photo), written once as the cameras'
// saved files.
struct photofiles_t {
  std::string folder;
  std::vector<std::string> paths;
  u32 width = 0, height = 0;

  void make(u32 count, u32 w) {
    width = w;
    height = w * 2 / 3;
    folder = string_cstr(context_data_folder().path) + std::string("/bench_photos");
    path_t dir;
    path_init(dir);
    string_t text;
    string_init(text);
    string_set_cstr(text, folder.c_str());
    path_set(dir, text);
    filesys_mkdir(dir);
    string_free(text);
    path_free(dir);
    imagecodec_t codec;
    imagecodec_init(codec);
    image_t image;
    image_init(image);
    buffer_t jpeg;
    buffer_init(jpeg);
    for (u32 i = 0; i < count; ++i) {
      image_create(image, width, height, PIXELFORMAT_RGB_888, ORIENTATION_None);
      u32 stride = 0;
      u8* px = nullptr;
      image_lock(image, nullptr, stride, px);
      for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width * 3; ++x) px[u64(y) * stride + x] = u8((x / 3 + y + i * 17) ^ (x % 3) * 40);
      image_unlock(image);
      buffer_clear(jpeg);
      imagecodec_encode(codec, CODEC_JPEG, image, jpeg);
      paths.push_back(folder + "/PXM_" + std::to_string(1000 + i) + ".JPG");
      string_t p;
      string_init(p);
      string_set_cstr(p, paths.back().c_str());
      filesys_save_str(p, jpeg, 0);
      string_free(p);
    }
    buffer_free(jpeg);
    image_free(image);
  }
  void remove() {
    string_t p;
    string_init(p);
    string_set_cstr(p, folder.c_str());
    filesys_delete_str(p);
    string_free(p);
  }
};

// The image thread as the program runs it, and where the tracker sends.
struct imagethreadrun_t {
  msgnode_t node;
  thread_t thread{};
  appthreadarg_t arg{};
  void start() {
    msgnode_init(node);
    arg.node = &node;
    thread_start(thread, ZU_STR("zu image"), thread_image_main, &arg);
    msgnode_wait_attached(node, 0, TIMEUNIT_Infinite);
  }
  void stop() {
    msg_send_eom(node.id);
    thread_join(thread, 0, TIMEUNIT_Infinite);
    msgnode_free(node);
  }
};
u32 image_node_id(void* userctx) { return static_cast<imagethreadrun_t*>(userctx)->node.id; }

void grid_photos(std::vector<gridphoto_t>& photos, const photofiles_t& files) {
  for (u32 i = 0; i < photos.size(); ++i) {
    gridphoto_t& p = photos[i];
    gridphoto_init(p);
    p.index = i;
    p.saved = true;
    p.photo.is_image = true;
    p.photo.width = files.width;
    p.photo.height = files.height;
    string_set_uuid(p.photo.key);  // a fresh thumbnail cache entry for each run
    string_t path;
    string_init(path);
    string_set_cstr(path, files.paths[i].c_str());
    pathparts_set(p.photo.file_path, path);
    string_free(path);
  }
}

// Frames until every photo has a loaded texture to draw at filmstrip size.
void ours_run(gpu_t& gpu, std::vector<gridphoto_t>& photos) {
  std::vector<bool> shown(photos.size(), false);
  size_t left = photos.size();
  while (left > 0) {
    for (size_t i = 0; i < photos.size(); ++i) {
      if (shown[i]) continue;
      gpuphoto_t* gp = gputracker_photo(gpu.tracker, &photos[i]);
      if (gp && gputexture_is_loaded(*gpuphoto_texture_at(*gp, kShownWidth, false))) {
        shown[i] = true;
        --left;
      }
    }
    gfx_frame();
    // The null device keeps a record for tests; kept for a whole run it would grow
    // by every texture's pixels, a cost no device has.
    if (gfxnullrecord_t* r = gfx_null_record()) {
      r->calls.clear();
      r->frames.clear();
    }
    gputracker_flush(gpu.tracker);
    msgchannel_dispatch(16, TIMEUNIT_Milliseconds);  // the tick's message budget
    gputracker_purge(gpu.tracker);
  }
}

// The image thread's decode of the same photos alone: DecodeImage requests for the
// same level sent straight to it, as many in flight as the tracker allows, each
// reply's level given back at once.
struct decodeclient_t {
  msgnode_t node;
  msgwriter_t writer;
  u32 level = 0;
  u64 answered = 0;
};

void decode_reply(msgnode_t*, const msg_t* msg, void* userctx) {
  decodeclient_t& c = *static_cast<decodeclient_t*>(userctx);
  u64 id = 0;
  if (!msg_is_nack(msg) && msgdata_get_u64(msg_data(msg), nullptr, u16(APPFIELD_TextureID0 + c.level), id)) {
    imageresource_t h;
    typedresource_init(h);
    imageresource_unpin(h, id);
    imageresource_free(h);
  }
  c.answered++;
}

void decode_run(decodeclient_t& c, u32 image_node, const photofiles_t& files, u32 max_size, u32 in_flight) {
  string_t source, uuid;
  string_init(source);
  string_init(uuid);
  c.answered = 0;
  u64 sent = 0;
  const u64 count = files.paths.size();
  while (c.answered < count) {
    while (sent < count && sent - c.answered < in_flight) {
      string_set_cstr(source, files.paths[sent].c_str());
      string_set_uuid(uuid);  // a fresh thumbnail cache entry, as on our side
      msgwriter_lock(c.writer);
      msg_t* msg = nullptr;
      const bool ok = msgwriter_push(c.writer, APPMSG_DecodeImage, MSGDATATYPE_Object) &&
                      msgwriter_add_str(c.writer, APPFIELD_ImageFilename, source) &&
                      msgwriter_add_str(c.writer, APPFIELD_ImageUUID, uuid) &&
                      msgwriter_add_u32(c.writer, APPFIELD_MaxTextureSize, max_size) &&
                      msgwriter_add_bool(c.writer, u16(APPFIELD_LoadTexture0 + c.level), true) &&
                      msgwriter_pop(c.writer, &msg) && msgnode_send_request(c.node, image_node, u32(sent + 1), msg);
      msgwriter_unlock(c.writer);
      if (!ok) c.answered++;  // never happens; counted so the run ends
      ++sent;
    }
    msgchannel_dispatch(16, TIMEUNIT_Milliseconds);
  }
  string_free(uuid);
  string_free(source);
}

void BM_PhotoToTextureVsDecode(benchmark::State& state) {
  const u32 count = u32(state.range(0));
  photofiles_t files;
  files.make(count, u32(state.range(1)));

  gpu_t gpu;
  gpu_init(gpu);
  gpu.backend = GFXBACKEND_Null;
  gpu_set_global(&gpu);
  gpuview_t view;
  gpuview_init(view);
  gpu_view_create(gpu, view, nullptr, 1920, 1080);
  imagethreadrun_t thread;
  thread.start();
  gputracker_set_image_node(gpu.tracker, image_node_id, &thread);
  const u32 max_size = gpu_max_texture_size(gpu);
  const u32 level = gpuphoto_choose_level(files.width, files.height, max_size, false, kShownWidth).level;
  decodeclient_t client;
  client.level = level;
  msgnode_init(client.node);
  msgwriter_init(client.writer);
  msgnode_attach(client.node, decode_reply, &client);

  f64 ours_cpu = 0, base_cpu = 0, ours_wall = 0, base_wall = 0, ours_main = 0;
  u64 run = 0;
  for (auto _ : state) {
    std::vector<gridphoto_t> photos(count);
    grid_photos(photos, files);
    // Every other run the decode goes first, so neither side always finds the
    // caches and the allocator warm.
    for (int side = 0; side < 2; ++side) {
      const f64 cpu = cpu_now(), wall = wall_now(), main = thread_now();
      if ((side == 0) == (run % 2 == 0)) {
        ours_run(gpu, photos);
        ours_cpu += cpu_now() - cpu;
        ours_wall += wall_now() - wall;
        ours_main += thread_now() - main;
      } else {
        decode_run(client, thread.node.id, files, max_size, gpu.tracker.load_limit + 1);
        base_cpu += cpu_now() - cpu;
        base_wall += wall_now() - wall;
      }
    }
    ++run;

    // The next run starts with no textures and no GPU photos.
    gpu_view_destroy(gpu, view);
    gpu_view_create(gpu, view, nullptr, 1920, 1080);
    for (gridphoto_t& p : photos) gridphoto_free(p);
  }
  const f64 n = f64(state.iterations());
  state.counters["ours_ms"] = ours_cpu / n * 1e3;
  state.counters["decode_ms"] = base_cpu / n * 1e3;
  state.counters["ratio"] = ours_cpu / base_cpu;
  state.counters["overhead_pct"] = (ours_cpu / base_cpu - 1.0) * 100.0;
  state.counters["ours_main_ms"] = ours_main / n * 1e3;  // the display's thread alone
  state.counters["ours_wall_ms"] = ours_wall / n * 1e3;
  state.counters["decode_wall_ms"] = base_wall / n * 1e3;
  state.counters["level"] = level;

  msgnode_detach(client.node);
  msgnode_free(client.node);
  msgwriter_free(client.writer);
  gpu_view_destroy(gpu, view);
  gpuview_free(view);
  thread.stop();
  gpu_free(gpu);
  gpu_set_global(nullptr);
  path_t cache;
  path_init(cache);
  path_join(cache, context_data_folder(), ZU_STR("cache"));
  filesys_delete(cache);
  path_free(cache);
  files.remove();
}
BENCHMARK(BM_PhotoToTextureVsDecode)->Args({100, 3000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
