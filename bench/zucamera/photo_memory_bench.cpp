// What a photo record costs resident: 10,000 photos of 20 cameras reach the grid
// as the camera server reports a download (taken on the card, then saved on this
// computer with its record file), then Delete All with files. Printed per photo:
// the resident growth (`rss_KB`), the core's tracked bytes and blocks (`heap_KB`,
// `blocks`), and what stays after Delete All (`rss_after_delete_KB`,
// `heap_after_delete_KB`).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_cameras.h"
#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_scope.h"
#include "zu/core/core_clock.h"
#include "zu/grid/grid.h"

namespace zu {
namespace {

constexpr s32 kCameras = 20;

using text_t = scope_t<string_t, string_init, string_free>;

// The photo as the camera server fills it: first on the card, then saved.
void fill_taken(photo_t& p, const string_t& camera, u32 n) {
  string_set_uuid(p.key);
  string_set(p.owner, camera);
  p.location = PHOTOLOCATION_Camera;
  string_printf(p.original_name, "DSC_%04u.JPG", n % 10000);
  string_printf(p.original_path, "/store_00010001/DCIM/100D5300/DSC_%04u.JPG", n % 10000);
  string_printf(p.computed_name, "PXM_%05u.jpg", n);
  string_set_cstr(p.date_captured, "2026-12-17 17:40:12");
  string_set_cstr(p.origin, "Shoot");
  string_set_cstr(p.aperture, "f/5.6");
  string_set_cstr(p.shutter_speed, "1/125");
  string_set_cstr(p.iso, "200");
  string_set_cstr(p.focal_length, "35 mm");
  string_printf(p.persistent_id, "%016x%016x", n, n * 7u);
  p.format = CODEC_JPEG;
  p.storage_id = 0x00010001;
  p.width = 6000;
  p.height = 4000;
  p.file_size = 6000000;
  p.is_image = true;
  p.sequence_num = n;
  p.batch_num = 1;
  p.session_num = 1;
}

void fill_saved(photo_t& p, const std::string& download, u32 n) {
  p.location = PHOTOLOCATION_LocalDisk;
  string_printf(p.name, "PXM_%05u.jpg", n);
  text_t path;
  string_printf(path.get(), "%s/PXM_%05u.jpg", download.c_str(), n);
  pathparts_set(p.file_path, path.get());
  string_printf(p.hash, "%08x%08x%08x%08x", n, n * 3u, n * 5u, n * 11u);
}

// The record through the grid's own road for a local camera server's PhotoUpdated.
void apply(grid_t& grid, msgwriter_t& w, const photo_t& p) {
  msgwriter_clear(w);
  msgwriter_lock(w);
  msg_t* msg = nullptr;
  if (msgwriter_push(w, GRIDMSG_PhotoUpdated, MSGDATATYPE_Object) && photo_write(p, w) && msgwriter_pop(w, &msg) &&
      msg)
    grid_update_photo(grid, grid_find_photo(grid, p.key, true), grid.local_node, msg_data(msg));
  msgwriter_unlock(w);
}

void BM_PhotoRecordMemory(benchmark::State& state) {
  const u32 photos = u32(state.range(0));
  log_set_enabled(LOGLEVEL_Info, LOGCATEGORY_Camera, false);
  char pattern[] = "/tmp/zu_photo_memory_XXXXXX";
  const char* made = mkdtemp(pattern);
  const std::string folder = made ? made : "/tmp/zu_photo_memory";
  const std::string download = folder + "/download";
  f64 rss_per = 0, heap_per = 0, blocks_per = 0, rss_left = 0, heap_left = 0;
  for (auto _ : state) {
    grid_t grid{};
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set_cstr(setup.name, "node-0");
    string_set_cstr(setup.version, "v4.1.0");
    text_t data;
    string_set_std(data.get(), folder + "/data");
    path_set(setup.data_folder, data.get());
    grid_init(grid, setup);
    gridsetup_free(setup);
    string_set_std(grid.options.camera.download_path, download);
    grid.options.persist_photos = true;  // as the program runs: each photo has its record file
    grid_start(grid);
    std::vector<text_t> cameras(kCameras);
    for (s32 c = 0; c < kCameras; ++c) {
      string_printf(cameras[size_t(c)].get(), "Nikon|D5300|TEST_%d_%d", c % BENCH_TestPorts, c);
      if (gridcamera_t* cam = grid_find_camera(grid, cameras[size_t(c)].get(), true)) cam->node = grid.local_node;
    }
    msgwriter_t w;
    msgwriter_init(w);
    photo_t p;
    photo_init(p);
    fill_taken(p, cameras[0].get(), 0);
    apply(grid, w, p);  // the first record makes the grid's tables and builders
    memory_trim_freed(clock_ticks());
    const f64 rss0 = bench_resident_mb();
    const u64 heap0 = memory_live_bytes();
    const u32 blocks0 = memory_live_blocks();
    for (u32 n = 1; n <= photos; ++n) {
      photo_free(p);
      photo_init(p);
      fill_taken(p, cameras[n % kCameras].get(), n);
      apply(grid, w, p);
      fill_saved(p, download, n);
      apply(grid, w, p);
    }
    const f64 rss1 = bench_resident_mb();
    const u64 heap1 = memory_live_bytes();
    const u32 blocks1 = memory_live_blocks();
    photoselection_t all;
    selection_init(all);
    all.mode = PHOTOSELECTION_All;
    grid_photo_delete(grid, all, true);
    selection_free(all);
    memory_trim_freed(clock_ticks());
    const f64 rss2 = bench_resident_mb();
    const u64 heap2 = memory_live_bytes();
    if (const char* dump = std::getenv("ZU_BENCH_MEMDUMP")) memory_dump(dump);  // the blocks by tag
    photo_free(p);
    msgwriter_free(w);
    grid_stop(grid);
    grid_free(grid);
    rss_per = (rss1 - rss0) * 1e6 / 1024 / photos;
    heap_per = f64(heap1 - heap0) / 1024 / photos;
    blocks_per = f64(blocks1 - blocks0) / photos;
    rss_left = (rss2 - rss0) * 1e6 / 1024 / photos;
    heap_left = (f64(heap2) - f64(heap0)) / 1024 / photos;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  state.counters["rss_KB"] = rss_per;
  state.counters["heap_KB"] = heap_per;
  state.counters["blocks"] = blocks_per;
  state.counters["rss_after_delete_KB"] = rss_left;
  state.counters["heap_after_delete_KB"] = heap_left;
}
BENCHMARK(BM_PhotoRecordMemory)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zu
