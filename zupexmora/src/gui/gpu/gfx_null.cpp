// The null back end: draws nothing and records what it was given, so tests can
// read each frame's views, draws and vertices and every resource call.
#include <cstring>

#include "gui/gpu/gfx_backend.h"

namespace zu {
namespace {

// Points into the record owned by the back end that last ran init, not at a copy, so a pointer
// obtained from it must not be used after that back end is deleted.
gfxnullrecord_t* g_record = nullptr;

struct nullbackend_t final : gfxbackend_t {
  gfxnullrecord_t record;

  // The bytes are copied, so the record stays readable after the caller's buffer is gone. With
  // null data, bytes stays empty whatever size says.
  void call(gfxnullcall_t::kind_t kind, u16 idx, u32 width = 0, u32 height = 0, u32 format = 0, u64 flags = 0,
            void* window = nullptr, const u8* data = nullptr, u32 size = 0) {
    gfxnullcall_t c{kind, idx, width, height, format, flags, window, {}};
    if (data) c.bytes.assign(data, data + size);
    record.calls.push_back(std::move(c));
  }

  bool init(const gfxinit_t& init, gfxcaps_t& caps) override {
    caps.max_texture_size = init.null_max_texture_size;
    caps.max_surface_size = init.null_max_texture_size;
    caps.swap_chain = init.null_swap_chain;
    caps.renderer_name = "Null";
    g_record = &record;
    return true;
  }
  void shutdown() override {
    // Clears the pointer only if it is still this back end's, so shutting down an older one leaves
    // a newer one's record reachable.
    if (g_record == &record) g_record = nullptr;
  }
  void reset(u32 width, u32 height, u32 flags) override {
    call(gfxnullcall_t::Reset, GFX_InvalidHandle, width, height, 0, flags);
  }
  bool create_texture(u16 idx, u16 width, u16 height, gfxformat_t format, u64 flags, const u8* data,
                      u32 size) override {
    call(gfxnullcall_t::CreateTexture, idx, width, height, format, flags, nullptr, data, size);
    return true;
  }
  void update_texture(u16 idx, u16 x, u16 y, u16 width, u16 height, const u8* data, u32 size, u32 pitch) override {
    (void)x;
    (void)y;
    (void)pitch;
    // The position and pitch are not recorded; bytes holds the source as passed, size bytes long,
    // not repacked to the width.
    call(gfxnullcall_t::UpdateTexture, idx, width, height, 0, 0, nullptr, data, size);
  }
  void destroy_texture(u16 idx) override { call(gfxnullcall_t::DestroyTexture, idx); }
  bool create_framebuffer(u16 idx, void* window, u16 width, u16 height) override {
    call(gfxnullcall_t::CreateFramebuffer, idx, width, height, 0, 0, window);
    return true;
  }
  void destroy_framebuffer(u16 idx) override { call(gfxnullcall_t::DestroyFramebuffer, idx); }
  bool create_shader(u16 idx, gfxshaderkind_t kind, const u8* text, u32 size) override {
    // The shader kind travels in the format field.
    call(gfxnullcall_t::CreateShader, idx, 0, 0, kind, 0, nullptr, text, size);
    return true;
  }
  void destroy_shader(u16 idx) override { call(gfxnullcall_t::DestroyShader, idx); }
  bool create_program(u16 idx, u16 vs, u16 fs) override {
    // The width and height fields carry the vertex and fragment shader handles here.
    call(gfxnullcall_t::CreateProgram, idx, vs, fs);
    return true;
  }
  void destroy_program(u16 idx) override { call(gfxnullcall_t::DestroyProgram, idx); }
  void create_uniform(u16 idx, const char* name, gfxuniformtype_t type) override {
    // The type goes in format and the name in bytes without its terminating zero, so a five-letter
    // name gives five bytes.
    call(gfxnullcall_t::CreateUniform, idx, 0, 0, type, 0, nullptr, reinterpret_cast<const u8*>(name),
         u32(std::strlen(name)));
  }
  void destroy_uniform(u16 idx) override { call(gfxnullcall_t::DestroyUniform, idx); }

  // Used views are packed together while draws keep their original view ids: with views 0 and 3
  // used, views[1] is view 3, and its draws still say 3. Match them through view_ids.
  void render(const gfxframe_t& frame) override {
    gfxnullframe_t f;
    for (u16 v = 0; v < GFX_MaxViews; ++v) {
      if (!frame.views[v].used) continue;
      f.view_ids.push_back(v);
      f.views.push_back(frame.views[v]);
    }
    f.draws.assign(frame.draws, frame.draws + frame.num_draws);
    // The division rounds down, so a trailing partial vertex is dropped and the copy stays within
    // the resized vector.
    f.vertices.resize(frame.vertex_bytes / sizeof(gfxvertex_t));
    if (frame.vertex_bytes) std::memcpy(f.vertices.data(), frame.vertices, f.vertices.size() * sizeof(gfxvertex_t));
    // Indices stay relative to their draw's vertex_start, which must be added before looking into
    // vertices.
    f.indices.assign(frame.indices, frame.indices + frame.num_indices);
    record.frames.push_back(std::move(f));
  }
};

}  // namespace

gfxbackend_t* gfx_null_create() { return new nullbackend_t; }
gfxnullrecord_t* gfx_null_record() { return g_record; }

}  // namespace zu
