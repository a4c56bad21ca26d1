#pragma once
// A GPU view: one display window's view id, its frame buffer (every window but the
// one whose back buffer the device started with has one), its own Dear ImGui
// context on the shared font atlas, and the textures its last frame drew, which
// stay pinned until its next frame.
#include <imgui.h>

#include "gui/gpu/gpu_context.h"
#include "gui/gpu/gpu_displayoptions.h"
#include "gui/gpu/gpu_texture.h"
#include "zu/core/core_path.h"
#include "zu/core/inline/core_array.h"
#include "zu/image/image_colour.h"

class QWindow;

namespace zu {

// Draw-list callback values the renderer reads as commands instead of calling
// them; the command's user data carries the argument.
enum gpudrawcommand_t : u32 {
  GPUDRAWCOMMAND_Highlights = 1,  // 0 or 1
  GPUDRAWCOMMAND_Brightness = 2,  // 0..255
};

// Input collected by a window between frames, in device pixels.
struct windowinput_t {
  s32 width, height;
  f32 delta_time;
  s32 mouse_x, mouse_y;
  f32 wheel;
  u8 mouse_left, mouse_right, mouse_middle;
  u8 key_alt, key_shift, key_ctrl, key_super;
  u8 keys[15];  // Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete, Backspace,
                // Space, Return, Escape
};
void windowinput_init(windowinput_t& input);

struct scene_t;

// Set on every view's Dear ImGui context: the scene tiles its windows itself,
// our Dear ImGui having no docking.
constexpr ImGuiConfigFlags GPUVIEW_TiledWindows = 1 << 30;

// One textured draw of a view's last frame (a record, so the array holds it unkeyed).
struct gpuusedtexture_t {
  gputexture_t* texture;
};

struct gpuview_t {
  bool primary;
  s32 view_id;
  gfxframebuffer_t framebuffer;
  ImGuiContext* imgui_ctx;
  array_t<gpuusedtexture_t> used_textures;
  pathparts_t ini_path;
  u64 drawn;  // fingerprint of the last frame submitted, 0 = none yet
};

void gpuview_init(gpuview_t& view);
void gpuview_free(gpuview_t& view);
bool gpuview_is_valid(const gpuview_t& view);
u16 gpuview_id(const gpuview_t& view);

void gpu_view_create(gpu_t& gpu, gpuview_t& view, void* window, u32 width, u32 height);
void gpu_view_resize(gpu_t& gpu, gpuview_t& view, void* window, u32 width, u32 height);
void gpu_view_destroy(gpu_t& gpu, gpuview_t& view);
// One frame of the view: the input fed to its Dear ImGui context, the scene's
// frame (none: only the clear), and its draw lists rendered. A frame that would
// show exactly what the last one showed is not submitted unless `force`d (the
// window lost its pixels): an idle display then costs no GPU work. True when
// the frame was submitted and is to be presented.
bool gpu_view_draw(gpu_t& gpu, gpuview_t& view, scene_t* scene, const windowinput_t& input,
                   displayoptions_t& options, bool force = false);
// What a frame shows, as a number: its size, clear colour, vertices, indices, draw
// commands, the contents of each texture drawn and the pulse where it tints.
u64 gpu_frame_fingerprint(const ImDrawData* data, const windowinput_t& input, const displayoptions_t& options);
void gpu_set_cursor(gpu_t& gpu, displayoptions_t& options, ImGuiMouseCursor cursor);
void gpu_render_drawdata(gpu_t& gpu, gpuview_t& view, const displayoptions_t& options, ImDrawData* data);

// The clear colour of a display: 0xRRGGBBAA, each component times 255, truncated.
u32 gpu_pack_colour(const colour_t& c);

}  // namespace zu
