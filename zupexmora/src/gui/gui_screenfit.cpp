// The main window's frame on its screen.
#include "gui/gui_screenfit.h"

#include <algorithm>

namespace zu {
namespace {

// The start of a span of `length` moved inside [low, low + room), or `low` when
// the span is longer than the room.
int span_move_inside(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

}  // namespace

QRect frame_move_inside(const QRect& frame, const QRect& available) {
  const int x = span_move_inside(frame.x(), frame.width(), available.x(), available.width());
  const int y = span_move_inside(frame.y(), frame.height(), available.y(), available.height());
  return QRect(x, y, frame.width(), frame.height());
}

QMargins frame_margins(const QRect& frame, const QRect& inner) {
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

}  // namespace zu
