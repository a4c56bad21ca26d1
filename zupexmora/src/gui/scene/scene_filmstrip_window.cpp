// The Filmstrip window: the display's photo list as one scrolling row of
// thumbnails. Only the tiles in view are drawn (and so asked of the tracker);
// empty space stands for the rest so the scroll bar stays right.
#include <QAbstractItemModel>
#include <algorithm>
#include <QPoint>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_photo.h"
#include "gui/gui_application.h"
#include "gui/gui_metatypes.h"
#include "gui/menu/menu_photo.h"
#include "gui/scene/scene_draw.h"
#include "gui/scene/scene_filmstrip.h"
#include "gui/scene/scene_geometry.h"
#include "gui/scene/scene_info.h"
#include "gui/scene/scene_views.h"
#include "zu/app/app_context.h"
#include "zu/core/core_log.h"
#include "zu/grid/grid.h"
#include "zu/grid/grid_records.h"

namespace zu {
namespace {

// Asks the grid to download one photo, as a Single selection, for a double click in
// draw_photo_tile. The context is released on every path, so without a grid the call does nothing
// but take it and give it back.
void download(gridphoto_t* p) {
  appcontext_t ctx;
  appcontext_acquire(ctx);
  if (grid_t* grid = appcontext_grid(ctx)) {
    photoselection_t one;
    one.mode = PHOTOSELECTION_Single;
    one.photo = p;
    // The array stays empty, since the mode and the photo pointer name the choice, but it is still
    // set up before the call and freed after it.
    array_init(one.photos);
    grid_photo_download(*grid, one);
    array_free(one.photos);
  }
  appcontext_release(ctx);
}

void tooltip(const gridphoto_t* p) {
  // Dear ImGui reads the window padding when a window begins, so it is pushed before BeginTooltip
  // and popped only after EndTooltip.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::BeginTooltip();
  const photo_t& info = p->photo;
  ImGui::TextUnformatted(string_cstr(scene_photo_name(info)));
  string_t size;
  string_init(size);
  scene_photo_size_text(info, " ", size);
  ImGui::TextUnformatted(string_cstr(size));
  string_free(size);
  if (p->saved) {
    ImGui::TextUnformatted(string_cstr(info.aperture));
    ImGui::TextUnformatted(string_cstr(info.shutter_speed));
    ImGui::Text("ISO %s", string_cstr(info.iso));
    ImGui::TextUnformatted(string_cstr(info.focal_length));
  } else {
    ImGui::TextUnformatted("Not downloaded");
  }
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
}

// The thumbnail at the cursor, or where the photo is while it has none; gives
// the rect the image takes in the tile.
rect_t draw_thumbnail(scene_t& s, displayoptions_t& o, gridphoto_t* p, const ImVec2& tile) {
  const f32 f = ImGui::GetFrameHeight();
  // A tile narrower or lower than one frame height never asks the tracker for its photo, so it
  // costs no texture and later gets no word either.
  const bool big_enough = tile.x >= f && tile.y >= f;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The tile's screen rectangle is taken before a Dummy moves the cursor. Every path below submits
  // just one Dummy of the full tile size, so the row keeps its pitch however small the image in it
  // is.
  const rect_t tile_ssrect = rect_make(at.x, at.y, at.x + tile.x, at.y + tile.y);
  rect_t image, uv;
  gpu_t* gpu = gpu_global();
  gpuphoto_t* gp = big_enough && gpu ? gputracker_photo(gpu->tracker, p) : nullptr;
  gputexture_t* texture = gp ? gpuphoto_texture(*gp, o, tile_ssrect) : nullptr;
  if (texture && gputexture_is_loaded(*texture)) {
    imageinfo_t info = *gputexture_info(*texture);
    // The copy carries the orientation to display, so the fit and the drawing agree. A 600 x 400
    // texture in a 200 x 200 tile becomes about 200 x 133, or 133 x 200 when its orientation swaps
    // the sides.
    info.orientation = scene_texture_orientation(info, p, o.applyPhotoRotation, o.applyCameraRotation);
    if (info.width > 0 && info.height > 0) {
      compute_image_geometry(info, surface_rect(info), tile_ssrect, image, uv);
      ImGui::Dummy(tile);
      scene_draw_image(texture, image, uv, info.orientation, colour_make(1, 1, 1, 1));
      return image;
    }
  }
  // Without a texture the photo's recorded size gives the shape, so the placeholder has the
  // proportions that this size and orientation call for.
  imageinfo_t shape{p->photo.width, p->photo.height, PIXELFORMAT_Unknown,
                    scene_photo_orientation(p, o.applyPhotoRotation, o.applyCameraRotation)};
  // The fit divides by both sides, so a photo of unknown size takes the tile's own shape, at least
  // 1 x 1. A tile of 150.5 x 100 gives 150 x 100, with no orientation that could swap it.
  if (shape.width == 0 || shape.height == 0) {
    shape.width = u32(tile.x > 1 ? tile.x : 1);
    shape.height = u32(tile.y > 1 ? tile.y : 1);
    shape.orientation = ORIENTATION_None;
  }
  compute_image_geometry(shape, surface_rect(shape), tile_ssrect, image, uv);
  ImGui::Dummy(tile);
  if (!big_enough) return image;
  // f still holds the frame height of the caller's font, while the height read below is that of
  // the font pushed here, so the word's box fits its own text.
  ImGui::PushFont(rect_height(image) > 3 * f ? s.font_large : s.font_text);
  const char* word = scene_filmstrip_location_word(p->photo.location, p->saved);
  const f32 width = ImGui::CalcTextSize(word).x + 2 * ImGui::GetStyle().FramePadding.x;
  const f32 height = ImGui::GetFrameHeight();
  const vec2_t c = rect_centre(image);
  scene_draw_rect_filled(image, colour_from_style(ImGuiCol_FrameBg));
  scene_draw_text(word, rect_make(c.x - width / 2, c.y - height / 2, c.x + width / 2, c.y + height / 2),
                  colour_from_style(ImGuiCol_TextDisabled));
  ImGui::PopFont();
  return image;
}

void draw_photo_tile(scene_t& s, displayoptions_t& o, const QAbstractItemModel& model, int row, gridphoto_t* p,
                     const ImVec2& tile) {
  // The highlight is settled in rising order: plain, then the shown photo, then hovered, then
  // clicked. The later test wins, so a hovered tile of the shown photo has the hover colour.
  const f32 f = ImGui::GetFrameHeight();
  ImGui::BeginGroup();
  const rect_t image = draw_thumbnail(s, o, p, tile);
  ImGui::EndGroup();
  colour_t highlight = colour_from_style(ImGuiCol_FrameBg);
  if (p == s.photo) {
    // choose_photo clears the index when it takes a view request, as it knows the photo but not
    // its row. Drawing the tile fills it in again, and the arrow keys then step from this row.
    s.photo_index = model.index(row, 0);
    highlight = colour_from_style(ImGuiCol_ButtonActive);
  }
  // The group closed above is the last item, so the hover test covers the whole tile, also where
  // the image leaves it empty.
  if (ImGui::IsItemHovered()) {
    tooltip(p);
    highlight = colour_from_style(ImGuiCol_ButtonHovered);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      // The request outlives this frame and is taken by choose_photo at the start of the next one.
      s.view_request = p;
      // The second click of a double click also counts as a click, so the photo is first requested
      // for viewing and then downloaded if it is an unsaved image.
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && p->photo.is_image && !p->saved) download(p);
      highlight = colour_from_style(ImGuiCol_ButtonActive);
    } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && o.photoMenu) {
      int x = 0, y = 0;
      if (scene_menu_point(o, x, y)) o.photoMenu->popupFromScene(p, QPoint(x, y));
    }
  }
  // An image over three frame heights has room for a name strip along its bottom edge: with f =
  // 20, an image from y 100 to 200 gets its label at 180 to 200. A lower one shows the highlight
  // as an outline.
  if (rect_height(image) > 3 * f) {
    const rect_t label = rect_make(image.min.x, image.max.y - f, image.max.x, image.max.y);
    scene_draw_label(string_cstr(scene_photo_name(p->photo)), label, highlight, colour_from_style(ImGuiCol_Text));
  } else {
    scene_draw_rect(image, highlight, 3.0f);
  }
}

}  // namespace

void scene_filmstrip_window(scene_t& s, displayoptions_t& o) {
  zu_ASSERT_TEXT(GUIApplication::running() != nullptr, "app != nullptr");
  const QAbstractItemModel* model = o.photoModel;
  if (!model) return;
  const int n = model->rowCount();
  const ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysHorizontalScrollbar;
  if (ImGui::BeginChild("scrolling", ImVec2(0, 0), true, flags)) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const f32 h = avail.y;
    const f32 tw = scene_filmstrip_tile_width(h, s.num_portrait, s.num_landscape);
    const f32 spacing = ImGui::GetStyle().ItemSpacing.x;
    // The distance between the left edges of neighbouring tiles: 150 wide with a spacing of 8
    // gives 158, so row 3 starts at 474.
    const f32 pitch = tw + spacing;
    if (n > 0 && h > 0 && tw > 0) {
      // Set for one frame when the keys choose a photo. The scroll to that photo goes before the
      // wheel, which is ignored in that frame.
      if (s.view_photo) {
        for (int row = 0; row < n; ++row) {
          if (gui_row_photo(*model, row) != s.photo) continue;
          s.photo_index = model->index(row, 0);
          ImGui::SetScrollX(scene_filmstrip_scroll_to(u64(row), tw, pitch, avail.x, ImGui::GetScrollMaxX()));
          break;
        }
      } else if (ImGui::IsWindowHovered() && ImGui::GetIO().MouseWheel != 0.0f) {
        // One wheel notch moves the strip by 0.3 of a tile, so 60 pixels for a tile of 200, held
        // between 0 and the largest scroll.
        const f32 x = ImGui::GetScrollX() - ImGui::GetIO().MouseWheel * tw * 0.3f;
        ImGui::SetScrollX(std::min(ImGui::GetScrollMaxX(), std::max(0.0f, x)));
      }
      // Dear ImGui applies SetScrollX when the window next begins, so this range still fits the
      // scroll at which the present frame is drawn.
      const scenestriprange_t range = scene_filmstrip_range(ImGui::GetScrollX(), avail.x, pitch, u64(n));
      bool same_line = false;
      // One empty item stands for all tiles left of the range. SameLine adds a spacing after it,
      // so three tiles of 150 with a spacing of 8 need 466 to put the next tile at 474.
      if (range.first >= 1) {
        ImGui::Dummy(ImVec2(scene_filmstrip_gap(range.first, tw, spacing), h));
        same_line = true;
      }
      for (u64 i = range.first; i < range.end; ++i) {
        gridphoto_t* p = gui_row_photo(*model, int(i));
        if (same_line) ImGui::SameLine();
        same_line = true;
        // A row without a photo keeps its place, or every later tile would be
        // drawn one place left of where the scroll range expects it.
        if (!p) {
          ImGui::Dummy(ImVec2(tw, h));
          continue;
        }
        ImGui::PushID(int(i));
        draw_photo_tile(s, o, *model, int(i), p, ImVec2(tw, h));
        ImGui::PopID();
      }
      // The space on the right keeps the content as wide as the full list, or the largest scroll
      // would shrink to the last drawn tile.
      if (range.end < u64(n)) {
        if (same_line) ImGui::SameLine();
        ImGui::Dummy(ImVec2(scene_filmstrip_gap(u64(n) - range.end, tw, spacing), h));
      }
    }
  }
  // Dear ImGui wants EndChild after every BeginChild, also when that returned false.
  ImGui::EndChild();
}

}  // namespace zu
