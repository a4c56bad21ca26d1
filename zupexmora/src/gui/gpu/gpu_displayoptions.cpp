// The defaults of a display's options before its form loads the mirrored ones.
#include "gui/gpu/gpu_displayoptions.h"

namespace zu {

// Gives every field a fixed starting value, so the record can be read before any stored option or
// window pointer has been set.
void displayoptions_init(displayoptions_t& o) {
  o.mirror = false;
  o.showGrid = false;
  o.showHistogram = true;
  o.showHighlights = false;
  o.showBackground = false;
  o.showQuickLoupe = true;
  o.showLiveviewQuickLoupe = true;
  o.showLiveviewIndicator = true;
  o.showFilmstripPanel = true;
  o.showToolPanels = true;
  o.applyPhotoRotation = true;
  o.applyCameraRotation = false;
  o.mouseWheelFocus = true;
  o.pulse = 0.0f;
  o.liveviewOpacity = 1.0f;
  o.liveviewBrightness = 1.0f;
  o.reviewTime = 4;
  o.fontSize = 16;
  o.gridRows = 10;
  o.gridColumns = 10;
  o.photoSpacing = 8;
  o.quickLoupeSize = 20;
  o.cardPreviewMode = 0;
  o.backgroundColour = colour_t{0, 0, 0, 0};
  o.gridColour = colour_t{0, 0, 0, 0};
  pathparts_init(o.backgroundImage);
  // Null until the display fills them in; code that runs before that must not follow them.
  o.window = nullptr;
  o.cameraMenu = nullptr;
  o.photoMenu = nullptr;
  o.cameraModel = nullptr;
  o.photoModel = nullptr;
}

// The background image path is the one field released here; the window, menus and models are
// borrowed pointers and are left alone.
void displayoptions_free(displayoptions_t& o) { pathparts_free(o.backgroundImage); }

}  // namespace zu
