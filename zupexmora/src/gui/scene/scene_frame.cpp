// A scene's frame: the photo, camera and fonts of the frame, the review period,
// the layout's first load and rebuilds, the five tiled windows with their type
// combo and swap button around the view each shows, and the dividers between them.
#include <imgui_internal.h>

#include <QAbstractItemModel>
#include <QWindow>
#include <cmath>
#include <cstdio>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_view.h"
#include "gui/gui_actions.h"
#include "gui/gui_application.h"
#include "gui/gui_metatypes.h"
#include "gui/scene/scene.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_style.h"
#include "zu/app/app_context.h"
#include "zu/core/core_clock.h"
#include "zu/core/core_datetime.h"
#include "zu/core/core_filesys.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid_records.h"

namespace zu {
namespace {

// Counts the list's shapes for the Filmstrip's tile width. A row without a photo counts as
// landscape, as does a square photo. choose_photo calls this only in frames with s.adjust set, so
// the counts hold until the next such frame.
void count_shapes(scene_t& s, const QAbstractItemModel& model, const displayoptions_t& o) {
  s.num_portrait = s.num_landscape = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    gridphoto_t* p = gui_row_photo(model, row);
    if (p && scene_photo_is_portrait(p, o.applyPhotoRotation, o.applyCameraRotation))
      s.num_portrait++;
    else
      s.num_landscape++;
  }
}

// Repeat is on, so a held arrow key keeps stepping through the photos.
bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// Settles the frame's photo in rising order of weight: the keys move from the current row, a view
// request replaces that choice, and the last row of the list is taken when there is still no
// photo.
void choose_photo(scene_t& s, const displayoptions_t& o) {
  const QAbstractItemModel* model = o.photoModel;
  const int rows = model ? model->rowCount() : 0;
  if (model && s.adjust) count_shapes(s, *model, o);
  if (rows > 0) {
    const scenekeys_t keys{key_pressed(ImGuiKey_LeftArrow), key_pressed(ImGuiKey_RightArrow),
                           key_pressed(ImGuiKey_Home), key_pressed(ImGuiKey_End)};
    // With no valid index the current row is passed as -1, which happens after a view request
    // until the Filmstrip finds the photo's row again.
    const s64 current = s.photo_index.isValid() ? s.photo_index.row() : -1;
    const s64 target = scene_navigate_row(current, rows, keys);
    if (target >= 0) {
      s.photo = gui_row_photo(*model, int(target));
      s.photo_index = model->index(int(target), 0);
      // Makes the Filmstrip scroll to the new photo in this frame's drawing. Requests made by a
      // click leave it unset, so the strip stays where it is.
      s.view_photo = true;
    }
  }
  if (s.view_request) {
    // Only a view request restarts the review period; stepping with the keys does not. Both times
    // being equal, the period starts at zero.
    s.review_timestamp = s.frame_timestamp;
    s.photo = s.view_request;
    s.photo_index = QPersistentModelIndex();
    s.view_request = nullptr;
  }
  if (!s.photo && rows > 0) {
    s.photo = gui_row_photo(*model, rows - 1);
    s.photo_index = model->index(rows - 1, 0);
  }
}

// A camera in the Error state still counts as connected, so choose_camera can pick it.
bool is_connected(const gridcamera_t* c) {
  const camerastatus_t status = c->camera.status;
  return status == CAMERASTATUS_Ready || status == CAMERASTATUS_Busy || status == CAMERASTATUS_Error;
}

// The camera selected in the application comes first, then the one that took the shown photo, then
// the first connected camera of the model. If none of these exists, s.camera stays null.
void choose_camera(scene_t& s, const displayoptions_t& o) {
  GUIApplication* app = GUIApplication::running();
  zu_ASSERT_TEXT(app != nullptr, "app != nullptr");
  s.camera = app && app->actions() ? app->actions()->cameraSelection().camera : nullptr;
  if (!s.camera && s.photo) s.camera = s.photo->camera;
  if (s.camera || !o.cameraModel) return;
  for (int row = 0; row < o.cameraModel->rowCount(); ++row) {
    gridcamera_t* c = o.cameraModel->index(row, 0).data(Qt::UserRole).value<gridcamera_t*>();
    if (c && is_connected(c)) {
      s.camera = c;
      return;
    }
  }
}

// The font pointers are taken anew each frame, so a window moved to a screen with another pixel
// ratio gets fonts for it. Without a window the ratio is 1, and without a gpu all four are null.
void choose_fonts(scene_t& s, const displayoptions_t& o) {
  u32 types[4];
  scene_font_types(o.window ? f32(o.window->devicePixelRatio()) : 1.0f, o.fontSize, types);
  gpu_t* gpu = gpu_global();
  // The order must match the one in which scene_font_types fills types, as the loop pairs them by
  // index.
  ImFont** fonts[4] = {&s.font_text, &s.font_icons, &s.font_large, &s.font_mono};
  for (u32 i = 0; i < 4; ++i) *fonts[i] = gpu ? gpu_font(*gpu, types[i]) : nullptr;
}

// Puts the layout, loupes and camera views back to their starting state: loupes at 100 % around
// the middle of the image, no drag under way, no focus time. It runs at the start of draw, so the
// tiles of the same frame already follow the reset layout.
void rebuild(scene_t& s) {
  scenelayout_reset(s.layout);
  for (sceneloupe_t& l : s.loupes) {
    l.zoom = 100;
    l.cx = l.cy = 0.5f;
    l.photo = nullptr;
    l.hovered = 0;
    l.zooming = false;
  }
  for (u64 i = 0; i < array_size(s.cameras); ++i) {
    scenecamera_t* c = array_data(s.cameras)[i].camera;
    if (!c) continue;
    c->focus_timestamp = 0;
    c->hovered = 0;
    for (u32 w = 0; w < SCENE_NumWindows; ++w) c->drag_x[w] = c->drag_y[w] = 0.0f;
  }
}

void type_combo(scenewindow_t& w, s32 type) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The width comes from one fixed text and not from the chosen type, so the button beside the
  // combo does not shift when the type changes.
  ImGui::SetNextItemWidth(2.0f * style.FramePadding.x + ImGui::CalcTextSize("Live View").x);
  // EndCombo may only be called when BeginCombo returned true, so a closed combo leaves here.
  if (!ImGui::BeginCombo("##scenewindowtype", string_cstr(scenetype_name(u64(type))), ImGuiComboFlags_NoArrowButton))
    return;
  const bool shift = ImGui::GetIO().KeyShift;
  for (u32 t = 0; t < SCENETYPE_Unknown; ++t) {
    if (!scene_type_offered(t, shift)) continue;
    if (ImGui::Selectable(string_cstr(scenetype_name(t)), s32(t) == type)) w.type = s32(t);
  }
  ImGui::EndCombo();
}

void draw_window(scene_t& s, displayoptions_t& o, scenewindow_t& w, const rect_t& tile) {
  // The views receive only the scene and the options, so this is how they can tell which window
  // they are drawn in. It has to be set before the view is called.
  s.window = w.index;
  // The loupe's photo is dropped before the view runs, so none is left over from the frame before.
  // The modulo keeps a stored loupe number inside the array.
  s.loupes[w.loupe % SCENE_NumLoupes].photo = nullptr;
  // Fixed tiles: our Dear ImGui has no docking, so the layout places every window.
  ImGui::SetNextWindowPos(rect_tl(tile));
  ImGui::SetNextWindowSize(rect_size(tile));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (ImGui::Begin(string_cstr(w.name), nullptr, flags)) {
    const s32 type = w.type;  // the view of this frame, whatever the combo picks
    type_combo(w, type);
    // The window with index 0 and any Filmstrip have no swap button.
    if (w.index != 0 && type != SCENETYPE_Filmstrip) {
      ImGui::SameLine();
      if (ImGui::ArrowButton(">", ImGuiDir_Right)) scenelayout_swap(s.layout, w.index);
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The view runs only with room left below the combo, a type within the table and an entry for
    // that type; otherwise the window stays empty.
    if (avail.x > 0.0f && avail.y > 0.0f && scenetype_is_valid(u64(type)) && s.views[type])
      s.views[type](s, o);
  }
  ImGui::End();
}

// The split shares are kept in the view's settings file as the settings of a
// window that is never drawn: Dear ImGui reads and writes them with the windows'
// own, in whole ten-thousandths.
constexpr const char* SCENE_SplitsEntry = "WINDOW Splits";
// A share of 0.25 is kept as 2500, and a full share would be 10000, which still fits in a short.
constexpr f32 SCENE_SplitsUnit = 10000.0f;

// Runs after scenelayout_load, so shares kept in the settings replace the loaded ones. The four
// numbers are read in the order in which splits_keep writes them: position x and y, then size x
// and y.
void splits_load(scenelayout_t& layout) {
  const ImGuiWindowSettings* kept = ImGui::FindWindowSettings(ImHashStr(SCENE_SplitsEntry));
  if (!kept) return;
  const short shares[SCENESPLIT_Count] = {kept->Pos.x, kept->Pos.y, kept->Size.x, kept->Size.y};
  for (u32 i = 0; i < SCENESPLIT_Count; ++i) {
    const f32 share = f32(shares[i]) / SCENE_SplitsUnit;
    // A share no drag could make (a file edited by hand) leaves the default.
    if (share >= SCENE_MinSplit && share <= SCENE_MaxSplit) layout.splits[i] = share;
  }
}

void splits_keep(const scenelayout_t& layout) {
  short shares[SCENESPLIT_Count];
  // Rounding keeps the numbers steady: 0.29 read back from 2900 may come out a hair below it as a
  // float, and cutting off the fraction could then store 2899.
  for (u32 i = 0; i < SCENESPLIT_Count; ++i) shares[i] = short(std::lround(layout.splits[i] * SCENE_SplitsUnit));
  ImGuiWindowSettings* kept = ImGui::FindWindowSettings(ImHashStr(SCENE_SplitsEntry));
  // This runs every frame, so equal shares return early; otherwise the settings would be marked as
  // changed, and written again and again, with no drag at all.
  if (kept && kept->Pos.x == shares[0] && kept->Pos.y == shares[1] && kept->Size.x == shares[2] &&
      kept->Size.y == shares[3])
    return;
  // The new entry's ID is the hash of its name, the same hash FindWindowSettings is given above,
  // so the next frame finds this entry.
  if (!kept) kept = ImGui::CreateNewWindowSettings(SCENE_SplitsEntry);
  kept->Pos = ImVec2ih(shares[0], shares[1]);
  kept->Size = ImVec2ih(shares[2], shares[3]);
  ImGui::MarkIniSettingsDirty();
}

// One invisible window over each divider, above the tiles: dragging it moves the
// divider's split, the mouse keeping the place on the grip where it took hold.
void draw_dividers(scene_t& s) {
  scenedivider_t dividers[SCENESPLIT_Count];
  // The dividers are computed after the tiles were drawn, so a drag handled here moves the tiles
  // in the next frame.
  scenelayout_dividers(s.layout, s.show_filmstrip, s.show_tools, dividers);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // The style's usual minimum window size would make a thin divider wider than its rectangle and
  // cover part of the tiles beside it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  for (u32 i = 0; i < SCENESPLIT_Count; ++i) {
    const scenedivider_t& d = dividers[i];
    if (!d.shown) continue;
    char name[32];
    std::snprintf(name, sizeof(name), "WINDOW Divider %u", i);
    ImGui::SetNextWindowPos(rect_tl(d.ssrect));
    ImGui::SetNextWindowSize(rect_size(d.ssrect));
    if (ImGui::Begin(name, nullptr, flags)) {
      ImGui::InvisibleButton("divider", rect_size(d.ssrect));
      if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(d.vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
      const ImVec2 mouse = ImGui::GetMousePos();
      const ImVec2 centre((d.ssrect.min.x + d.ssrect.max.x) / 2, (d.ssrect.min.y + d.ssrect.max.y) / 2);
      // The grip's offset lives in the window's own storage, so it lasts from the frame of the
      // press through the whole drag. Pressing at x = 503 on a divider centred at 500 stores 3;
      // with the mouse at 523 the divider is sent to 520, with no jump at the start.
      const ImGuiID grab = ImGui::GetID("grab");
      ImGuiStorage* storage = ImGui::GetStateStorage();
      if (ImGui::IsItemActivated()) storage->SetFloat(grab, d.vertical ? mouse.x - centre.x : mouse.y - centre.y);
      if (ImGui::IsItemActive()) {
        const f32 offset = storage->GetFloat(grab);
        scenelayout_drag(s.layout, s.show_filmstrip, s.show_tools, i, mouse.x - offset, mouse.y - offset);
      }
    }
    ImGui::End();
  }
  ImGui::PopStyleVar(3);
}

void draw(scene_t& s, displayoptions_t& o) {
  if (s.rebuild_layout) rebuild(s);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // A display without a size, such as a minimised window, gives an empty rectangle and never a
  // negative one.
  s.layout.ssrect = rect_make(0, 0, size.x > 0 ? size.x : 0, size.y > 0 ? size.y : 0);
  zu_ASSERT_TEXT((ImGui::GetIO().ConfigFlags & GPUVIEW_TiledWindows) != 0,
                 "io.ConfigFlags & GPUVIEW_TiledWindows");
  ImGui::PushStyleColor(ImGuiCol_WindowBg, imvec4_from(o.backgroundColour));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, imvec4_from(o.backgroundColour));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f32(o.photoSpacing), f32(o.photoSpacing)));
  rect_t tiles[SCENE_NumWindows];
  bool shown[SCENE_NumWindows];
  // All tiles are worked out before the first window is drawn, so a swap pressed in one window
  // cannot move the rectangles of those that follow.
  scenelayout_tile(s.layout, s.show_filmstrip, s.show_tools, tiles, shown);
  for (u32 i = 0; i < SCENE_NumWindows; ++i)
    if (shown[i]) draw_window(s, o, s.layout.windows[i], tiles[i]);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  draw_dividers(s);
  // Comes after the dividers, so a split dragged in this frame is kept in the same frame.
  splits_keep(s.layout);
}

}  // namespace

// Runs one frame. The timestamp comes first because choose_photo copies it for the review period,
// and the fonts must be chosen before the first one is pushed.
void scene_frame(scene_t& s, u32 view_index, displayoptions_t& o) {
  s.frame_timestamp = s64(clock_ticks());
  choose_photo(s, o);
  choose_camera(s, o);
  choose_fonts(s, o);
  zu_ASSERT_TEXT(s.frame_timestamp >= s.review_timestamp, "obj.frame_timestamp >= obj.review_timestamp");
  // With a reviewTime of 5, a photo requested 3 seconds ago is still under review and one
  // requested 5 seconds ago is not. A reviewTime of 0 turns the review off.
  s.reviewing = timeunit_from_ticks(s.frame_timestamp - s.review_timestamp, TIMEUNIT_Seconds) < s64(o.reviewTime);
  // The first frame ties the scene to its view and loads its style and layout. Every later call
  // has to pass the same view_index.
  if (s.frame_count == 0) {
    s.view_index = view_index;
    scene_style_load();
    scenelayout_load(s.layout, app_options(), view_index);
    splits_load(s.layout);
    // No settings file of the view yet: a first run of this display.
    const char* ini = ImGui::GetIO().IniFilename;
    string_t ini_path;
    string_init_const(ini_path, ini ? ini : "");
    if (!ini || !filesys_exists_str(ini_path)) s.rebuild_layout = true;
    string_free(ini_path);
  }
  // Showing or hiding a panel resets the whole layout, along with the loupes and camera drags.
  if (o.showFilmstripPanel != s.show_filmstrip || o.showToolPanels != s.show_tools) {
    s.show_filmstrip = o.showFilmstripPanel;
    s.show_tools = o.showToolPanels;
    s.rebuild_layout = true;
  }
  zu_ASSERT_TEXT(s.view_index == view_index, "obj.view_index == view_index");
  ImGui::PushFont(s.font_text);
  draw(s, o);
  ImGui::PopFont();
  s.frame_count++;
  // These flags last one frame and are cleared after drawing, so setting one inside a view has no
  // effect on the next frame. view_request is left out, which is why a click made while drawing
  // gets through.
  s.rebuild_layout = s.view_photo = s.adjust = false;
}

}  // namespace zu
