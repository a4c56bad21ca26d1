// GPU views: view ids and frame buffers, the per-view Dear ImGui context and its
// input, and the renderer that submits a frame's draw lists through the device.
#include "gui/gpu/gpu_view.h"

#include <QCursor>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "gui/gpu/gpu_context.h"
#include "gui/scene/scene.h"
#include "zu/app/app_info.h"
#include "zu/core/core_context.h"
#include "zu/core/core_log.h"

namespace zu {
namespace {

constexpr u64 kDrawState = GFXSTATE_WriteRGB | GFXSTATE_WriteA | GFXSTATE_MSAA | GFXSTATE_BlendAlpha;
// Blending a source of alpha 1 gives the source: an opaque draw skips reading the
// pixels under it back (a read per pixel on software rendering).
constexpr u64 kOpaqueState = kDrawState & ~GFXSTATE_BlendMask;

// Gives back the pins taken by the view's last submitted frame. A texture drawn several times is
// listed and counted several times, so each entry lowers the count by one.
void unpin_textures(gpuview_t& view) {
  for (u64 i = 0; i < array_size(view.used_textures); ++i) {
    gputexture_t* gt = array_get(view.used_textures, i)->texture;
    zu_ASSERT_TEXT(gt->view_refcount > 0, "gt->view_refcount > 0");
    gt->view_refcount--;
  }
  array_clear(view.used_textures);
}

// Works on the current Dear ImGui context, which has to be the view's own.
void imgui_setup(gpuview_t& view) {
  ImGuiIO& io = ImGui::GetIO();
  // Dear ImGui keeps this pointer and does not copy the text, so the view's path must stay
  // unchanged as long as the context lives.
  io.IniFilename = string_cstr(view.ini_path.path);
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  io.ConfigFlags |= GPUVIEW_TiledWindows;
  const ImGuiKey keys[15] = {ImGuiKey_Tab,       ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow,
                             ImGuiKey_DownArrow, ImGuiKey_PageUp,    ImGuiKey_PageDown,   ImGuiKey_Home,
                             ImGuiKey_End,       ImGuiKey_Insert,    ImGuiKey_Delete,     ImGuiKey_Backspace,
                             ImGuiKey_Space,     ImGuiKey_Enter,     ImGuiKey_Escape};
  // Ties each key to its position in `keys`, which is also its position in the input's key array.
  // Whoever fills that array must keep to the same order.
  for (int i = 0; i < 15; ++i) io.KeyMap[keys[i]] = i;
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.ChildBorderSize = 0.0f;
  style.ScrollbarSize = 16.0f;
  style.ScrollbarRounding = 0.0f;
}

// Clip rectangles reach past the view and can be empty: clamped into 16 bits,
// empty ones are not drawn (a negative width would wrap to a huge one).
bool scissor_of(const ImVec4& clip, u16 out[4]) {
  const f32 x0 = std::clamp(clip.x, 0.0f, 65535.0f);
  const f32 y0 = std::clamp(clip.y, 0.0f, 65535.0f);
  const f32 x1 = std::clamp(clip.z, 0.0f, 65535.0f);
  const f32 y1 = std::clamp(clip.w, 0.0f, 65535.0f);
  if (x1 <= x0 || y1 <= y0) return false;
  // The origin is cut to whole pixels first and the size measured from there: a clip from 10.6 to
  // 20.4 gives x 10 and width 10. One from 10.2 to 10.8 gives width 0 and is not drawn.
  out[0] = u16(x0);
  out[1] = u16(y0);
  out[2] = u16(x1 - f32(out[0]));
  out[3] = u16(y1 - f32(out[1]));
  return out[2] > 0 && out[3] > 0;
}

// What a draw of an opaque texture may leave out: blending, when every vertex is
// opaque too, and the tint, when every vertex is white as well (a picture drawn
// faded over a photo, or tinted, stays as it was).
struct opaquedraw_t {
  bool opaque = false;
  bool white = false;
};

// Looks at the vertices through the draw's own indices, because a draw list shares its vertices
// among many draws. The font (no texture) and textures not marked opaque return early with both
// answers false, so text does not pay for the walk.
opaquedraw_t opaque_draw(const ImDrawList& list, const ImDrawCmd& cmd, u32 offset, const gputexture_t* texture) {
  opaquedraw_t o;
  if (!texture || !texture->opaque) return o;
  o.opaque = o.white = true;
  for (u32 i = offset; i < offset + cmd.ElemCount; ++i) {
    const u32 colour = list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(i)])].col;
    o.opaque = o.opaque && (colour & IM_COL32_A_MASK) == IM_COL32_A_MASK;
    o.white = o.white && colour == IM_COL32_WHITE;
  }
  o.white = o.white && o.opaque;
  return o;
}

}  // namespace

// Zeroing the bytes is enough, and allowed, as long as the struct holds nothing but plain values.
void windowinput_init(windowinput_t& input) { std::memset(&input, 0, sizeof(input)); }

// Red goes into the top byte and alpha into the lowest. Values are clamped, then cut, not rounded:
// (1, 0.5, 0, 1) becomes 0xFF7F00FF.
u32 gpu_pack_colour(const colour_t& c) {
  auto byte = [](f32 v) { return u32(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFF; };
  return (byte(c.red) << 24) | (byte(c.green) << 16) | (byte(c.blue) << 8) | byte(c.alpha);
}

// An id of -1 means that the view has no slot. The drawn fingerprint starts at 0, a value
// gpu_frame_fingerprint does not return, so the first frame is submitted.
void gpuview_init(gpuview_t& view) {
  view.primary = false;
  view.view_id = -1;
  view.framebuffer = gfx_invalid<gfxframebuffer_t>();
  view.imgui_ctx = nullptr;
  array_init(view.used_textures);
  pathparts_init(view.ini_path);
  view.drawn = 0;
}

// Needs gpu_view_destroy first for a view that was created; what is left to free here is the list
// and the path.
void gpuview_free(gpuview_t& view) {
  zu_ASSERT_TEXT(view.view_id == -1, "obj.view_id == -1");
  zu_ASSERT_TEXT(!gfx_is_valid(view.framebuffer), "bgfx::isValid(obj.framebuffer) == false");
  zu_ASSERT_TEXT(view.imgui_ctx == nullptr, "obj.imgui_ctx == nullptr");
  zu_ASSERT_TEXT(array_is_empty(view.used_textures), "array_is_empty(obj.used_textures)");
  array_free(view.used_textures);
  pathparts_free(view.ini_path);
}

// The primary view draws into the device's own window and has no frame buffer, so for it the
// missing one is no sign of failure.
bool gpuview_is_valid(const gpuview_t& view) {
  return view.view_id >= 0 && (view.primary || gfx_is_valid(view.framebuffer)) && view.imgui_ctx != nullptr;
}

u16 gpuview_id(const gpuview_t& view) {
  zu_ASSERT_TEXT(gpuview_is_valid(view), "gpuview_is_valid(obj)");
  return u16(view.view_id);
}

// Starts or joins the device, takes a view id, then makes the frame buffer and the Dear ImGui
// context. On an early return the view stays invalid, which gpuview_is_valid tells the caller.
void gpu_view_create(gpu_t& gpu, gpuview_t& view, void* window, u32 width, u32 height) {
  zu_ASSERT_TEXT(view.view_id == -1, "view.view_id == -1");
  zu_ASSERT_TEXT(!gfx_is_valid(view.framebuffer), "bgfx::isValid(view.framebuffer) == false");
  zu_ASSERT_TEXT(view.imgui_ctx == nullptr, "view.imgui_ctx == nullptr");
  view.primary = gpu_start(gpu, window, width, height);
  // A device that failed to start has no swap chains either: the view stays invalid.
  if (!view.primary && !gpu_supports_multiwindow(gpu)) return;
  // Takes the lowest free bit: with views 0 and 2 in use (binary 101), the new view gets id 1.
  // There are 32 ids; when all are taken the id stays -1.
  for (u32 bit = 0; bit < 32; ++bit) {
    if ((gpu.views & (1u << bit)) == 0) {
      gpu.views |= 1u << bit;
      view.view_id = s32(bit);
      break;
    }
  }
  if (view.view_id < 0) return;
  // These two asserts together say that the primary view has id 0 and that no other view does.
  zu_ASSERT_TEXT(view.primary || view.view_id != 0, "view.primary || view.view_id != 0");
  zu_ASSERT_TEXT(view.primary == false || view.view_id == 0, "view.primary == false || view.view_id == 0");
  gfx_reset_view(u16(view.view_id));
  if (!view.primary) view.framebuffer = gfx_create_framebuffer(window, u16(width), u16(height));
  // The font atlas is shared by all views and not owned by their contexts, so it must outlive
  // them.
  view.imgui_ctx = ImGui::CreateContext(gpu.atlas);
  const appinfo_t* info = get_appinfo();
  // The path is set before imgui_setup, which hands its text to Dear ImGui. With the id in the
  // name each view keeps its own window layout, such as display_imgui_0.ini when there is no
  // application info.
  pathparts_joinf_path(view.ini_path, context_data_folder(), "%s_imgui_%d.ini",
                       info ? string_cstr(info->file_stem) : "display", view.view_id);
  imgui_setup(view);
  // CreateContext leaves a new context current only if there was none before, and imgui_setup
  // relies on that. So no context may be left current between calls.
  ImGui::SetCurrentContext(nullptr);
}

// The primary view resizes the device's own back buffer; any other view gets a new frame buffer
// for its window in place of the old one.
void gpu_view_resize(gpu_t& gpu, gpuview_t& view, void* window, u32 width, u32 height) {
  if (!gpuview_is_valid(view)) return;
  zu_ASSERT_TEXT(gpu.ref_count > 0, "obj.ref_count > 0");
  gfx_reset_view(u16(view.view_id));
  if (view.primary) {
    zu_ASSERT_TEXT(view.view_id == 0, "view.view_id == 0");
    gfx_reset(width, height, GFXRESET_VSync | GFXRESET_HiDPI);
    return;
  }
  gfx_destroy(view.framebuffer);
  view.framebuffer = gfx_create_framebuffer(window, u16(width), u16(height));
}

// Undoes gpu_view_create and copes with a view that got only part of the way, since each piece is
// tested before it is dropped. The textures are unpinned first, so the tracker can unload them
// again.
void gpu_view_destroy(gpu_t& gpu, gpuview_t& view) {
  unpin_textures(view);
  if (view.imgui_ctx) {
    // Destroying a context saves its window layout to the ini file, so the view's path must still
    // be there.
    ImGui::SetCurrentContext(view.imgui_ctx);
    ImGui::DestroyContext(view.imgui_ctx);
    view.imgui_ctx = nullptr;
  }
  if (gfx_is_valid(view.framebuffer)) {
    zu_ASSERT_TEXT(view.primary == false, "view.primary == false");
    gfx_destroy(view.framebuffer);
    view.framebuffer = gfx_invalid<gfxframebuffer_t>();
  }
  if (view.view_id >= 0) {
    // The mask keeps the shift inside 32 bits even if the id is out of range, which the assert
    // below then reports.
    const u32 bit = 1u << (u32(view.view_id) & 31);
    zu_ASSERT_TEXT(view.view_id < static_cast<int>(sizeof(gpu.views) * 8),
                   "view.view_id < static_cast<int>(sizeof(obj.views) * 8)");
    zu_ASSERT_TEXT((gpu.views & bit) != 0, "(obj.views & bit) != 0");
    gpu.views &= ~bit;
    view.view_id = -1;
  }
  view.primary = false;
  // Comes last, because the frame buffer above has to be destroyed while the device is still
  // there.
  gpu_stop(gpu);
}

void gpu_set_cursor(gpu_t& gpu, displayoptions_t& options, ImGuiMouseCursor cursor) {
  (void)gpu;
  if (!options.window) return;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case ImGuiMouseCursor_TextInput: shape = Qt::IBeamCursor; break;
    case ImGuiMouseCursor_ResizeAll: shape = Qt::SizeAllCursor; break;
    case ImGuiMouseCursor_ResizeNS: shape = Qt::SizeVerCursor; break;
    case ImGuiMouseCursor_ResizeEW: shape = Qt::SizeHorCursor; break;
    case ImGuiMouseCursor_ResizeNESW: shape = Qt::SizeBDiagCursor; break;
    case ImGuiMouseCursor_ResizeNWSE: shape = Qt::SizeFDiagCursor; break;
    case ImGuiMouseCursor_Hand: shape = Qt::PointingHandCursor; break;
    default:
      // The arrow, no cursor and any unlisted shape take back the cursor set earlier, which leaves
      // the window with its default.
      options.window->unsetCursor();
      return;
  }
  options.window->setCursor(QCursor(shape));
}

// Builds the view's interface for one frame and submits it when it differs from the one on screen
// or when forced. Returns whether it was submitted; a view without a context also returns true.
bool gpu_view_draw(gpu_t& gpu, gpuview_t& view, scene_t* scene, const windowinput_t& input,
                   displayoptions_t& options, bool force) {
  const u16 id = u16(view.view_id);
  gfx_set_view_clear(id, GFXCLEAR_Colour | GFXCLEAR_Depth, gpu_pack_colour(options.backgroundColour), 1.0f, 0);
  if (!view.imgui_ctx) return true;
  ImGui::SetCurrentContext(view.imgui_ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(f32(input.width), f32(input.height));
  // Dear ImGui refuses a zero step after its first frame; two frames within one
  // clock tick get the smallest step instead.
  io.DeltaTime = input.delta_time > 0.0f || ImGui::GetFrameCount() == 0 ? input.delta_time : 1e-6f;
  io.MousePos = ImVec2(f32(input.mouse_x), f32(input.mouse_y));
  io.MouseDown[0] = input.mouse_left != 0;
  io.MouseDown[1] = input.mouse_right != 0;
  io.MouseDown[2] = input.mouse_middle != 0;
  io.MouseWheel = input.wheel;
  io.KeyAlt = input.key_alt != 0;
  io.KeyShift = input.key_shift != 0;
  io.KeyCtrl = input.key_ctrl != 0;
  io.KeySuper = input.key_super != 0;
  for (int i = 0; i < 15; ++i) io.KeysDown[i] = input.keys[i] != 0;
  // Read before NewFrame, which resets the choice to the arrow. The shape shown is therefore the
  // one picked while the previous frame was built.
  gpu_set_cursor(gpu, options, ImGui::GetMouseCursor());
  f64 mark = gfx_stage_mark();
  ImGui::NewFrame();
  ImGui::PushFont(gpu_font(gpu, GPUFONTTYPE_Sans16));
  // Dear ImGui's time is added in two parts, here and after Render, so that the scene's own time
  // between them is counted apart.
  gfx_stage_add(GFXSTAGE_ImGui, mark);
  mark = gfx_stage_mark();
  if (scene) scene_frame(*scene, id, options);
  gfx_stage_add(GFXSTAGE_Scene, mark);
  mark = gfx_stage_mark();
  // Pairs with the push above; the font stack has to be level again before Render ends the frame.
  ImGui::PopFont();
  ImGui::Render();
  gfx_stage_add(GFXSTAGE_ImGui, mark);
  // On software rendering a frame costs far more to draw than to build: one that
  // changes nothing on screen is left out, and the textures it would draw stay
  // pinned by the frame still shown.
  const u64 fingerprint = gpu_frame_fingerprint(ImGui::GetDrawData(), input, options);
  const bool submit = force || fingerprint != view.drawn;
  if (submit) {
    mark = gfx_stage_mark();
    gpu_render_drawdata(gpu, view, options, ImGui::GetDrawData());
    gfx_stage_add(GFXSTAGE_Draw, mark);
    // Remembers what was really submitted. A frame left out has the same fingerprint, so there is
    // nothing to store for it.
    view.drawn = fingerprint;
  }
  ImGui::SetCurrentContext(nullptr);
  return submit;
}

namespace {

struct fingerprint_t {
  u64 value = 1469598103934665603ull;
  // Each step multiplies the running value, so the order of the additions matters: the same pieces
  // in another order give another fingerprint.
  void add(const void* bytes, u64 n) { value = (value ^ hash32(bytes, n)) * 1099511628211ull; }
  template <class T>
  void add(const T& v) {
    // Hashes the bytes as they lie in memory, so a type with padding would bring in random values.
    add(&v, sizeof(v));
  }
};

}  // namespace

// Sums up what decides the look of a frame: size, background, vertices, indices and draw commands.
// A new input to the drawing must be added here too, or a change in it alone would not reach the
// screen.
u64 gpu_frame_fingerprint(const ImDrawData* data, const windowinput_t& input, const displayoptions_t& options) {
  fingerprint_t f;
  f.add(input.width);
  f.add(input.height);
  f.add(gpu_pack_colour(options.backgroundColour));
  if (!data) return f.value;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    // Positions, texture coordinates and colours are all in the vertices, so moved or recoloured
    // items show up here.
    f.add(list->VtxBuffer.Data, u64(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    f.add(list->IdxBuffer.Data, u64(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    bool highlights = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      f.add(cmd.ClipRect);
      f.add(cmd.ElemCount);
      f.add(cmd.UserCallback);
      f.add(cmd.UserCallbackData);
      f.add(cmd.TextureId);
      // The marker commands carry a small number in place of a function address, and their
      // argument in the user data.
      if (reinterpret_cast<uintptr_t>(cmd.UserCallback) == GPUDRAWCOMMAND_Highlights)
        highlights = reinterpret_cast<uintptr_t>(cmd.UserCallbackData) != 0;
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      // The address of a texture stays the same when a new live-view frame is copied in; the
      // counter is what gives the change away.
      if (cmd.TextureId) f.add(static_cast<const gputexture_t*>(cmd.TextureId)->contents);
      // The highlights blink with the pulse in the shader, not in the vertices.
      if (highlights) f.add(options.pulse);
    }
  }
  // Zero is kept for "nothing drawn yet", so a hash that comes out as 0 becomes 1.
  return f.value == 0 ? 1 : f.value;
}

void gpu_render_drawdata(gpu_t& gpu, gpuview_t& view, const displayoptions_t& options, ImDrawData* data) {
  // Done before any return, so the pins of the frame before do not outlive it. The draws below pin
  // this frame's textures.
  unpin_textures(view);
  if (!data || view.view_id < 0) return;
  const u16 id = u16(view.view_id);
  // In the shader's order: pulse, highlights on or off, brightness, and a fourth value that the
  // shader does not read. Marker commands change the second and third for the draws after them.
  f32 params[4] = {options.pulse, 0.0f, 1.0f, 0.0f};
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const u32 num_vertices = u32(list->VtxBuffer.Size);
    const u32 num_indices = u32(list->IdxBuffer.Size);
    // A list is drawn whole or not at all. When the frame's transient buffers run out, this list
    // and those after it are left out.
    if (gfx_avail_transient_vertex_buffer(num_vertices, sizeof(gfxvertex_t)) < num_vertices ||
        gfx_avail_transient_index_buffer(num_indices) < num_indices)
      break;
    gfxtransientvb_t tvb;
    gfxtransientib_t tib;
    if (!gfx_alloc_transient_vertex_buffer(tvb, num_vertices, sizeof(gfxvertex_t)) ||
        !gfx_alloc_transient_index_buffer(tib, num_indices))
      continue;  // an empty list
    // The vertices are copied as raw bytes, so the two vertex types must agree in size and the
    // indices must be 16 bits wide.
    static_assert(sizeof(ImDrawVert) == sizeof(gfxvertex_t) && sizeof(ImDrawIdx) == 2);
    std::memcpy(tvb.data, list->VtxBuffer.Data, tvb.size);
    std::memcpy(tib.data, list->IdxBuffer.Data, tib.size);
    u32 offset = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const uintptr_t callback = reinterpret_cast<uintptr_t>(cmd.UserCallback);
      // The markers are compared before anything is called, since they are not addresses of
      // functions.
      if (callback == GPUDRAWCOMMAND_Highlights) {
        params[1] = reinterpret_cast<uintptr_t>(cmd.UserCallbackData) != 0 ? 1.0f : 0.0f;
      } else if (callback == GPUDRAWCOMMAND_Brightness) {
        // 255 gives exactly 1, which the test for the plain program below depends on; 51 gives
        // 0.2.
        params[2] = f32(reinterpret_cast<uintptr_t>(cmd.UserCallbackData)) / 255.0f;
      } else if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
        // Every draw sets its whole state: nothing to reset.
      } else if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
      } else if (cmd.ElemCount > 0) {
        // A draw without a texture id is text or a plain shape and uses the font texture.
        gfxtexture_t texture = gpu.font_texture;
        auto* gt = static_cast<gputexture_t*>(cmd.TextureId);
        if (gt) {
          texture = gputexture_handle(*gt);
          // The count goes up only if the texture was listed, because unpin_textures lowers it
          // once per entry. Draws that are clipped away pin their texture too.
          if (array_append(view.used_textures, gpuusedtexture_t{gt})) gt->view_refcount++;
        }
        u16 scissor[4];
        if (scissor_of(cmd.ClipRect, scissor)) {
          const opaquedraw_t o = opaque_draw(*list, cmd, offset, gt);
          gfx_set_scissor(scissor[0], scissor[1], scissor[2], scissor[3]);
          gfx_set_state(o.opaque ? kOpaqueState : kDrawState);
          gfx_set_texture(0, gpu.s_tex, texture, GFXSAMPLER_TextureFlags);
          gfx_set_uniform(gpu.u_params, params, 1);
          gfx_set_vertex_buffer(0, tvb, 0, num_vertices);
          gfx_set_index_buffer(tib, offset, cmd.ElemCount);
          // Highlights off and brightness 1 leave the sample as it is: the plain
          // program draws the same pixels for less, and the copy under a white tint.
          const bool plain = params[1] == 0.0f && params[2] == 1.0f && gfx_is_valid(gpu.program_plain);
          const bool copy = plain && o.white && gfx_is_valid(gpu.program_copy);
          // Falls back to the full program when a cheaper one is not valid; with these parameters
          // it gives the same pixels.
          gfx_submit(id, copy ? gpu.program_copy : plain ? gpu.program_plain : gpu.program);
        }
      }
      // Draws follow each other in the index buffer, so the offset moves on for clipped draws as
      // well; otherwise the next draw would start at the wrong index.
      offset += cmd.ElemCount;
    }
  }
}

}  // namespace zu
