#pragma once
// The display's small GPU layer: one process-wide device with 16-bit handles
// (0xFFFF = invalid), 32 views, 2-D textures, transient vertex and index buffers,
// one state word per draw and a frame that hands everything submitted since the
// last one to the back end. Two back ends: OpenGL 3.3 core through Qt, and a null
// one that records what it was given (tests).
//
// Memory handed in by reference stays the caller's until its release function
// runs; that happens at the end of the next gfx_frame, once the back end has
// consumed it. Main thread only.
#include "zu/core/core_types.h"

namespace zu {

constexpr u16 GFX_InvalidHandle = 0xFFFF;
constexpr u16 GFX_MaxViews = 32;
// Default transient buffer sizes, fixed for the life of the device.
constexpr u32 GFX_TransientVertexBytes = 6u << 20;
constexpr u32 GFX_TransientIndexBytes = 2u << 20;

struct gfxtexture_t {
  u16 idx;
};
struct gfxframebuffer_t {
  u16 idx;
};
struct gfxshader_t {
  u16 idx;
};
struct gfxprogram_t {
  u16 idx;
};
struct gfxuniform_t {
  u16 idx;
};

template <class H>
inline bool gfx_is_valid(H h) {
  return h.idx != GFX_InvalidHandle;
}
template <class H>
inline H gfx_invalid() {
  return H{GFX_InvalidHandle};
}

enum gfxformat_t : u32 { GFXFORMAT_RGB8 = 0, GFXFORMAT_RGBA8, GFXFORMAT_BGRA8, GFXFORMAT_Unknown };

// Sampler flags, as the display code spells them.
enum gfxsampler_t : u32 {
  GFXSAMPLER_UClamp = 0x2,
  GFXSAMPLER_VClamp = 0x8,
  GFXSAMPLER_MinPoint = 0x40,
  GFXSAMPLER_MagPoint = 0x100,
  GFXSAMPLER_MipPoint = 0x400,
  // Use the flags the texture was created with.
  GFXSAMPLER_TextureFlags = 0xFFFFFFFF,
};

// Render state: colour writes, multisampling and alpha blending.
constexpr u64 GFXSTATE_WriteRGB = 0x7;
constexpr u64 GFXSTATE_WriteA = 0x8;
constexpr u64 GFXSTATE_MSAA = 0x0100000000000000ull;
constexpr u64 GFXSTATE_BlendMask = 0x000000000FFFF000ull;
// Source alpha, inverse source alpha, for colour and alpha alike.
constexpr u64 GFXSTATE_BlendAlpha = 0x0000000006565000ull;

enum gfxclear_t : u16 { GFXCLEAR_None = 0, GFXCLEAR_Colour = 1, GFXCLEAR_Depth = 2, GFXCLEAR_Stencil = 4 };

enum gfxreset_t : u32 { GFXRESET_None = 0, GFXRESET_VSync = 0x80, GFXRESET_HiDPI = 0x20000 };

enum gfxuniformtype_t : u32 { GFXUNIFORM_Sampler = 0, GFXUNIFORM_Vec4 };
enum gfxshaderkind_t : u32 { GFXSHADER_Vertex = 0, GFXSHADER_Fragment };

enum gfxbackendtype_t : u32 { GFXBACKEND_Null = 0, GFXBACKEND_OpenGL };

using gfxrelease_fn = void (*)(void* ptr, void* userdata);

// Bytes for the device: a copy (owned) or a reference with its release function.
struct gfxmemory_t {
  u8* data;
  u32 size;
  gfxrelease_fn release;
  void* userdata;
  bool owned;
};

struct gfxcaps_t {
  u32 max_texture_size;
  u32 max_surface_size;  // the widest or highest window the device can draw into
  bool swap_chain;  // a second window can get a frame buffer of its own
  const char* renderer_name;
};

// What the device reports: a fatal error (rendering stops) and trace lines.
struct gfxcallbacks_t {
  void (*fatal)(const char* file, u16 line, u32 code, const char* message);
  void (*trace)(const char* file, u16 line, const char* format, ...);
  // The device's only way to allocate, grow and free memory.
  void* (*realloc)(void* ptr, u64 size, u64 align);
};

struct gfxinit_t {
  gfxbackendtype_t backend;
  void* window;  // the QWindow the back buffer belongs to; may be null
  u32 width;
  u32 height;
  u32 reset;
  u32 transient_vertex_bytes;  // 0 = the default
  u32 transient_index_bytes;
  gfxcallbacks_t callbacks;
  // The null back end's reports, for tests.
  u32 null_max_texture_size;
  bool null_swap_chain;
};

// One vertex of the display's draw lists: position, texture coordinate, colour.
struct gfxvertex_t {
  f32 x, y, u, v;
  u32 abgr;
};
static_assert(sizeof(gfxvertex_t) == 20);

struct gfxtransientvb_t {
  u8* data;
  u32 size;
  u32 start_vertex;
  u32 num_vertices;
};
struct gfxtransientib_t {
  u8* data;
  u32 size;
  u32 start_index;
  u32 num_indices;
};

void gfxinit_defaults(gfxinit_t& init);
// Test seam: the next gfx_init fails as a back end that cannot start would.
void gfx_fail_next_init();
bool gfx_init(const gfxinit_t& init);
void gfx_shutdown();
bool gfx_is_running();
// False after a fatal error: frames are dropped from then on.
bool gfx_is_healthy();
const gfxcaps_t* gfx_caps();
gfxbackendtype_t gfx_backend();
void gfx_reset(u32 width, u32 height, u32 flags);

const gfxmemory_t* gfx_copy(const void* data, u32 size);
const gfxmemory_t* gfx_make_ref(const void* data, u32 size, gfxrelease_fn release, void* userdata);

gfxtexture_t gfx_create_texture_2d(u16 width, u16 height, bool has_mips, u16 num_layers, gfxformat_t format,
                                   u64 flags, const gfxmemory_t* mem);
// pitch UINT16_MAX: rows packed. The bytes are read before the call returns, so a
// reference to a buffer the caller reuses right after serves.
void gfx_update_texture_2d(gfxtexture_t t, u16 layer, u8 mip, u16 x, u16 y, u16 width, u16 height,
                           const gfxmemory_t* mem, u16 pitch);
void gfx_destroy(gfxtexture_t t);

gfxframebuffer_t gfx_create_framebuffer(void* window, u16 width, u16 height);
void gfx_destroy(gfxframebuffer_t fb);

gfxshader_t gfx_create_shader(gfxshaderkind_t kind, const gfxmemory_t* mem);
gfxprogram_t gfx_create_program(gfxshader_t vs, gfxshader_t fs, bool destroy_shaders);
void gfx_destroy(gfxshader_t s);
void gfx_destroy(gfxprogram_t p);
gfxuniform_t gfx_create_uniform(const char* name, gfxuniformtype_t type, u16 num);
void gfx_destroy(gfxuniform_t u);

void gfx_reset_view(u16 view);
void gfx_set_view_clear(u16 view, u16 flags, u32 rgba, f32 depth, u8 stencil);
void gfx_set_view_rect(u16 view, u16 x, u16 y, u16 width, u16 height);
void gfx_set_view_framebuffer(u16 view, gfxframebuffer_t fb);

// Transient buffers live until the end of the frame.
u32 gfx_avail_transient_vertex_buffer(u32 num, u32 stride);
u32 gfx_avail_transient_index_buffer(u32 num);
bool gfx_alloc_transient_vertex_buffer(gfxtransientvb_t& out, u32 num, u32 stride);
bool gfx_alloc_transient_index_buffer(gfxtransientib_t& out, u32 num);

void gfx_set_state(u64 state);
void gfx_set_scissor(u16 x, u16 y, u16 width, u16 height);
void gfx_set_texture(u8 stage, gfxuniform_t sampler, gfxtexture_t t, u32 flags);
void gfx_set_uniform(gfxuniform_t u, const f32* values, u16 num);
void gfx_set_vertex_buffer(u8 stream, const gfxtransientvb_t& vb, u32 start, u32 num);
void gfx_set_index_buffer(const gfxtransientib_t& ib, u32 start, u32 num);
void gfx_submit(u16 view, gfxprogram_t program);
// Marks the view as used this frame, so it is cleared with nothing submitted.
void gfx_touch(u16 view);
// Renders the views used since the last frame and presents their windows.
u32 gfx_frame();

// Where a display frame's time goes, summed per stage while a clock is set (the
// display benchmark sets one; without it the marks cost a branch). Scene includes
// the decode and upload time spent inside it.
enum gfxstage_t : u32 {
  GFXSTAGE_ImGui,   // Dear ImGui's new frame and render
  GFXSTAGE_Scene,   // the scene building its windows
  GFXSTAGE_Decode,  // live-view frames decoded
  GFXSTAGE_Upload,  // texture updates
  GFXSTAGE_Draw,    // draw lists submitted and the back end's draw calls
  GFXSTAGE_Swap,    // windows presented (a software renderer rasterises here)
  GFXSTAGE_Count
};
using gfxstageclock_fn = f64 (*)();  // seconds
void gfx_set_stage_clock(gfxstageclock_fn clock);
// The clock's time, 0 without a clock.
f64 gfx_stage_mark();
// Adds the time since `mark` to a stage.
void gfx_stage_add(gfxstage_t stage, f64 mark);
// The sums since the last call, in seconds; then starts them again.
void gfx_stage_take(f64 out[GFXSTAGE_Count]);

}  // namespace zu
