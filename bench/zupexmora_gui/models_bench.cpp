// What the grid models cost a second of a busy rig: 100 cameras sending live
// view at 30 frames a second, each shooting once (Busy, then Ready) with its photo
// arriving and changing twice, over a photo table of 10,000 rows. The same grid
// changes are applied three ways in one run:
// - the grid alone (no listener): the work common to both sides;
// - our models, with a reader standing in for the views: it reads every cell a
//   dataChanged names and every cell of inserted rows;
// - a QStandardItemModel holding the same cells as texts, whose owner sets the
//   cells each change can alter (texts made by the same cell functions) and
//   appends a row per new photo, read by the same reader.
// Each side's model cost is its time less the grid's; ratio = baseline / ours
// (above 1 when ours is cheaper). Also printed: ours with the whole row
// refreshed at every live-view frame, as a frame was once announced.
#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <ctime>
#include <string>
#include <vector>

#include "gui/model/model_cameragrid.h"
#include "gui/model/model_photogrid.h"

namespace zu {
namespace {

constexpr int kCameras = 100;
constexpr int kFps = 30;
constexpr int kPhotos = 10000;

// Stands in for the views: reads what the model says changed.
struct reader_t {
  u64 chars = 0;
  u64 cells = 0;
  void read(const QAbstractItemModel& m, int r0, int r1, int c0, int c1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        chars += u64(m.index(r, c).data().toString().size());
        cells++;
      }
  }
  void watch(QAbstractItemModel& m) {
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [this, &m](const QModelIndex& a, const QModelIndex& b) {
      read(m, a.row(), b.row(), a.column(), b.column());
    });
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, &m](const QModelIndex&, int r0, int r1) {
      read(m, r0, r1, 0, m.columnCount() - 1);
    });
  }
};

struct rig_t {
  grid_t grid;
  std::vector<gridcamera_t*> cameras;
  u64 next_photo = 0;
  bool whole_row_frames = false;  // announce a frame as a Status change would be

  rig_t() {
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set_cstr(setup.name, "bench");
    string_set_cstr(setup.version, "v4.28");
    path_set(setup.data_folder, ZU_STR("/tmp/zu_models_bench"));
    grid_init(grid, setup);
    gridsetup_free(setup);
    for (int i = 0; i < kCameras; ++i) {
      std::string key = "Canon|EOS R5|" + std::to_string(1000 + i);
      string_t k;
      string_init(k);
      string_set_cstr(k, key.c_str());
      gridcamera_t* c = grid_find_camera(grid, k, true);
      string_free(k);
      camera_t& cam = c->camera;
      cam.status = CAMERASTATUS_Ready;
      cam.liveview.is_enabled = true;
      string_set_cstr(cam.make, "Canon");
      string_set_cstr(cam.model, "EOS R5");
      string_set_cstr(c->battery_text, "80 %");
      string_set_cstr(cam.properties[CAMERAPROPERTYTYPE_Aperture].value, "f/8");
      string_set_cstr(cam.properties[CAMERAPROPERTYTYPE_ShutterSpeed].value, "1/125");
      string_set_cstr(cam.properties[CAMERAPROPERTYTYPE_ISO].value, "100");
      cam.download_rate = 35.5f;
      cameras.push_back(c);
    }
    for (int i = 0; i < kPhotos; ++i) add_photo();
  }
  ~rig_t() { grid_free(grid); }

  gridphoto_t* add_photo() {
    char key[32];
    std::snprintf(key, sizeof key, "photo-%08llu", (unsigned long long)next_photo);
    string_t k;
    string_init(k);
    string_set_cstr(k, key);
    gridphoto_t* p = grid_find_photo(grid, k, true);
    string_free(k);
    gridcamera_t* c = cameras[next_photo % kCameras];
    p->camera = c;
    p->photo.location = PHOTOLOCATION_Camera;
    p->photo.is_image = true;
    p->photo.width = 8192;
    p->photo.height = 5464;
    p->photo.file_size = 30u << 20;
    string_set_cstr(p->photo.computed_name, key);
    next_photo++;
    return p;
  }

  // One second of the rig; `apply` receives each change after the grid made it.
  template <class Apply>
  void second(Apply&& apply) {
    const u32 frame = whole_row_frames ? CAMERAUPDATEFLAG_Status : CAMERAUPDATEFLAG_LiveviewImage;
    for (int f = 0; f < kFps; ++f) {
      for (gridcamera_t* c : cameras) {
        grid_camera_changed(grid, c, frame, 0, 0, false);
        apply(c, CAMERAUPDATEFLAG_LiveviewImage, nullptr, false);
      }
      if (f == 10)
        for (gridcamera_t* c : cameras) {
          c->camera.status = CAMERASTATUS_Busy;
          grid_camera_changed(grid, c, CAMERAUPDATEFLAG_Status, 0, 0, false);
          apply(c, CAMERAUPDATEFLAG_Status, nullptr, false);
        }
      if (f == 20)
        for (gridcamera_t* c : cameras) {
          gridphoto_t* p = add_photo();
          apply(nullptr, 0, p, true);
          c->camera.status = CAMERASTATUS_Ready;
          grid_camera_changed(grid, c, CAMERAUPDATEFLAG_Status, 0, 0, false);
          apply(c, CAMERAUPDATEFLAG_Status, nullptr, false);
          p->photo.location = PHOTOLOCATION_LocalDisk;
          grid_photo_changed(grid, p, false);
          apply(nullptr, 0, p, false);
          p->saved = true;
          grid_photo_changed(grid, p, false);
          apply(nullptr, 0, p, false);
        }
    }
  }
};

// The thread's processor time: other processes on a shared machine do not tilt
// the ratio.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double seconds_since(double t) { return cpu_now() - t; }

void BM_ModelsVsStandardModel(benchmark::State& state) {
  double grid_s = 0, ours_s = 0, whole_s = 0, base_s = 0;
  u64 ours_cells = 0, base_cells = 0;
  for (auto _ : state) {
    {  // the grid alone
      rig_t rig;
      const double t = cpu_now();
      rig.second([](gridcamera_t*, u32, gridphoto_t*, bool) {});
      grid_s += seconds_since(t);
    }
    for (bool whole : {false, true}) {  // ours
      rig_t rig;
      rig.whole_row_frames = whole;
      CameraGridModel cameras(rig.grid);
      PhotoGridModel photos(rig.grid);
      reader_t reader;
      reader.watch(cameras);
      reader.watch(photos);
      const double t = cpu_now();
      rig.second([](gridcamera_t*, u32, gridphoto_t*, bool) {});
      (whole ? whole_s : ours_s) += seconds_since(t);
      if (!whole) ours_cells += reader.cells;
    }
    {  // QStandardItemModel with the same cells
      rig_t rig;
      QStandardItemModel cameras(kCameras, CAMERACOLUMN_Count), photos(kPhotos, PHOTOCOLUMN_Count);
      for (int r = 0; r < kCameras; ++r)
        for (int c = 0; c < CAMERACOLUMN_Count; ++c)
          cameras.setItem(r, c, new QStandardItem(cameragrid_cell(rig.cameras[size_t(r)], c).toString()));
      for (int r = 0; r < kPhotos; ++r)
        for (int c = 0; c < PHOTOCOLUMN_Count; ++c)
          photos.setItem(r, c,
                         new QStandardItem(photogrid_cell(*array_get(grid_photo_list(rig.grid), u64(r)), c).toString()));
      reader_t reader;
      reader.watch(cameras);
      reader.watch(photos);
      const double t = cpu_now();
      rig.second([&](gridcamera_t* c, u32 flags, gridphoto_t* p, bool added) {
        if (c) {
          columnspan_t spans[2];
          const int n = cameraupdate_columns(flags, spans);
          for (int s = 0; s < n; ++s)
            for (int col = spans[s].first; col <= spans[s].last; ++col)
              cameras.item(int(c->index), col)->setText(cameragrid_cell(c, col).toString());
        } else if (added) {
          QList<QStandardItem*> row;
          for (int col = 0; col < PHOTOCOLUMN_Count; ++col) row << new QStandardItem(photogrid_cell(p, col).toString());
          photos.appendRow(row);
        } else {
          for (int col = 0; col < PHOTOCOLUMN_Count; ++col)
            photos.item(int(p->index), col)->setText(photogrid_cell(p, col).toString());
        }
      });
      base_s += seconds_since(t);
      base_cells += reader.cells;
    }
  }
  const double n = double(state.iterations());
  const double ours_ms = (ours_s - grid_s) / n * 1e3, base_ms = (base_s - grid_s) / n * 1e3;
  state.counters["grid_ms"] = grid_s / n * 1e3;
  state.counters["ours_ms"] = ours_ms;
  state.counters["ours_whole_row_ms"] = (whole_s - grid_s) / n * 1e3;
  state.counters["base_ms"] = base_ms;
  state.counters["ratio"] = base_ms / ours_ms;
  state.counters["ours_cells_read"] = double(ours_cells) / n;
  state.counters["base_cells_read"] = double(base_cells) / n;
}
BENCHMARK(BM_ModelsVsStandardModel)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace zu
