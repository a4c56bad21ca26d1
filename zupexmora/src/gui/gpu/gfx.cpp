// The device: handles, per-view state, the draw being built, transient buffers and
// the frame that hands it all to the back end.
#include "gui/gpu/gfx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gui/gpu/gfx_backend.h"

namespace zu {
namespace {

// Pool sizes, fixed by gfx_init. They all lie below GFX_InvalidHandle, so a real slot number can't
// be mistaken for the invalid one.
constexpr u16 kMaxTextures = 4096;
constexpr u16 kMaxFramebuffers = 64;
constexpr u16 kMaxShaders = 64;
constexpr u16 kMaxPrograms = 64;
constexpr u16 kMaxUniforms = 64;

// What a texture was created with, kept to check later updates and to supply its default sampler
// flags.
struct texinfo_t {
  u16 width;
  u16 height;
  gfxformat_t format;
  u64 flags;
};

// Hands out the lowest free slot, so a released number comes back with the next alloc. A handle
// carries no generation: once destroyed it must not be used again, as it may by then name a newer
// object.
struct handlepool_t {
  std::vector<u8> alive;
  u16 alloc() {
    for (u16 i = 0; i < alive.size(); ++i) {
      if (!alive[i]) {
        alive[i] = 1;
        return i;
      }
    }
    return GFX_InvalidHandle;
  }
  bool valid(u16 idx) const { return idx < alive.size() && alive[idx]; }
  void release(u16 idx) {
    if (idx < alive.size()) alive[idx] = 0;
  }
};

struct device_t {
  std::unique_ptr<gfxbackend_t> backend;
  gfxbackendtype_t type = GFXBACKEND_Null;
  gfxcallbacks_t callbacks{};
  gfxcaps_t caps{};
  bool healthy = true;
  handlepool_t textures, framebuffers, shaders, programs, uniforms;
  // Indexed by texture handle; an entry means something only while its slot is alive.
  std::vector<texinfo_t> texinfo;
  std::vector<u8> uniform_is_sampler;
  gfxviewstate_t views[GFX_MaxViews];
  gfxdraw_t draw;  // being built
  std::vector<gfxdraw_t> draws;
  u8* vertices = nullptr;
  // Both vertex counters are in bytes, while the index counters below count indices.
  u32 vertex_cap = 0;
  u32 vertex_used = 0;
  u16* indices = nullptr;
  u32 index_cap = 0;  // in indices
  u32 index_used = 0;
  std::vector<const gfxmemory_t*> consumed;  // released at the end of the next frame
};

device_t* g_device = nullptr;
bool g_fail_next_init = false;

// Follows the callback's convention that size 0 frees. That case is handled apart because
// std::realloc with size 0 does not behave the same everywhere.
void* default_realloc(void* ptr, u64 size, u64) {
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}

void* dev_alloc(u64 size) { return g_device->callbacks.realloc(nullptr, size, 16); }
// Goes through the device's callbacks, so g_device must still be set when this runs.
void dev_free(void* ptr) {
  if (ptr) g_device->callbacks.realloc(ptr, 0, 16);
}

// Zero is a real handle, so after the memset the three handles have to be set to invalid by hand.
void draw_clear(gfxdraw_t& d) {
  std::memset(&d, 0, sizeof(d));
  d.program = GFX_InvalidHandle;
  d.texture = GFX_InvalidHandle;
  d.sampler = GFX_InvalidHandle;
}

// Puts the settings back to their defaults but keeps the used mark, which belongs to the current
// frame: a view reset after a submit is still rendered.
void view_reset(gfxviewstate_t& v) {
  const bool used = v.used;
  std::memset(&v, 0, sizeof(v));
  v.clear_depth = 1.0f;
  v.framebuffer = GFX_InvalidHandle;
  v.used = used;
}

void memory_release(const gfxmemory_t* mem) {
  if (!mem) return;
  // The release function runs first, as the block freed next holds its arguments. For gfx_copy the
  // bytes sit in that same block and go with it.
  if (mem->release) mem->release(mem->data, mem->userdata);
  dev_free(const_cast<gfxmemory_t*>(mem));
}

// A call takes over the memory it is given, whatever it does with it.
void memory_consumed(const gfxmemory_t* mem) {
  if (mem) g_device->consumed.push_back(mem);
}

bool running() { return g_device != nullptr; }

}  // namespace

void gfx_report_fatal(const char* file, u16 line, u32 code, const char* message) {
  if (!g_device) return;
  // Set before the callback, so a handler that asks gfx_is_healthy already gets false.
  g_device->healthy = false;
  if (g_device->callbacks.fatal) g_device->callbacks.fatal(file, line, code, message);
}

void gfxinit_defaults(gfxinit_t& init) {
  std::memset(&init, 0, sizeof(init));
  init.backend = GFXBACKEND_OpenGL;
  init.reset = GFXRESET_None;
  init.null_max_texture_size = 16384;
  init.null_swap_chain = true;
}

void gfx_fail_next_init() { g_fail_next_init = true; }

bool gfx_init(const gfxinit_t& init) {
  // A second init is refused and leaves the running device as it is.
  if (g_device) return false;
  if (g_fail_next_init) {
    // The request is used up by one failure, so the following init runs normally.
    g_fail_next_init = false;
    return false;
  }
  g_device = new device_t;
  device_t& d = *g_device;
  d.type = init.backend;
  d.callbacks = init.callbacks;
  // Has to come before the first dev_alloc below, which calls through this pointer.
  if (!d.callbacks.realloc) d.callbacks.realloc = default_realloc;
  d.textures.alive.assign(kMaxTextures, 0);
  d.texinfo.assign(kMaxTextures, texinfo_t{});
  d.framebuffers.alive.assign(kMaxFramebuffers, 0);
  d.shaders.alive.assign(kMaxShaders, 0);
  d.programs.alive.assign(kMaxPrograms, 0);
  d.uniforms.alive.assign(kMaxUniforms, 0);
  d.uniform_is_sampler.assign(kMaxUniforms, 0);
  for (gfxviewstate_t& v : d.views) {
    // view_reset preserves this mark, so it needs a defined value first.
    v.used = false;
    view_reset(v);
  }
  draw_clear(d.draw);
  d.vertex_cap = init.transient_vertex_bytes ? init.transient_vertex_bytes : GFX_TransientVertexBytes;
  // From bytes to 16-bit indices: the default 2 << 20 = 2097152 bytes holds 1048576 of them.
  d.index_cap = (init.transient_index_bytes ? init.transient_index_bytes : GFX_TransientIndexBytes) / 2;
  d.vertices = static_cast<u8*>(dev_alloc(d.vertex_cap));
  d.indices = static_cast<u16*>(dev_alloc(u64(d.index_cap) * 2));
  d.backend.reset(init.backend == GFXBACKEND_Null ? gfx_null_create() : gfx_gl_create());
  // The back end starts only if both buffers were allocated. On any failure gfx_shutdown still
  // calls its shutdown, so a back end must cope with that after an init that failed or never ran.
  if (!d.vertices || !d.indices || !d.backend->init(init, d.caps)) {
    gfx_shutdown();
    return false;
  }
  return true;
}

void gfx_shutdown() {
  if (!g_device) return;
  device_t& d = *g_device;
  // The back end goes first, while the memory and buffers it was given still exist. The device
  // itself goes last, because memory_release and dev_free need its callbacks.
  if (d.backend) d.backend->shutdown();
  d.backend.reset();
  for (const gfxmemory_t* mem : d.consumed) memory_release(mem);
  d.consumed.clear();
  dev_free(d.vertices);
  dev_free(d.indices);
  delete g_device;
  g_device = nullptr;
}

bool gfx_is_running() { return running(); }
bool gfx_is_healthy() { return running() && g_device->healthy; }
const gfxcaps_t* gfx_caps() { return running() ? &g_device->caps : nullptr; }
gfxbackendtype_t gfx_backend() { return running() ? g_device->type : GFXBACKEND_Null; }

void gfx_reset(u32 width, u32 height, u32 flags) {
  if (running()) g_device->backend->reset(width, height, flags);
}

const gfxmemory_t* gfx_copy(const void* data, u32 size) {
  if (!running()) return nullptr;
  // One block holds the header and the bytes behind it, so the caller may drop its own data as
  // soon as this returns.
  auto* mem = static_cast<gfxmemory_t*>(dev_alloc(sizeof(gfxmemory_t) + size));
  if (!mem) return nullptr;
  mem->data = reinterpret_cast<u8*>(mem + 1);
  mem->size = size;
  mem->release = nullptr;
  mem->userdata = nullptr;
  mem->owned = true;
  if (size) std::memcpy(mem->data, data, size);
  return mem;
}

// Only the header is allocated. When the result is null the release function is never called, so
// the data remains the caller's to free.
const gfxmemory_t* gfx_make_ref(const void* data, u32 size, gfxrelease_fn release, void* userdata) {
  if (!running()) return nullptr;
  auto* mem = static_cast<gfxmemory_t*>(dev_alloc(sizeof(gfxmemory_t)));
  if (!mem) return nullptr;
  mem->data = static_cast<u8*>(const_cast<void*>(data));
  mem->size = size;
  mem->release = release;
  mem->userdata = userdata;
  mem->owned = false;
  return mem;
}

gfxtexture_t gfx_create_texture_2d(u16 width, u16 height, bool has_mips, u16 num_layers, gfxformat_t format,
                                   u64 flags, const gfxmemory_t* mem) {
  if (!running()) return gfx_invalid<gfxtexture_t>();
  device_t& d = *g_device;
  // Taken over before the checks, so a refused texture still has its bytes released at the end of
  // the frame.
  memory_consumed(mem);
  // Bytes per pixel. A 100 by 50 RGB8 image must come with exactly 15000 bytes, an RGBA8 one with
  // 20000.
  const u32 bpp = format == GFXFORMAT_RGB8 ? 3 : 4;
  // Only what the display makes: one level, one layer, a known format, a size the
  // device takes and, when given, exactly the bytes of the whole image.
  if (has_mips || num_layers != 1 || format >= GFXFORMAT_Unknown || width == 0 || height == 0 ||
      width > d.caps.max_texture_size || height > d.caps.max_texture_size ||
      (mem && mem->size != u32(width) * height * bpp))
    return gfx_invalid<gfxtexture_t>();
  // The back end works under our slot number, so the slot is taken first and given back if
  // creation fails.
  const u16 idx = d.textures.alloc();
  if (idx == GFX_InvalidHandle) return gfx_invalid<gfxtexture_t>();
  if (!d.backend->create_texture(idx, width, height, format, flags, mem ? mem->data : nullptr,
                                 mem ? mem->size : 0)) {
    d.textures.release(idx);
    return gfx_invalid<gfxtexture_t>();
  }
  d.texinfo[idx] = texinfo_t{width, height, format, flags};
  return gfxtexture_t{idx};
}

void gfx_update_texture_2d(gfxtexture_t t, u16 layer, u8 mip, u16 x, u16 y, u16 width, u16 height,
                           const gfxmemory_t* mem, u16 pitch) {
  if (!running()) return;
  device_t& d = *g_device;
  memory_consumed(mem);
  if (!mem || !d.textures.valid(t.idx) || layer != 0 || mip != 0) return;
  const texinfo_t& info = d.texinfo[t.idx];
  const u32 bpp = info.format == GFXFORMAT_RGB8 ? 3 : 4;
  // Bytes from the start of one row to the next. The last row needs only its own pixels: 10 by 4
  // RGBA8 with a pitch of 64 takes 64 * 3 + 40 = 232 bytes, not 256.
  const u32 row = pitch == UINT16_MAX ? u32(width) * bpp : pitch;
  // The region must lie inside the texture and the bytes cover it.
  if (u32(x) + width > info.width || u32(y) + height > info.height || row < u32(width) * bpp ||
      (height && u64(row) * (height - 1) + u64(width) * bpp > mem->size))
    return;
  // Only the back end's work is timed; rejected updates add nothing.
  const f64 mark = gfx_stage_mark();
  d.backend->update_texture(t.idx, x, y, width, height, mem->data, mem->size, row);
  gfx_stage_add(GFXSTAGE_Upload, mark);
}

void gfx_destroy(gfxtexture_t t) {
  if (!running() || !g_device->textures.valid(t.idx)) return;
  // The back end is told at once, not at the end of the frame, while draws already queued keep the
  // number.
  g_device->backend->destroy_texture(t.idx);
  g_device->textures.release(t.idx);
}

gfxframebuffer_t gfx_create_framebuffer(void* window, u16 width, u16 height) {
  if (!running()) return gfx_invalid<gfxframebuffer_t>();
  device_t& d = *g_device;
  // Without swap chain support only the back buffer can be drawn to, and callers get an invalid
  // handle.
  if (!d.caps.swap_chain) return gfx_invalid<gfxframebuffer_t>();
  const u16 idx = d.framebuffers.alloc();
  if (idx == GFX_InvalidHandle) return gfx_invalid<gfxframebuffer_t>();
  if (!d.backend->create_framebuffer(idx, window, width, height)) {
    d.framebuffers.release(idx);
    return gfx_invalid<gfxframebuffer_t>();
  }
  return gfxframebuffer_t{idx};
}

void gfx_destroy(gfxframebuffer_t fb) {
  if (!running() || !g_device->framebuffers.valid(fb.idx)) return;
  device_t& d = *g_device;
  d.backend->destroy_framebuffer(fb.idx);
  d.framebuffers.release(fb.idx);
  // A view still bound to it falls back to the back buffer, as a new handle with
  // the same number must not inherit the binding.
  for (gfxviewstate_t& v : d.views)
    if (v.framebuffer == fb.idx) v.framebuffer = GFX_InvalidHandle;
}

gfxshader_t gfx_create_shader(gfxshaderkind_t kind, const gfxmemory_t* mem) {
  if (!running()) return gfx_invalid<gfxshader_t>();
  device_t& d = *g_device;
  memory_consumed(mem);
  if (!mem) return gfx_invalid<gfxshader_t>();
  const u16 idx = d.shaders.alloc();
  if (idx == GFX_InvalidHandle) return gfx_invalid<gfxshader_t>();
  if (!d.backend->create_shader(idx, kind, mem->data, mem->size)) {
    d.shaders.release(idx);
    return gfx_invalid<gfxshader_t>();
  }
  return gfxshader_t{idx};
}

void gfx_destroy(gfxshader_t s) {
  if (!running() || !g_device->shaders.valid(s.idx)) return;
  g_device->backend->destroy_shader(s.idx);
  g_device->shaders.release(s.idx);
}

// Needs two live shaders. With destroy_shaders set they are destroyed whether or not the program
// could be made, so the caller must not use or destroy them afterwards.
gfxprogram_t gfx_create_program(gfxshader_t vs, gfxshader_t fs, bool destroy_shaders) {
  if (!running()) return gfx_invalid<gfxprogram_t>();
  device_t& d = *g_device;
  u16 idx = GFX_InvalidHandle;
  if (d.shaders.valid(vs.idx) && d.shaders.valid(fs.idx)) {
    idx = d.programs.alloc();
    if (idx != GFX_InvalidHandle && !d.backend->create_program(idx, vs.idx, fs.idx)) {
      d.programs.release(idx);
      idx = GFX_InvalidHandle;
    }
  }
  if (destroy_shaders) {
    gfx_destroy(vs);
    gfx_destroy(fs);
  }
  return gfxprogram_t{idx};
}

void gfx_destroy(gfxprogram_t p) {
  if (!running() || !g_device->programs.valid(p.idx)) return;
  g_device->backend->destroy_program(p.idx);
  g_device->programs.release(p.idx);
}

gfxuniform_t gfx_create_uniform(const char* name, gfxuniformtype_t type, u16 num) {
  // Arrays are not supported: a uniform is one sampler or one vec4.
  if (!running() || num != 1) return gfx_invalid<gfxuniform_t>();
  device_t& d = *g_device;
  const u16 idx = d.uniforms.alloc();
  if (idx == GFX_InvalidHandle) return gfx_invalid<gfxuniform_t>();
  d.uniform_is_sampler[idx] = type == GFXUNIFORM_Sampler;
  d.backend->create_uniform(idx, name, type);
  return gfxuniform_t{idx};
}

void gfx_destroy(gfxuniform_t u) {
  if (!running() || !g_device->uniforms.valid(u.idx)) return;
  g_device->backend->destroy_uniform(u.idx);
  g_device->uniforms.release(u.idx);
}

void gfx_reset_view(u16 view) {
  if (running() && view < GFX_MaxViews) view_reset(g_device->views[view]);
}

// View settings last from frame to frame until changed or reset; gfx_frame clears only the used
// mark.
void gfx_set_view_clear(u16 view, u16 flags, u32 rgba, f32 depth, u8 stencil) {
  if (!running() || view >= GFX_MaxViews) return;
  gfxviewstate_t& v = g_device->views[view];
  v.clear_flags = flags;
  v.clear_rgba = rgba;
  v.clear_depth = depth;
  v.clear_stencil = stencil;
}

void gfx_set_view_rect(u16 view, u16 x, u16 y, u16 width, u16 height) {
  if (!running() || view >= GFX_MaxViews) return;
  gfxviewstate_t& v = g_device->views[view];
  v.x = x;
  v.y = y;
  v.width = width;
  v.height = height;
}

void gfx_set_view_framebuffer(u16 view, gfxframebuffer_t fb) {
  if (!running() || view >= GFX_MaxViews) return;
  // A dead or invalid handle selects the back buffer.
  g_device->views[view].framebuffer = g_device->framebuffers.valid(fb.idx) ? fb.idx : GFX_InvalidHandle;
}

// Tells how many of num vertices still fit. Only the size of gfxvertex_t is accepted as stride,
// which keeps vertex_used a multiple of 20. The default 6291456 bytes hold 314572 vertices, with
// 16 bytes left over.
u32 gfx_avail_transient_vertex_buffer(u32 num, u32 stride) {
  if (!running() || stride != sizeof(gfxvertex_t)) return 0;
  const u32 avail = (g_device->vertex_cap - g_device->vertex_used) / stride;
  return std::min(num, avail);
}

u32 gfx_avail_transient_index_buffer(u32 num) {
  if (!running()) return 0;
  return std::min(num, g_device->index_cap - g_device->index_used);
}

// All or nothing: where the avail function cuts the number down, this fails with out zeroed. The
// data pointer is good until gfx_frame, which starts the buffer again from zero.
bool gfx_alloc_transient_vertex_buffer(gfxtransientvb_t& out, u32 num, u32 stride) {
  std::memset(&out, 0, sizeof(out));
  if (gfx_avail_transient_vertex_buffer(num, stride) < num || num == 0) return false;
  device_t& d = *g_device;
  out.data = d.vertices + d.vertex_used;
  out.size = num * stride;
  // Exact, as one stride is used throughout: after 100 vertices vertex_used is 2000 and the next
  // block starts at vertex 100.
  out.start_vertex = d.vertex_used / stride;
  out.num_vertices = num;
  d.vertex_used += num * stride;
  return true;
}

bool gfx_alloc_transient_index_buffer(gfxtransientib_t& out, u32 num) {
  std::memset(&out, 0, sizeof(out));
  if (gfx_avail_transient_index_buffer(num) < num || num == 0) return false;
  device_t& d = *g_device;
  out.data = reinterpret_cast<u8*>(d.indices + d.index_used);
  out.size = num * 2;
  // Counted in indices from the start of the shared buffer, not in bytes.
  out.start_index = d.index_used;
  out.num_indices = num;
  d.index_used += num;
  return true;
}

// Like the other setters below, changes only the draw being built; gfx_submit takes that draw and
// starts an empty one, so state has to be set again for each draw.
void gfx_set_state(u64 state) {
  if (running()) g_device->draw.state = state;
}

void gfx_set_scissor(u16 x, u16 y, u16 width, u16 height) {
  if (!running()) return;
  gfxdraw_t& d = g_device->draw;
  d.has_scissor = true;
  d.scissor[0] = x;
  d.scissor[1] = y;
  d.scissor[2] = width;
  d.scissor[3] = height;
}

void gfx_set_texture(u8 stage, gfxuniform_t sampler, gfxtexture_t t, u32 flags) {
  if (!running() || stage != 0) return;
  device_t& dev = *g_device;
  gfxdraw_t& d = dev.draw;
  // A dead texture leaves the draw's earlier choice, or none, in place.
  if (!dev.textures.valid(t.idx)) return;
  d.texture = t.idx;
  d.sampler = sampler.idx;
  // The special value is replaced here by the creation flags, so the back end never sees it from
  // this call.
  d.sampler_flags = flags == GFXSAMPLER_TextureFlags ? u32(dev.texinfo[t.idx].flags) : flags;
}

// Reads four floats from values. Setting the same uniform again before the submit overwrites its
// entry; a draw holds four different uniforms and a fifth is dropped.
void gfx_set_uniform(gfxuniform_t u, const f32* values, u16 num) {
  if (!running() || num != 1 || !g_device->uniforms.valid(u.idx)) return;
  gfxdraw_t& d = g_device->draw;
  for (u32 i = 0; i < d.num_uniforms; ++i) {
    if (d.uniforms[i].uniform == u.idx) {
      std::memcpy(d.uniforms[i].value, values, sizeof(f32) * 4);
      return;
    }
  }
  if (d.num_uniforms == 4) return;
  d.uniforms[d.num_uniforms].uniform = u.idx;
  std::memcpy(d.uniforms[d.num_uniforms].value, values, sizeof(f32) * 4);
  d.num_uniforms++;
}

void gfx_set_vertex_buffer(u8 stream, const gfxtransientvb_t& vb, u32 start, u32 num) {
  if (!running() || stream != 0 || start > vb.num_vertices) return;
  gfxdraw_t& d = g_device->draw;
  d.vertex_start = vb.start_vertex + start;
  // Cut to what the allocation holds: with 6 vertices, start 4 and num 10, the draw gets 2. A
  // start equal to the count gives 0.
  d.num_vertices = std::min(num, vb.num_vertices - start);
}

void gfx_set_index_buffer(const gfxtransientib_t& ib, u32 start, u32 num) {
  if (!running() || start > ib.num_indices) return;
  gfxdraw_t& d = g_device->draw;
  d.index_start = ib.start_index + start;
  // Cut in the same way as the vertices; a draw left with no indices is discarded by gfx_submit.
  d.num_indices = std::min(num, ib.num_indices - start);
}

void gfx_submit(u16 view, gfxprogram_t program) {
  if (!running()) return;
  device_t& dev = *g_device;
  // Copied and cleared before the checks, so a refused draw can't pass its texture, scissor or
  // uniforms on to the next one.
  gfxdraw_t d = dev.draw;
  draw_clear(dev.draw);
  if (view >= GFX_MaxViews || !dev.programs.valid(program.idx) || d.num_indices == 0) return;
  d.view = view;
  d.program = program.idx;
  // Only an accepted draw marks its view; gfx_touch does so without one.
  dev.views[view].used = true;
  dev.draws.push_back(d);
}

void gfx_touch(u16 view) {
  if (running() && view < GFX_MaxViews) g_device->views[view].used = true;
}

u32 gfx_frame() {
  if (!running()) return 0;
  device_t& d = *g_device;
  if (d.healthy) {
    // Groups the draws by view. The sort must be stable: within a view they have to stay in the
    // order submitted, or blended layers would come out wrongly stacked.
    std::stable_sort(d.draws.begin(), d.draws.end(),
                     [](const gfxdraw_t& a, const gfxdraw_t& b) { return a.view < b.view; });
    // The frame only points into the device's own arrays, so everything is cleared after render,
    // not before.
    gfxframe_t frame{d.views, d.draws.data(), u32(d.draws.size()), d.vertices, d.vertex_used, d.indices,
                     d.index_used};
    d.backend->render(frame);
  }
  // From here on an unhealthy device is treated the same, so its dropped frames don't pile up
  // draws, transient data or memory waiting for release.
  d.draws.clear();
  draw_clear(d.draw);
  d.vertex_used = 0;
  d.index_used = 0;
  for (gfxviewstate_t& v : d.views) v.used = false;
  std::vector<const gfxmemory_t*> consumed;
  // Swapped out first because a release function may call back into this layer and queue more
  // memory. That lands in the emptied list for the next frame instead of changing the one being
  // walked.
  consumed.swap(d.consumed);
  for (const gfxmemory_t* mem : consumed) memory_release(mem);
  return 1;
}

// Stage times ------------------------------------------------------------------------------

namespace {
gfxstageclock_fn g_stage_clock = nullptr;
f64 g_stage_sums[GFXSTAGE_Count] = {};
}  // namespace

void gfx_set_stage_clock(gfxstageclock_fn clock) {
  g_stage_clock = clock;
  // Cleared with each change of clock, so times from two clocks are never added together.
  std::fill(std::begin(g_stage_sums), std::end(g_stage_sums), 0.0);
}

f64 gfx_stage_mark() { return g_stage_clock ? g_stage_clock() : 0.0; }

void gfx_stage_add(gfxstage_t stage, f64 mark) {
  // The mark must come from gfx_stage_mark under the same clock: a mark of 2.0 with the clock now
  // at 2.5 adds 0.5.
  if (g_stage_clock && stage < GFXSTAGE_Count) g_stage_sums[stage] += g_stage_clock() - mark;
}

void gfx_stage_take(f64 out[GFXSTAGE_Count]) {
  std::copy(std::begin(g_stage_sums), std::end(g_stage_sums), out);
  // Cleared after the copy, so each call reports only what has been added since the one before.
  std::fill(std::begin(g_stage_sums), std::end(g_stage_sums), 0.0);
}

}  // namespace zu
