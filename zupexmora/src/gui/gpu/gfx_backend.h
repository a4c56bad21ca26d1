#pragma once
// What the device hands a back end: resources as they are made, and at each frame
// the views used since the last one with their draws in submission order.
#include <vector>

#include "gui/gpu/gfx.h"

namespace zu {

struct gfxviewstate_t {
  u16 clear_flags;
  u32 clear_rgba;
  f32 clear_depth;
  u8 clear_stencil;
  u16 x, y, width, height;
  u16 framebuffer;
  bool used;
};

struct gfxuniformvalue_t {
  u16 uniform;
  f32 value[4];
};

struct gfxdraw_t {
  u16 view;
  u16 program;
  u64 state;
  bool has_scissor;
  u16 scissor[4];
  u16 texture;  // stage 0
  u16 sampler;
  u32 sampler_flags;
  u32 num_uniforms;
  gfxuniformvalue_t uniforms[4];
  u32 vertex_start;  // in vertices of the frame's transient vertex data
  u32 num_vertices;
  u32 index_start;  // in indices of the frame's transient index data
  u32 num_indices;
};

struct gfxframe_t {
  const gfxviewstate_t* views;  // GFX_MaxViews entries
  const gfxdraw_t* draws;       // sorted by view, then submission order
  u32 num_draws;
  const u8* vertices;  // gfxvertex_t records
  u32 vertex_bytes;
  const u16* indices;
  u32 num_indices;
};

struct gfxbackend_t {
  virtual ~gfxbackend_t() = default;
  virtual bool init(const gfxinit_t& init, gfxcaps_t& caps) = 0;
  virtual void shutdown() = 0;
  virtual void reset(u32 width, u32 height, u32 flags) = 0;
  // data null: an empty texture of that size.
  virtual bool create_texture(u16 idx, u16 width, u16 height, gfxformat_t format, u64 flags, const u8* data,
                              u32 size) = 0;
  // Reads the bytes before it returns.
  virtual void update_texture(u16 idx, u16 x, u16 y, u16 width, u16 height, const u8* data, u32 size,
                              u32 pitch) = 0;
  virtual void destroy_texture(u16 idx) = 0;
  virtual bool create_framebuffer(u16 idx, void* window, u16 width, u16 height) = 0;
  virtual void destroy_framebuffer(u16 idx) = 0;
  virtual bool create_shader(u16 idx, gfxshaderkind_t kind, const u8* text, u32 size) = 0;
  virtual void destroy_shader(u16 idx) = 0;
  virtual bool create_program(u16 idx, u16 vs, u16 fs) = 0;
  virtual void destroy_program(u16 idx) = 0;
  virtual void create_uniform(u16 idx, const char* name, gfxuniformtype_t type) = 0;
  virtual void destroy_uniform(u16 idx) = 0;
  virtual void render(const gfxframe_t& frame) = 0;
};

// The device's report of a fatal back-end error; rendering stops.
void gfx_report_fatal(const char* file, u16 line, u32 code, const char* message);

gfxbackend_t* gfx_null_create();
gfxbackend_t* gfx_gl_create();

// The null back end's record, for tests.
struct gfxnullcall_t {
  enum kind_t : u32 {
    Reset,
    CreateTexture,
    UpdateTexture,
    DestroyTexture,
    CreateFramebuffer,
    DestroyFramebuffer,
    CreateShader,
    DestroyShader,
    CreateProgram,
    DestroyProgram,
    CreateUniform,
    DestroyUniform,
  } kind;
  u16 idx;
  u32 width, height;
  u32 format;
  u64 flags;
  void* window;
  std::vector<u8> bytes;
};

struct gfxnullframe_t {
  std::vector<gfxviewstate_t> views;  // the used views, by id
  std::vector<u16> view_ids;
  std::vector<gfxdraw_t> draws;
  std::vector<gfxvertex_t> vertices;
  std::vector<u16> indices;
};

struct gfxnullrecord_t {
  std::vector<gfxnullcall_t> calls;
  std::vector<gfxnullframe_t> frames;
};

// Null when the device does not run the null back end.
gfxnullrecord_t* gfx_null_record();

}  // namespace zu
