#pragma once
// Where the main window's frame goes on its screen: pure rules over rectangles,
// so they are tested by table without a window. Rectangles are Qt's (inclusive
// right and bottom edges); `available` is the screen's area without its panels.
#include <QMargins>
#include <QRect>

namespace zu {

// The frame moved the least that puts it inside `available`. A frame larger than
// `available` one way starts at that way's left or top edge, so its title bar and
// left side stay in reach; its size never changes.
QRect frame_move_inside(const QRect& frame, const QRect& available);
// How far the frame reaches past the window's inner geometry on each side: none
// before a window manager has framed a window, or where there is none.
QMargins frame_margins(const QRect& frame, const QRect& inner);

}  // namespace zu
