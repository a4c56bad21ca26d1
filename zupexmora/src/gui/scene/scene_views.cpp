// The table of views a scene's windows show.
#include "gui/scene/scene_views.h"

namespace zu {

void scene_views_register(scene_t& s) {
  s.views[SCENETYPE_Preview] = scene_preview_window;
  s.views[SCENETYPE_Cameras] = scene_cameras_window;
  s.views[SCENETYPE_Filmstrip] = scene_filmstrip_window;
  s.views[SCENETYPE_Info] = scene_info_window;
  s.views[SCENETYPE_Loupe] = scene_loupe_window;
  s.views[SCENETYPE_LiveView] = scene_liveview_window;
  s.views[SCENETYPE_Debug] = scene_debug_window;
}

}  // namespace zu
