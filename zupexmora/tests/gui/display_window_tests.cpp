// The display window on the null back end, offscreen: its view on first expose,
// device-pixel size, the input it collects between frames and the frame it draws.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "gpu_support.h"
#include "gui/widget/window_bgfx.h"
#include "zu/core/core_clock.h"

namespace zu::test {
namespace {

TEST(DisplayWindowRulesTest, SizesWheelStepsAndKeys) {
  EXPECT_EQ(displaywindow_pixels(800, 1.5), 1200);
  EXPECT_EQ(displaywindow_pixels(600, 1.5), 900);
  EXPECT_EQ(displaywindow_pixels(333, 1.25), 416);  // truncated
  struct wheelcase_t {
    int pixel, angle, steps;
  } wheels[] = {{0, 120, 1}, {0, -120, -1}, {0, 60, 1}, {0, -60, 0}, {5, 120, 5}, {0, 240, 2}, {0, 4, 0}};
  for (const wheelcase_t& w : wheels)
    EXPECT_EQ(displaywindow_wheel_steps(w.pixel, w.angle), w.steps) << w.pixel << " " << w.angle;
  EXPECT_EQ(displaywindow_surface_limit(16384, QSize(1920, 1080)), QSize(1920, 1080));
  EXPECT_EQ(displaywindow_surface_limit(1024, QSize(1920, 1080)), QSize(1024, 1024));
  EXPECT_EQ(displaywindow_surface_limit(0, QSize(1920, 1080)), QSize(1920, 1080));  // device not started yet
  const QSize limit(1920, 1080);
  EXPECT_TRUE(displaywindow_surface_fits(QSize(1920, 1080), limit));
  for (QSize bad : {QSize(0, 10), QSize(10, 0), QSize(1921, 10), QSize(10, 1081), QSize(32767, 32767)})
    EXPECT_FALSE(displaywindow_surface_fits(bad, limit)) << bad.width() << "x" << bad.height();
  EXPECT_EQ(displaywindow_key_index(Qt::Key_Tab), 0);
  EXPECT_EQ(displaywindow_key_index(Qt::Key_Return), 13);
  EXPECT_EQ(displaywindow_key_index(Qt::Key_Escape), 14);
  EXPECT_EQ(displaywindow_key_index(Qt::Key_Enter), -1);  // the keypad's Enter
  EXPECT_EQ(displaywindow_key_index(Qt::Key_A), -1);
}

struct framecall_t {
  int calls = 0;
  f32 wheel = 0;
  f32 delta = -1;
  u32 view = 0xFFFF;
};
framecall_t* g_frame_calls = nullptr;

// The main window's view counts the frames and keeps what they were fed.
void count_frame(scene_t& scene, displayoptions_t&) {
  framecall_t* f = g_frame_calls;
  f->calls++;
  f->wheel = ImGui::GetIO().MouseWheel;
  f->delta = ImGui::GetIO().DeltaTime;
  f->view = scene.view_index;
}

class DisplayWindowTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    clock_override_set(1000000, 5000000000ull);
    g_frame_calls = &calls;
    for (auto& s : scenes) {
      s = std::make_unique<testscene_t>();
      s->scene.views[SCENETYPE_Preview] = count_frame;
    }
    scenes[0]->options.o.backgroundColour = colour_t{0.1f, 0.1f, 0.1f, 1.0f};
  }
  void TearDown() override {
    windows.clear();
    for (auto& s : scenes) s.reset();  // before the application goes: they save their layouts
    clock_override_clear();
    GpuTest::TearDown();
  }
  BGFXWindow& shown_window(int width = 80, int height = 60) {
    windows.push_back(std::make_unique<BGFXWindow>());
    BGFXWindow& w = *windows.back();
    w.resize(width, height);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }
  void attach(BGFXWindow& w) {
    w.setScene(&scenes[0]->scene);
    w.setDisplayOptions(&scenes[0]->options.o);
  }

  std::vector<std::unique_ptr<BGFXWindow>> windows;
  framecall_t calls;
  std::unique_ptr<testscene_t> scenes[2];  // one a window: a scene is drawn by one view
};

TEST_F(DisplayWindowTest, TheFirstExposeAllocatesTheViewAndAWindowWithoutSceneShowsMagenta) {
  BGFXWindow& w = shown_window(80, 60);
  EXPECT_TRUE(log.contains("allocate framebuffer 80x60 @ 1.00", LOGLEVEL_Info));
  EXPECT_TRUE(gpuview_is_valid(w.view()));
  EXPECT_EQ(w.framebufferSize(), QSize(80, 60));
  ASSERT_FALSE(record().frames.empty());
  const gfxnullframe_t& f = record().frames.back();
  ASSERT_EQ(f.views.size(), 1u);
  EXPECT_EQ(f.views[0].clear_rgba, 0xFF00FFFFu);
  EXPECT_EQ(f.views[0].width, 80);
  EXPECT_EQ(f.views[0].height, 60);
  EXPECT_TRUE(f.draws.empty());
}

TEST_F(DisplayWindowTest, TheFirstFrameHasNoDeltaAndThePulseFollowsTheTimeSinceConstruction) {
  BGFXWindow& w = shown_window();
  attach(w);
  w.drawFrame();
  EXPECT_EQ(calls.calls, 1);
  EXPECT_EQ(calls.delta, 0.0f);
  EXPECT_FLOAT_EQ(scenes[0]->options.o.pulse, 0.5f);  // no time has passed
  clock_override_advance_us(250000);
  w.drawFrame();
  EXPECT_FLOAT_EQ(calls.delta, 0.25f);
  EXPECT_FLOAT_EQ(scenes[0]->options.o.pulse, 1.0f);
  EXPECT_EQ(record().frames.back().views[0].clear_rgba, 0x191919FFu);
  Q_EMIT app->tick();  // the application's tick draws a frame too
  EXPECT_EQ(calls.calls, 3);
}

TEST_F(DisplayWindowTest, WheelNotchesAddUpUntilTheNextFrame) {
  BGFXWindow& w = shown_window();
  attach(w);
  for (int i = 0; i < 2; ++i) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
  }
  EXPECT_EQ(w.input().wheel, 2.0f);
  w.drawFrame();
  EXPECT_EQ(calls.wheel, 2.0f);
  EXPECT_EQ(w.input().wheel, 0.0f);
}

TEST_F(DisplayWindowTest, KeysAndButtonsAreHeldFromTheirEvents) {
  BGFXWindow& w = shown_window();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  QCoreApplication::sendEvent(&w, &enter);
  for (u8 k : w.input().keys) EXPECT_EQ(k, 0);
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &ret);
  EXPECT_EQ(w.input().keys[13], 1);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &up);
  EXPECT_EQ(w.input().keys[13], 0);

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5.5, 7.25), Qt::LeftButton, Qt::LeftButton | Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  EXPECT_EQ(w.input().mouse_left, 1);
  EXPECT_EQ(w.input().mouse_right, 1);
  EXPECT_EQ(w.input().mouse_x, 5);
  EXPECT_EQ(w.input().mouse_y, 7);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(9, 3), Qt::RightButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
  EXPECT_EQ(w.input().mouse_left, 1);
  EXPECT_EQ(w.input().mouse_right, 0);
  EXPECT_EQ(w.input().mouse_x, 9);
}

TEST_F(DisplayWindowTest, EachWindowDrawsItsOwnFrameOnItsOwnView) {
  BGFXWindow& a = shown_window();
  BGFXWindow& b = shown_window(40, 30);
  attach(a);
  displayoptions_t& other = scenes[1]->options.o;
  other.backgroundColour = colour_t{1.0f, 0.0f, 0.0f, 1.0f};
  b.setScene(&scenes[1]->scene);
  b.setDisplayOptions(&other);
  record().frames.clear();
  a.drawFrame();
  b.drawFrame();
  ASSERT_EQ(record().frames.size(), 2u);
  EXPECT_EQ(record().frames[0].view_ids, std::vector<u16>{0});
  EXPECT_EQ(record().frames[0].views[0].clear_rgba, 0x191919FFu);
  EXPECT_EQ(record().frames[1].view_ids, std::vector<u16>{1});
  EXPECT_EQ(record().frames[1].views[0].clear_rgba, 0xFF0000FFu);
  EXPECT_EQ(record().frames[1].views[0].framebuffer, b.view().framebuffer.idx);
  EXPECT_EQ(record().frames[1].views[0].width, 40);

  // Until the resize reaches the view its frames are skipped; then they follow it.
  b.resize(50, 20);
  record().frames.clear();
  if (b.framebufferSize() != QSize(50, 20)) {
    b.drawFrame();
    EXPECT_TRUE(record().frames.empty());
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(b.framebufferSize(), QSize(50, 20));
  b.drawFrame();  // the resized window's frame, unless its expose drew it already
  ASSERT_EQ(record().frames.size(), 1u);
  EXPECT_EQ(record().frames[0].views[0].width, 50);
  EXPECT_EQ(record().frames[0].views[0].height, 20);
}

// What the idle test's view draws: a mark where it is told, tinted by the pulse
// when asked, and a texture when given one.
struct marks_t {
  ImVec2 at{4, 4};
  bool pulse = false;
  gputexture_t* texture = nullptr;
};
marks_t* g_marks = nullptr;

void draw_marks(scene_t&, displayoptions_t& o) {
  ImDrawList* l = ImGui::GetForegroundDrawList();
  const marks_t& m = *g_marks;
  const ImU32 colour = m.pulse ? ImGui::GetColorU32(ImVec4(1, o.pulse, o.pulse, 1)) : IM_COL32(255, 255, 0, 255);
  l->AddRectFilled(m.at, ImVec2(m.at.x + 10, m.at.y + 10), colour);
  if (m.texture) l->AddImage(m.texture, ImVec2(20, 20), ImVec2(30, 30));
}

// A display with nothing moving draws no frame on the application's ticks; each
// kind of change draws again. A second of ticks at the application's rate.
TEST_F(DisplayWindowTest, AnIdleDisplayDrawsOnlyWhenWhatItShowsChanges) {
  marks_t marks;
  g_marks = &marks;
  scenes[0]->scene.views[SCENETYPE_Preview] = draw_marks;
  BGFXWindow& w = shown_window();
  attach(w);
  auto second_of_ticks = [&] {
    const u64 before = w.framesDrawn();
    for (int i = 0; i < 1000 / GUIApplication::kTickIntervalMs; ++i) {
      clock_override_advance_us(GUIApplication::kTickIntervalMs * 1000);
      Q_EMIT app->tick();
    }
    return w.framesDrawn() - before;
  };
  EXPECT_EQ(second_of_ticks(), 1u) << "the first frame with the scene";
  EXPECT_EQ(second_of_ticks(), 0u);
  EXPECT_EQ(record().frames.size(), size_t(w.framesDrawn())) << "a skipped frame reaches no device";

  marks.at = ImVec2(12, 4);  // something moved
  EXPECT_EQ(second_of_ticks(), 1u);
  marks.pulse = true;  // a running pulse draws on every tick
  EXPECT_EQ(second_of_ticks(), u64(1000 / GUIApplication::kTickIntervalMs));
  marks.pulse = false;
  second_of_ticks();

  image_t image;
  image_init(image);
  fill(image, 2, 2, PIXELFORMAT_RGBA_8888, 0x80);
  gputexture_t texture;
  gputexture_init(texture);
  ASSERT_TRUE(gputexture_update(texture, image));
  marks.texture = &texture;
  EXPECT_EQ(second_of_ticks(), 1u) << "a new texture";
  fill(image, 2, 2, PIXELFORMAT_RGBA_8888, 0x40);
  ASSERT_TRUE(gputexture_update(texture, image));  // a new live-view frame in the same texture
  EXPECT_EQ(second_of_ticks(), 1u);
  marks.texture = nullptr;
  second_of_ticks();

  u64 before = w.framesDrawn();
  w.resize(70, 50);
  QCoreApplication::processEvents();
  second_of_ticks();
  EXPECT_GE(w.framesDrawn() - before, 1u) << "a resize";
  EXPECT_EQ(second_of_ticks(), 0u);
  QExposeEvent expose(QRegion(0, 0, 70, 50));
  before = w.framesDrawn();
  QCoreApplication::sendEvent(&w, &expose);  // the window lost its pixels
  EXPECT_EQ(w.framesDrawn() - before, 1u);
  EXPECT_EQ(second_of_ticks(), 0u);
  windows.clear();
  gputexture_free(texture);
  image_free(image);
  g_marks = nullptr;
}

// A style sheet can blow the display up to Qt's largest window; no surface is made
// for it, and the display draws again once its size is sane.
TEST_F(DisplayWindowTest, ASurfaceLargerThanTheScreenIsNeverDrawnUntilItFitsAgain) {
  const char* refused = "exceeds the limit";
  BGFXWindow& w = shown_window(80, 60);
  attach(w);
  w.resize(32767, 32767);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.framebufferSize(), QSize(80, 60));
  record().frames.clear();
  w.drawFrame();
  w.drawFrame();
  EXPECT_TRUE(record().frames.empty());
  EXPECT_EQ(log.count(refused, LOGLEVEL_Error), 1u) << log.dump();

  w.resize(100, 50);
  QCoreApplication::processEvents();
  ASSERT_EQ(w.framebufferSize(), QSize(100, 50));
  w.drawFrame();
  ASSERT_FALSE(record().frames.empty());
  EXPECT_EQ(record().frames.back().views[0].width, 100);

  // Shown too large from the start: no view until it fits.
  BGFXWindow& big = shown_window(32767, 200);
  EXPECT_FALSE(gpuview_is_valid(big.view()));
  EXPECT_EQ(log.count(refused, LOGLEVEL_Error), 2u);
  EXPECT_FALSE(log.contains("allocate framebuffer 32767x200"));
  big.resize(40, 30);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gpuview_is_valid(big.view()));
  EXPECT_EQ(big.framebufferSize(), QSize(40, 30));
}

}  // namespace
}  // namespace zu::test
