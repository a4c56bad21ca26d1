// The display renderer beside outside baselines, under a virtual X server with
// Mesa's software renderer (see bench/README.md):
// - BM_FilmstripVsImGuiOpenGL3: one frame of a 200-thumbnail filmstrip at 1920 x 1080
//   through our renderer and device, and the same draw data (no draw commands,
//   its textures holding the same pixels, our font atlas among them) through Dear
//   ImGui's packaged OpenGL 3 backend; each side clears, draws and presents its own
//   window. fps_ratio = our frames per second / the backend's.
// - BM_LiveViewUploadVsTexSubImage: a 1024 x 680 RGB live-view frame through our
//   texture update, beside a plain glTexSubImage2D of the same bytes into a
//   texture of the same size. rate_ratio = our uploads per second / the plain ones.
// - BM_DisplayFrame/<cameras>/<live view>: the whole display at 1920 x 1080 as its
//   window draws it, no baseline: the scene with the Cameras window over the
//   cameras, streaming live view or with it off, a Live View window, the filmstrip
//   of 200 loaded thumbnails and the info and loupe windows; frames per second and
//   the time of each stage of a frame.
// Both sides end each frame or upload with glFinish, so the work is done when
// timed, and are timed in the thread's processor time (run with LP_NUM_THREADS=0).
// They take turns: after a few untimed frames each (the software renderer
// compiles its shader variants on first use), rounds of a few frames per side,
// the side going first alternating; each figure is the median over the rounds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <imgui.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QStandardItemModel>
#include <deque>

#include "../bench_turns.h"
#include "backends/imgui_impl_opengl3.h"
#include "gui/gpu/gfx_qt.h"
#include "gui/gpu/gpu_camera.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gpu/gpu_view.h"
#include "gui/gui_metatypes.h"
#include "gui/scene/scene.h"
#include "zu/core/core_context.h"
#include "zu/grid/grid_records.h"
#include "zu/image/image_codec.h"

using namespace zu;

namespace {

// Each side in the thread's processor time: with LP_NUM_THREADS=0 the software
// renderer draws on the calling thread, so other load on the machine does not tilt
// the ratio.
struct clock_type {
  static f64 now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
  }
};

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kThumbs = 200, kThumbW = 96, kThumbH = 64;

std::unique_ptr<QWindow> make_window() {
  auto w = std::make_unique<QWindow>();
  w->setSurfaceType(QSurface::OpenGLSurface);
  w->setFormat(gfx_surface_format());
  w->resize(kWidth, kHeight);
  w->show();
  while (!w->isExposed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return w;
}

void fill_image(image_t& image, u32 w, u32 h, pixelformat_t format, u8 seed) {
  image_create(image, w, h, format, ORIENTATION_None);
  u32 stride = 0;
  u8* px = nullptr;
  image_lock(image, nullptr, stride, px);
  for (u64 i = 0; i < u64(stride) * h; ++i) px[i] = u8(i * 7 + seed);
  image_unlock(image);
}

// The baseline's side: a window with its own context and Dear ImGui context
// running the packaged OpenGL 3 backend.
struct baseline_t {
  std::unique_ptr<QWindow> window;
  QOpenGLContext context;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  ImGuiContext* imgui = nullptr;

  void start() {
    window = make_window();
    // The surface our first window's context asks for, waiting for vertical sync
    // as it does.
    QSurfaceFormat format = gfx_surface_format();
    format.setSwapInterval(1);
    context.setFormat(format);
    context.create();
    context.makeCurrent(window.get());
    gl = context.versionFunctions<QOpenGLFunctions_3_3_Core>();
    gl->initializeOpenGLFunctions();
    imgui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui_ImplOpenGL3_NewFrame();  // makes its device objects
    ImGui::SetCurrentContext(nullptr);
  }
  void stop() {
    context.makeCurrent(window.get());
    ImGui::SetCurrentContext(imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(imgui);
    context.doneCurrent();
    window.reset();
  }
  GLuint texture(u32 w, u32 h, const void* pixels, GLenum layout) {
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, layout == GL_RGB ? GL_RGB8 : GL_RGBA8, GLsizei(w), GLsizei(h), 0, layout,
                     GL_UNSIGNED_BYTE, pixels);
    return id;
  }
};

// Our side: the GPU context on the OpenGL back end with one display view.
struct ours_t {
  gpu_t gpu{};
  gpuview_t view{};
  std::unique_ptr<QWindow> window;

  void start() {
    window = make_window();
    gpu_init(gpu);
    gpu_set_global(&gpu);
    gpuview_init(view);
    gpu_view_create(gpu, view, window.get(), kWidth, kHeight);
  }
  void stop() {
    gpu_view_destroy(gpu, view);
    gpuview_free(view);
    gpu_free(gpu);
    gpu_set_global(nullptr);
    window.reset();
  }
};

// A filmstrip: thumbnails in rows with a frame and a label each, textures given.
void build_filmstrip(const std::vector<void*>& textures) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  ImGui::Begin("Filmstrip", nullptr, ImGuiWindowFlags_NoDecoration);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int per_row = kWidth / (kThumbW + 8);
  for (int i = 0; i < kThumbs; ++i) {
    const f32 x = f32((i % per_row) * (kThumbW + 8) + 4), y = f32((i / per_row) * (kThumbH + 24) + 4);
    list->AddImage(textures[size_t(i)], ImVec2(x, y), ImVec2(x + kThumbW, y + kThumbH));
    list->AddRect(ImVec2(x - 1, y - 1), ImVec2(x + kThumbW + 1, y + kThumbH + 1), 0xFFCCCCCC);
    char label[32];
    std::snprintf(label, sizeof(label), "PXM_%04d.JPG", i);
    list->AddText(ImVec2(x, y + kThumbH + 4), 0xFFFFFFFF, label);
  }
  ImGui::End();
  ImGui::Render();
}

void BM_FilmstripVsImGuiOpenGL3(benchmark::State& state) {
  ours_t ours;
  ours.start();
  baseline_t base;
  base.start();

  // Thumbnails on both sides from the same pixels.
  std::vector<gputexture_t> textures(kThumbs);
  std::vector<void*> our_ids, base_ids;
  image_t thumb;
  image_init(thumb);
  for (int i = 0; i < kThumbs; ++i) {
    fill_image(thumb, kThumbW, kThumbH, PIXELFORMAT_RGBA_8888, u8(i));
    gputexture_init(textures[size_t(i)]);
    gputexture_update(textures[size_t(i)], thumb);
    our_ids.push_back(&textures[size_t(i)]);
    base.context.makeCurrent(base.window.get());
    base_ids.push_back(reinterpret_cast<void*>(uintptr_t(base.texture(kThumbW, kThumbH, image_data(thumb, nullptr), GL_RGBA))));
  }
  gfx_frame();

  // One draw data made in our view's Dear ImGui context; the baseline gets a copy
  // whose texture ids are its own textures, its font texture holding our atlas.
  ImGui::SetCurrentContext(ours.view.imgui_ctx);
  ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  build_filmstrip(our_ids);
  ImDrawData* ours_data = ImGui::GetDrawData();
  unsigned char* atlas_px = nullptr;
  int atlas_w = 0, atlas_h = 0;
  ours.gpu.atlas->GetTexDataAsRGBA32(&atlas_px, &atlas_w, &atlas_h);
  base.context.makeCurrent(base.window.get());
  const GLuint base_font = base.texture(u32(atlas_w), u32(atlas_h), atlas_px, GL_RGBA);
  base.gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  std::vector<ImDrawList*> base_lists;
  for (int n = 0; n < ours_data->CmdListsCount; ++n) {
    ImDrawList* copy = ours_data->CmdLists[n]->CloneOutput();
    for (ImDrawCmd& cmd : copy->CmdBuffer) {
      auto it = std::find(our_ids.begin(), our_ids.end(), cmd.TextureId);
      cmd.TextureId = it != our_ids.end() ? base_ids[size_t(it - our_ids.begin())]
                                          : reinterpret_cast<void*>(uintptr_t(base_font));
    }
    base_lists.push_back(copy);
  }
  ImDrawData base_data = *ours_data;
  base_data.CmdLists = base_lists.data();
  ImGui::SetCurrentContext(nullptr);

  displayoptions_t display;
  displayoptions_init(display);
  display.backgroundColour = colour_t{0.1f, 0.1f, 0.1f, 1.0f};
  display.pulse = 0.5f;
  const u16 id = gpuview_id(ours.view);
  auto ours_frame = [&] {
    gfx_set_view_rect(id, 0, 0, kWidth, kHeight);
    gfx_set_view_clear(id, GFXCLEAR_Colour | GFXCLEAR_Depth, 0x191919FF, 1.0f, 0);
    gfx_touch(id);
    gpu_render_drawdata(ours.gpu, ours.view, display, ours_data);
    gfx_frame();
    QOpenGLContext::currentContext()->functions()->glFinish();
    return true;
  };
  auto base_frame = [&] {
    base.context.makeCurrent(base.window.get());
    ImGui::SetCurrentContext(base.imgui);
    base.gl->glViewport(0, 0, kWidth, kHeight);
    base.gl->glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    base.gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&base_data);
    base.context.swapBuffers(base.window.get());
    base.gl->glFinish();
    ImGui::SetCurrentContext(nullptr);
    return true;
  };
  run_in_turns(state, {"ours", "base", "fps", "fps_ratio"}, 2, clock_type::now, ours_frame, base_frame);

  for (ImDrawList* l : base_lists) IM_DELETE(l);
  displayoptions_free(display);
  base.context.makeCurrent(base.window.get());
  for (void* t : base_ids) {
    GLuint gl_id = GLuint(reinterpret_cast<uintptr_t>(t));
    base.gl->glDeleteTextures(1, &gl_id);
  }
  base.gl->glDeleteTextures(1, &base_font);
  base.stop();
  gpu_render_drawdata(ours.gpu, ours.view, display, nullptr);  // unpins the thumbnails
  for (gputexture_t& t : textures) gputexture_free(t);
  image_free(thumb);
  ours.stop();
}
BENCHMARK(BM_FilmstripVsImGuiOpenGL3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LiveViewUploadVsTexSubImage(benchmark::State& state) {
  ours_t ours;
  ours.start();
  baseline_t base;
  base.start();
  image_t frame;
  image_init(frame);
  fill_image(frame, 1024, 680, PIXELFORMAT_RGB_888, 1);
  gputexture_t t;
  gputexture_init(t);
  gputexture_update(t, frame);
  gfx_frame();
  base.context.makeCurrent(base.window.get());
  const GLuint plain = base.texture(1024, 680, image_data(frame, nullptr), GL_RGB);

  auto ours_upload = [&] {
    gputexture_update(t, frame);
    gfx_frame();
    QOpenGLContext::currentContext()->functions()->glFinish();
    return true;
  };
  auto base_upload = [&] {
    base.context.makeCurrent(base.window.get());
    base.gl->glBindTexture(GL_TEXTURE_2D, plain);
    base.gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    base.gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1024, 680, GL_RGB, GL_UNSIGNED_BYTE, image_data(frame, nullptr));
    base.gl->glFinish();
    return true;
  };
  run_in_turns(state, {"ours", "base", "per_s", "rate_ratio"}, 100, clock_type::now, ours_upload, base_upload);
  base.context.makeCurrent(base.window.get());
  base.gl->glDeleteTextures(1, &plain);
  base.stop();
  gputexture_free(t);
  image_free(frame);
  ours.stop();
}
BENCHMARK(BM_LiveViewUploadVsTexSubImage)->Unit(benchmark::kMillisecond)->Iterations(1);

// A camera's live-view frame as it streams it: a JPEG of a live-view size.
buffer_t liveview_jpeg(u8 seed) {
  image_t image;
  image_init(image);
  fill_image(image, 1024, 680, PIXELFORMAT_RGB_888, seed);
  imagecodec_t codec;
  imagecodec_init(codec);
  buffer_t out;
  buffer_init(out);
  imagecodec_encode(codec, CODEC_JPEG, image, out);
  image_free(image);
  return out;
}

// Processor time of the whole process: with the thread's own taken off, what the
// live-view decoder's threads (and any other) spent.
f64 process_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return f64(ts.tv_sec) + f64(ts.tv_nsec) * 1e-9;
}

// The display as a display window draws it (BGFXWindow::drawFrame): the view's
// frame with the scene, the device's frame, the tracker's turn; then glFinish so
// the frame is on the screen when it is timed. state.range(0) cameras, in live
// view when state.range(1) is 1 (off: the same cameras without live view); they
// stream at 60 / ZU_BENCH_LIVEVIEW_EVERY frames a second (default 2: 30; a large
// number holds their first frames still), their frames spread over the display's
// frames; each new frame of a camera the scene draws is decoded by the live-view
// decoder's threads at the size it is drawn and uploaded by the next frame.
void BM_DisplayFrame(benchmark::State& state) {
  const int kCameras = int(state.range(0));
  const bool liveview = state.range(1) != 0;
  constexpr int kPhotos = 200;
  const int every = std::max(1, env_int("ZU_BENCH_LIVEVIEW_EVERY", 2));
  const int frames = std::max(1, env_int("ZU_BENCH_FRAMES", 60));
  ours_t ours;
  ours.start();

  QStandardItemModel camera_model, photo_model;
  std::deque<gridcamera_t> cameras(kCameras);
  for (int i = 0; i < kCameras; ++i) {
    gridcamera_t& c = cameras[size_t(i)];
    gridcamera_init(c);
    c.index = u64(i);
    c.camera.status = CAMERASTATUS_Ready;
    string_printf(c.camera.metadata.cache.name, "Camera %d", i + 1);
    cameraliveview_t& lv = c.camera.liveview;  // in live view, its AF box in the middle
    lv.is_enabled = liveview;
    lv.num_frames = liveview ? 1 : 0;
    lv.sensor_width = 6000;
    lv.sensor_height = 4000;
    lv.sensor_region = rect_make(0, 0, 6000, 4000);
    lv.af_region = rect_make(2900, 1900, 3100, 2100);
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(&c), Qt::UserRole);
    camera_model.appendRow(item);
  }
  buffer_t jpegs[2] = {liveview_jpeg(1), liveview_jpeg(2)};
  std::deque<gridphoto_t> photos(kPhotos);
  image_t thumb;
  image_init(thumb);
  for (int i = 0; i < kPhotos; ++i) {
    gridphoto_t& p = photos[size_t(i)];
    gridphoto_init(p);
    p.index = u64(i);
    p.saved = true;
    p.photo.is_image = true;
    p.photo.width = 240;
    p.photo.height = 160;
    string_printf(p.photo.name, "PXM_%04d.JPG", i);
    p.camera = nullptr;  // so every tile shows its camera's live view
    fill_image(thumb, 240, 160, PIXELFORMAT_RGBA_8888, u8(i));
    gpuphoto_t* gp = gputracker_photo(ours.gpu.tracker, &p);
    gputexture_update(gp->levels[0], thumb);
    gp->loaded |= 1;
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(&p), Qt::UserRole);
    photo_model.appendRow(item);
  }
  image_free(thumb);

  scene_t scene;
  scene_init(scene);
  displayoptions_t options;
  displayoptions_init(options);
  options.window = ours.window.get();
  options.cameraModel = &camera_model;
  options.photoModel = &photo_model;
  windowinput_t input;
  windowinput_init(input);
  input.width = kWidth;
  input.height = kHeight;
  input.mouse_x = input.mouse_y = -1;
  input.delta_time = 1.0f / 60;
  const u16 id = gpuview_id(ours.view);
  int frame_number = 0;
  auto frame = [&] {
    for (int i = 0; i < kCameras; ++i)
      if (liveview && (frame_number + i) % every == 0)  // each camera's frames alternate between the two pictures
        gridcamera_set_liveview_frame(&cameras[size_t(i)], jpegs[(frame_number / every) % 2]);
    frame_number++;
    gfx_set_view_framebuffer(id, ours.view.framebuffer);
    gfx_set_view_rect(id, 0, 0, kWidth, kHeight);
    // Every frame drawn, as when something else on the display changes: a frame
    // that shows what the last one showed is otherwise skipped whole, and with live
    // view off or the frames held still the timing would be of nothing drawn.
    gpu_view_draw(ours.gpu, ours.view, &scene, input, options, true);
    gfx_touch(id);
    gfx_frame();
    gputracker_flush(ours.gpu.tracker);
    gputracker_purge(ours.gpu.tracker);
    const f64 mark = gfx_stage_mark();
    QOpenGLContext::currentContext()->functions()->glFinish();
    gfx_stage_add(GFXSTAGE_Swap, mark);
  };
  for (gridcamera_t& c : cameras) gridcamera_set_liveview_frame(&c, jpegs[1]);  // every camera streams
  frame();  // loads the layout; then the windows this benchmark shows
  scene.layout.windows[0].type = SCENETYPE_Cameras;
  scene.layout.windows[1].type = SCENETYPE_Filmstrip;
  scene.layout.windows[2].type = SCENETYPE_LiveView;
  scene.layout.windows[3].type = SCENETYPE_Info;
  scene.layout.windows[4].type = SCENETYPE_Loupe;
  scene_view_photo(scene, &photos.back());
  for (int i = 0; i < 5; ++i) frame();  // the rasteriser compiles its shaders

  f64 stages[GFXSTAGE_Count] = {};
  f64 total = 0, others = 0;
  u64 uploads = 0;
  // The thread's processor time, or with ZU_BENCH_WALL=1 the wall clock (for the
  // rasteriser on its own threads, where the processor time of this one says little).
  const gfxstageclock_fn now = env_int("ZU_BENCH_WALL", 0) ? wall_seconds : clock_type::now;
  for (auto _ : state) {
    gfx_set_stage_clock(now);
    const f64 start = now(), thread_start = clock_type::now(), process_start = process_seconds();
    const u64 uploads_start = ours.gpu.stats.num_uploads;
    for (int i = 0; i < frames; ++i) frame();
    total = now() - start;
    others = (process_seconds() - process_start) - (clock_type::now() - thread_start);
    uploads = ours.gpu.stats.num_uploads - uploads_start;
    gfx_stage_take(stages);
    gfx_set_stage_clock(nullptr);
  }
  // Per frame, in milliseconds; the scene's own share leaves out the decodes and
  // uploads made inside it.
  const f64 ms = 1e3 / frames;
  const f64 scene_own = stages[GFXSTAGE_Scene] - stages[GFXSTAGE_Decode] - stages[GFXSTAGE_Upload];
  const struct {
    const char* name;
    f64 value;
  } figures[] = {{"scene_ms", scene_own * ms},
                 {"imgui_ms", stages[GFXSTAGE_ImGui] * ms},
                 {"decode_ms", stages[GFXSTAGE_Decode] * ms},
                 {"upload_ms", stages[GFXSTAGE_Upload] * ms},
                 {"draw_ms", stages[GFXSTAGE_Draw] * ms},
                 {"swap_ms", stages[GFXSTAGE_Swap] * ms}};
  const char* slowest = figures[0].name;
  f64 largest = 0;
  f64 staged = 0;
  for (const auto& f : figures) {
    state.counters[f.name] = f.value;
    staged += f.value;
    if (f.value > largest) {
      largest = f.value;
      slowest = f.name;
    }
  }
  state.counters["frame_ms"] = total * ms;
  // Off the display's thread: the decoder threads' processor time, and the
  // live-view frames that reached a texture, per display frame.
  state.counters["decoder_ms"] = others * ms;
  state.counters["shown_per_frame"] = f64(uploads) / frames;
  state.counters["sent_per_frame"] = liveview ? f64(kCameras) / every : 0;
  state.counters["other_ms"] = total * ms - staged;  // the tracker's turn, the view's set-up
  state.counters["fps"] = frames / total;
  state.SetLabel(frames / total >= 60 ? "keeps 60 fps" : std::string("under 60 fps, held back by ") + slowest);
  // ZU_BENCH_PNG=<path>: one more frame, saved, to see what was timed.
  if (const char* png = std::getenv("ZU_BENCH_PNG")) {
    gfx_gl_capture(true);
    frame();
    if (!gfx_gl_captures().empty()) {
      const gfxcapture_t& c = gfx_gl_captures().front();
      QImage(c.rgba.data(), c.width, c.height, QImage::Format_RGBA8888).save(QString::fromUtf8(png));
    }
    gfx_gl_capture(false);
  }

  scene_free(scene);
  gpu_render_drawdata(ours.gpu, ours.view, options, nullptr);  // unpins what the last frame drew
  displayoptions_free(options);
  ours.stop();  // the tracker frees the photos' textures
  for (gridphoto_t& p : photos) gridphoto_free(p);
  for (gridcamera_t& c : cameras) gridcamera_free(c);
  for (buffer_t& b : jpegs) buffer_free(b);
}
BENCHMARK(BM_DisplayFrame)
    ->ArgNames({"cameras", "liveview"})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({50, 1})
    ->Args({50, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The photo benchmark writes photos and thumbnail caches into the data folder:
  // a temporary one, never the user's.
  char home[] = "/tmp/zupexmora_gui_bench_XXXXXX";
  const bool own_home = std::getenv("XDG_DATA_HOME") == nullptr && mkdtemp(home) != nullptr;
  if (own_home) setenv("XDG_DATA_HOME", home, 1);
  context_create();
  log_set_console(false);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  context_destroy();
  if (own_home) std::filesystem::remove_all(home);
  return 0;
}
