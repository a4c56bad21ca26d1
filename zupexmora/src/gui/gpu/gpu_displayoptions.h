#pragma once
// The options of one display, owned by its display widget and read by everything
// that draws it. Part mirrors the application options and is edited in the
// display options form; the rest the display's toolbar or window sets.
#include "zu/core/core_path.h"
#include "zu/image/image_colour.h"

class QWindow;
class QAbstractItemModel;

namespace zu {

class CameraMenu;
class PhotoMenu;

struct displayoptions_t {
  bool mirror;
  bool showGrid;
  bool showHistogram;
  bool showHighlights;
  bool showBackground;
  bool showQuickLoupe;
  bool showLiveviewQuickLoupe;
  bool showLiveviewIndicator;
  bool showFilmstripPanel;
  bool showToolPanels;
  bool applyPhotoRotation;
  bool applyCameraRotation;
  bool mouseWheelFocus;
  f32 pulse;  // 0..1 on a one-second cycle, written by the window at every frame
  f32 liveviewOpacity;
  f32 liveviewBrightness;
  u32 reviewTime;
  u32 fontSize;  // 12 (Small) or 16 (Medium)
  u32 gridRows;
  u32 gridColumns;
  u32 photoSpacing;
  u32 quickLoupeSize;
  u32 cardPreviewMode;
  colour_t backgroundColour;
  colour_t gridColour;
  pathparts_t backgroundImage;
  QWindow* window;
  CameraMenu* cameraMenu;
  PhotoMenu* photoMenu;
  QAbstractItemModel* cameraModel;
  QAbstractItemModel* photoModel;
};

void displayoptions_init(displayoptions_t& options);
void displayoptions_free(displayoptions_t& options);

}  // namespace zu
