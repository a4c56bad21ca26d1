// The display window: GPU view on first expose, device-pixel size, input between
// frames and one frame a tick, drawn when it shows something new.
#include "gui/widget/window_bgfx.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "gui/gpu/gfx_qt.h"
#include "gui/gui_application.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

// Keeps one display's GPU view in step with its native window and turns window events into input
// for the next frame. Expose and resize events check the device-pixel size against the limit, then
// create or resize the view; m_width and m_height hold the last accepted size, and no frame is
// drawn while the window differs from it. Input handlers write into m_input, which drawFrame()
// completes with time, size and modifiers before passing it to gpu_view_draw(). m_mustDraw carries
// a forced redraw from an event to the next frame that gets through.
constexpr int kKeys[15] = {Qt::Key_Tab,    Qt::Key_Left,     Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,
                           Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,   Qt::Key_End,    Qt::Key_Insert,
                           Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape};

gpu_t* app_gpu() {
  gpu_t* gpu = gpu_global();
  zu_ASSERT_TEXT(gpu != nullptr, "app != nullptr");
  return gpu;
}

// The unsigned difference is read as signed, so a second time slightly before the first gives a
// small negative result instead of a huge one.
f32 seconds_between(u64 from, u64 to) { return timeunit_from_ticks_f(s64(to - from), TIMEUNIT_Seconds); }

}  // namespace

// The product is cut, not rounded: 1001 logical pixels at a ratio of 1.5 are 1501.5 and give 1501.
// Window sizes are both stored and compared through this function; rounding differently in one
// place would leave them unequal and stop drawing.
int displaywindow_pixels(int logical, qreal ratio) { return int(f32(logical) * f32(ratio)); }

QSize displaywindow_surface_limit(int device_max, const QSize& screen) {
  if (device_max <= 0) return screen;
  return QSize(std::min(device_max, screen.width()), std::min(device_max, screen.height()));
}

bool displaywindow_surface_fits(const QSize& pixels, const QSize& limit) {
  return pixels.width() > 0 && pixels.height() > 0 && pixels.width() <= limit.width() &&
         pixels.height() <= limit.height();
}

// A pixel delta is returned in pixels, not notches. Without one, an angle of 120 is 15 degrees and
// one step; 60 rounds from 7.5 to 8 degrees and still gives one, while 56 is 7 degrees and gives
// none.
int displaywindow_wheel_steps(int pixel_delta_y, int angle_delta_y) {
  if (pixel_delta_y != 0) return pixel_delta_y;
  const int degrees = qRound(f64(angle_delta_y) / 8.0);
  return qRound(f64(degrees) / 15.0);
}

// The position in kKeys is also the slot in m_input.keys, so Tab is 0 and Escape is 14. Reordering
// the table renumbers the slots.
int displaywindow_key_index(int qt_key) {
  for (int i = 0; i < 15; ++i)
    if (kKeys[i] == qt_key) return i;
  return -1;
}

BGFXWindow::BGFXWindow(QWindow* parent) : QWindow(parent) {
  windowinput_init(m_input);
  gpuview_init(m_view);
  m_start = clock_ticks();
  // One frame on every tick of the application.
  if (GUIApplication* app = GUIApplication::running()) connect(app, &GUIApplication::tick, this, &BGFXWindow::drawFrame);
  gpu_t* gpu = app_gpu();
  if (gpu && gpu->backend == GFXBACKEND_OpenGL) {
    // Qt takes the surface type and format when it creates the native window, so both must be set
    // before the window is first shown.
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(gfx_surface_format());
  }
}

BGFXWindow::~BGFXWindow() {
  if (m_allocated) {
    if (gpu_t* gpu = app_gpu()) gpu_view_destroy(*gpu, m_view);
  }
  gpuview_free(m_view);
}

void BGFXWindow::setScene(scene_t* scene) { m_scene = scene; }
void BGFXWindow::setDisplayOptions(displayoptions_t* options) { m_options = options; }

QSize BGFXWindow::pixelSize() const {
  const qreal ratio = devicePixelRatio();
  return QSize(displaywindow_pixels(width(), ratio), displaywindow_pixels(height(), ratio));
}

// A style sheet can make the display as large as Qt allows (32767 pixels a side);
// the driver then dies allocating its buffers. Such a size gets no surface, and the
// display shows nothing until the layout gives it a sane one again.
bool BGFXWindow::surfaceFits(const QSize& pixels) {
  const gfxcaps_t* caps = gfx_caps();
  QScreen* on = screen();
  const qreal ratio = devicePixelRatio();
  const QSize screen_pixels = on ? QSize(displaywindow_pixels(on->virtualSize().width(), ratio),
                                         displaywindow_pixels(on->virtualSize().height(), ratio))
                                 : QSize(INT_MAX, INT_MAX);
  const QSize limit = displaywindow_surface_limit(caps ? int(caps->max_surface_size) : 0, screen_pixels);
  if (displaywindow_surface_fits(pixels, limit)) {
    m_oversized = false;
    return true;
  }
  // An empty window is no error, only not drawn.
  if (!m_oversized && !pixels.isEmpty())
    log_printf(LOGLEVEL_Error, LOGCATEGORY_Graphics, "display surface %dx%d exceeds the limit %dx%d: nothing is drawn",
               pixels.width(), pixels.height(), limit.width(), limit.height());
  // An empty size clears the flag as well, so a window that goes from too large to empty and back
  // to too large logs the error a second time.
  m_oversized = !pixels.isEmpty();
  return false;
}

void BGFXWindow::allocateFramebuffer() {
  zu_ASSERT(m_allocated == false);
  const QSize size = pixelSize();
  // On refusal m_allocated stays false, which lets a later expose or resize try again.
  if (!surfaceFits(size)) return;
  m_allocated = true;
  m_width = size.width();
  m_height = size.height();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_App, "allocate framebuffer %dx%d @ %.2f", m_width, m_height,
             f64(f32(devicePixelRatio())));
  if (gpu_t* gpu = app_gpu()) gpu_view_create(*gpu, m_view, this, u32(m_width), u32(m_height));
}

void BGFXWindow::resizeFramebuffer() {
  zu_ASSERT(m_allocated);
  zu_ASSERT(gpuview_is_valid(m_view));
  const QSize size = pixelSize();
  if (!surfaceFits(size)) return;  // frames are skipped while the sizes differ
  m_width = size.width();
  m_height = size.height();
  if (gpu_t* gpu = app_gpu()) gpu_view_resize(*gpu, m_view, this, u32(m_width), u32(m_height));
}

void BGFXWindow::exposeEvent(QExposeEvent*) {
  if (!isExposed()) return;
  m_mustDraw = true;
  if (!m_allocated) allocateFramebuffer();
  if (!m_allocated || !gpuview_is_valid(m_view)) return;
  // The device pixel ratio may have changed while the logical size did not, so the size is
  // compared here too and not just in resizeEvent().
  if (pixelSize() != QSize(m_width, m_height)) resizeFramebuffer();
  if (gpuview_is_valid(m_view)) drawFrame();
}

void BGFXWindow::resizeEvent(QResizeEvent* event) {
  m_mustDraw = true;
  if (m_allocated && gpuview_is_valid(m_view))
    resizeFramebuffer();
  else if (!m_allocated && isExposed())
    allocateFramebuffer();  // shown too large at first, now perhaps sane
  QWindow::resizeEvent(event);
}

void BGFXWindow::drawFrame() {
  if (!isExposed()) return;
  if (pixelSize() != QSize(m_width, m_height)) return;  // until the resize is applied
  if (!gpuview_is_valid(m_view)) return;
  gpu_t* gpu = app_gpu();
  if (!gpu) return;
  const u16 id = gpuview_id(m_view);
  gfx_set_view_framebuffer(id, m_view.framebuffer);
  gfx_set_view_rect(id, 0, 0, u16(m_width), u16(m_height));
  // Without options this alone decides, so the plain clear is presented after an expose or resize
  // and not on each tick.
  bool present = m_mustDraw;
  if (m_options) {  // without a scene the frame only clears
    const u64 now = clock_ticks();
    // The first frame measures from itself and gets a delta time of 0.
    if (m_lastFrame == 0) m_lastFrame = now;
    // The pulse swings between 0 and 1 once a second: 0.5 at the start, 1 after a quarter second,
    // 0 after three quarters.
    m_options->pulse = f32((std::sin(2.0 * M_PI * f64(seconds_between(m_start, now))) + 1.0) * 0.5);
    m_input.delta_time = seconds_between(m_lastFrame, now);
    m_input.width = m_width;
    m_input.height = m_height;
    // The keyboard is asked directly, because a modifier pressed or released while another window
    // has the focus sends no key event here.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    m_input.key_alt = (mods & Qt::AltModifier) != 0;
    m_input.key_shift = (mods & Qt::ShiftModifier) != 0;
    m_input.key_ctrl = (mods & Qt::ControlModifier) != 0;
    m_input.key_super = (mods & Qt::MetaModifier) != 0;
    present = gpu_view_draw(*gpu, m_view, m_scene, m_input, *m_options, m_mustDraw);
    m_lastFrame = now;
    // Wheel steps are a sum since the last frame and must be used once; keys and buttons are
    // states and stay until an event changes them.
    m_input.wheel = 0;
  } else {
    gfx_set_view_clear(id, GFXCLEAR_Colour | GFXCLEAR_Depth, 0xFF00FFFF, 1.0f, 0);
  }
  // The early returns above leave the flag set, so a redraw asked for during a skipped frame is
  // still owed to the next one.
  m_mustDraw = false;
  if (present) {
    gfx_touch(id);
    gfx_frame();
    m_framesDrawn++;
  }
  // Requests go out only once the frame is rendered, so one frame's wishes cost
  // at most one queue.
  gputracker_flush(gpu->tracker);
  gputracker_purge(gpu->tracker);
}

void BGFXWindow::keyPressEvent(QKeyEvent* event) {
  const int index = displaywindow_key_index(event->key());
  if (index < 0) return QWindow::keyPressEvent(event);
  m_input.keys[index] = 1;
}

void BGFXWindow::keyReleaseEvent(QKeyEvent* event) {
  const int index = displaywindow_key_index(event->key());
  if (index < 0) return QWindow::keyReleaseEvent(event);
  m_input.keys[index] = 0;
}

// Qt reports logical positions, while the frame is laid out in device pixels, hence the scaling.
// The fraction is cut: 100.6 at a ratio of 1.5 becomes 150.
void BGFXWindow::storeMouse(const QPointF& position) {
  const f32 ratio = f32(devicePixelRatio());
  m_input.mouse_x = s32(f32(position.x()) * ratio);
  m_input.mouse_y = s32(f32(position.y()) * ratio);
}

// buttons() gives the buttons still held after the event, not the one that caused it, which is why
// the release handler can use the same code.
void BGFXWindow::mousePressEvent(QMouseEvent* event) {
  storeMouse(event->localPos());
  m_input.mouse_left = (event->buttons() & Qt::LeftButton) != 0;
  m_input.mouse_right = (event->buttons() & Qt::RightButton) != 0;
  m_input.mouse_middle = (event->buttons() & Qt::MiddleButton) != 0;
}

void BGFXWindow::mouseReleaseEvent(QMouseEvent* event) { mousePressEvent(event); }

void BGFXWindow::mouseMoveEvent(QMouseEvent* event) { storeMouse(event->localPos()); }

void BGFXWindow::wheelEvent(QWheelEvent* event) {
  storeMouse(event->position());
  m_input.wheel += f32(displaywindow_wheel_steps(event->pixelDelta().y(), event->angleDelta().y()));
  event->accept();
}

}  // namespace zu
