#pragma once
// The native window one display is drawn in. It creates its GPU view the first
// time it is exposed, follows its size in device pixels, collects mouse, wheel and
// key state between frames for Dear ImGui, and builds one frame each time the
// application's tick calls drawFrame(); only a frame that shows something new (or
// one after an expose or resize) is drawn and presented.
#include <QWindow>

#include "gui/gpu/gpu_view.h"

namespace zu {

// The frame-buffer size of a window side in logical pixels at a device pixel ratio.
int displaywindow_pixels(int logical, qreal ratio);
// Wheel steps of an event: its vertical pixel delta when there is one, else its
// angle delta in whole degrees, then whole 15-degree notches (halves up).
int displaywindow_wheel_steps(int pixel_delta_y, int angle_delta_y);
// The largest surface the display draws into: the device's limit (0 when not yet
// known) and the screen's size, both in device pixels.
QSize displaywindow_surface_limit(int device_max, const QSize& screen);
// A surface of this size can be made: not empty and within the limit.
bool displaywindow_surface_fits(const QSize& pixels, const QSize& limit);
// The index of a key in the window's key table, -1 for keys it does not track.
int displaywindow_key_index(int qt_key);

class BGFXWindow : public QWindow {
  Q_OBJECT

 public:
  explicit BGFXWindow(QWindow* parent = nullptr);
  ~BGFXWindow() override;

  // Both records must outlive the window; a window without options shows magenta.
  void setScene(zu::scene_t* scene);
  void setDisplayOptions(zu::displayoptions_t* options);

  const zu::windowinput_t& input() const { return m_input; }
  const zu::gpuview_t& view() const { return m_view; }
  QSize framebufferSize() const { return QSize(m_width, m_height); }
  // Frames drawn and presented since construction.
  zu::u64 framesDrawn() const { return m_framesDrawn; }

 public Q_SLOTS:
  void drawFrame();

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void allocateFramebuffer();
  void resizeFramebuffer();
  QSize pixelSize() const;
  // False (logged once until it fits again) for a size no surface is made for.
  bool surfaceFits(const QSize& pixels);
  void storeMouse(const QPointF& position);

  zu::scene_t* m_scene = nullptr;
  zu::displayoptions_t* m_options = nullptr;
  zu::windowinput_t m_input{};
  zu::gpuview_t m_view{};
  bool m_allocated = false;
  bool m_oversized = false;  // the last size asked for could not be drawn
  zu::u64 m_start = 0;
  zu::u64 m_lastFrame = 0;
  zu::u64 m_framesDrawn = 0;
  bool m_mustDraw = true;  // the window's pixels are gone or of another size
  int m_width = 0;
  int m_height = 0;
};

}  // namespace zu
