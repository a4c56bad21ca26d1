// The OpenGL 3.3 core back end through Qt. A root context on a hidden offscreen
// surface owns textures, shaders and programs; every window drawn to has its own
// context in the root's share group, with its own vertex array and transient
// buffers (vertex arrays are not shared). The back buffer is the window given at
// start-up; frame buffers are further windows, which swap without waiting for
// vertical sync so several windows do not divide the frame rate between them.
// Windows are watched: one destroyed before its frame buffer is simply not drawn.
#include <dlfcn.h>
#include <link.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/gpu/gfx_backend.h"
#include "gui/gpu/gfx_qt.h"
#include "zu/core/core_memory.h"

namespace zu {

QSurfaceFormat gfx_surface_format() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setVersion(3, 3);
  f.setProfile(QSurfaceFormat::CoreProfile);
  // Colour only: the display clips by scissor and never tests depth or stencil,
  // and nothing reads the window's alpha; buffers nothing uses still cost the
  // software renderer their clear and upkeep on every frame.
  f.setDepthBufferSize(0);
  f.setStencilBufferSize(0);
  f.setAlphaBufferSize(0);
  return f;
}

namespace {

// The software renderer (Mesa's llvmpipe) bins every frame's triangles into 64 KB
// blocks from the C library's heap, several megabytes a frame, and frees them when
// the frame is drawn. Left to the heap's default, that top is given back to the
// system at the free and faulted in again by the next frame's draws (about 10 ms a
// frame at 50 cameras); the window's program keeps up to this much instead.
constexpr u64 GFX_KeptHeapBytes = 64 << 20;

// Under the leak checker only. Mesa's driver keeps a few blocks reachable from its
// own globals and never frees them; X unloads the driver when the display closes,
// before the check at exit, which then reports those blocks as lost in frames it
// can no longer name. Kept mapped, they stay reachable and a real leak stays named.
void gl_driver_pin() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  // Taken outside the walk: it holds the loader's list while it runs.
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

bool g_capture = false;
std::vector<gfxcapture_t> g_captures;

struct texture_gl_t {
  GLuint id = 0;
  u16 width = 0, height = 0;
  gfxformat_t format = GFXFORMAT_Unknown;
  u32 flags = 0;  // the sampler flags last applied
};

struct windowctx_t {
  QPointer<QWindow> window;
  std::unique_ptr<QOpenGLContext> context;
  GLuint vao = 0, vbo = 0, ibo = 0;
  u32 frame_uploaded = 0;  // the frame number whose transient data the buffers hold
  u16 width = 0, height = 0;
  bool vsync = false;
};

struct program_gl_t {
  GLuint id = 0;
  GLint view_texel = -1;
  std::map<u16, GLint> locations;  // uniform handle -> location
};

struct glbackend_t final : gfxbackend_t {
  QOffscreenSurface* surface = nullptr;
  std::unique_ptr<QOpenGLContext> root;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  std::map<u16, texture_gl_t> textures;
  std::map<u16, GLuint> shaders;
  std::map<u16, program_gl_t> programs;
  std::map<u16, std::string> uniform_names;
  windowctx_t backbuffer;
  std::map<u16, windowctx_t> framebuffers;
  u32 frame_number = 0;

  bool make_root() {
    if (!root) return false;
    if (QOpenGLContext::currentContext() == root.get() && root->surface() == surface) return true;
    return root->makeCurrent(surface);
  }

  void fatal(u32 code, const char* message) { gfx_report_fatal(__FILE__, __LINE__, code, message); }

  bool init(const gfxinit_t& init, gfxcaps_t& caps) override {
    memory_keep_freed(GFX_KeptHeapBytes);
    surface = new QOffscreenSurface;
    surface->setFormat(gfx_surface_format());
    surface->create();
    root = std::make_unique<QOpenGLContext>();
    root->setFormat(gfx_surface_format());
    if (!root->create() || !make_root()) return false;
    gl_driver_pin();
    const QSurfaceFormat got = root->format();
    if (got.majorVersion() * 10 + got.minorVersion() < 33) return false;
    gl = root->versionFunctions<QOpenGLFunctions_3_3_Core>();
    if (!gl || !gl->initializeOpenGLFunctions()) return false;
    GLint max_size = 0;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    caps.max_texture_size = u32(max_size);
    // A window larger than either limit makes the driver fail inside its buffer
    // allocation, not with an error.
    GLint renderbuffer = 0, viewport[2] = {0, 0};
    gl->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    caps.max_surface_size = u32(std::max(0, std::min({renderbuffer, viewport[0], viewport[1]})));
    caps.swap_chain = true;
    caps.renderer_name = "OpenGL";
    backbuffer.window = static_cast<QWindow*>(init.window);
    backbuffer.width = u16(init.width);
    backbuffer.height = u16(init.height);
    backbuffer.vsync = (init.reset & GFXRESET_VSync) != 0;
    return true;
  }

  void release_window(windowctx_t& w) {
    if (!w.context) return;
    if (w.window && w.context->makeCurrent(w.window)) {
      gl->glDeleteVertexArrays(1, &w.vao);
      gl->glDeleteBuffers(1, &w.vbo);
      gl->glDeleteBuffers(1, &w.ibo);
      w.context->doneCurrent();
    }
    w.context.reset();
  }

  void shutdown() override {
    release_window(backbuffer);
    for (auto& [idx, w] : framebuffers) release_window(w);
    framebuffers.clear();
    if (make_root()) {
      for (auto& [idx, t] : textures) gl->glDeleteTextures(1, &t.id);
      for (auto& [idx, s] : shaders) gl->glDeleteShader(s);
      for (auto& [idx, p] : programs) gl->glDeleteProgram(p.id);
      root->doneCurrent();
    }
    textures.clear();
    shaders.clear();
    programs.clear();
    root.reset();
    delete surface;
    surface = nullptr;
  }

  void reset(u32 width, u32 height, u32 flags) override {
    backbuffer.width = u16(width);
    backbuffer.height = u16(height);
    backbuffer.vsync = (flags & GFXRESET_VSync) != 0;
  }

  static void formats(gfxformat_t format, GLint& internal, GLenum& layout, u32& bpp) {
    internal = format == GFXFORMAT_RGB8 ? GL_RGB8 : GL_RGBA8;
    layout = format == GFXFORMAT_RGB8 ? GL_RGB : format == GFXFORMAT_BGRA8 ? GL_BGRA : GL_RGBA;
    bpp = format == GFXFORMAT_RGB8 ? 3 : 4;
  }

  void apply_sampler(texture_gl_t& t, u32 flags) {
    t.flags = flags;
    const GLint wrap_u = (flags & GFXSAMPLER_UClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    const GLint wrap_v = (flags & GFXSAMPLER_VClamp) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_u);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_v);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (flags & GFXSAMPLER_MinPoint) ? GL_NEAREST : GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (flags & GFXSAMPLER_MagPoint) ? GL_NEAREST : GL_LINEAR);
  }

  void upload(GLenum layout, u32 bpp, u16 x, u16 y, u16 width, u16 height, const u8* data, u32 pitch) {
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (pitch == u32(width) * bpp) {
      gl->glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, layout, GL_UNSIGNED_BYTE, data);
      return;
    }
    if (pitch % bpp == 0) {
      gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / bpp));
      gl->glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, layout, GL_UNSIGNED_BYTE, data);
      gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      return;
    }
    for (u16 row = 0; row < height; ++row)
      gl->glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, width, 1, layout, GL_UNSIGNED_BYTE, data + u64(row) * pitch);
  }

  bool create_texture(u16 idx, u16 width, u16 height, gfxformat_t format, u64 flags, const u8* data,
                      u32 size) override {
    (void)size;
    if (!make_root()) return false;
    texture_gl_t t;
    t.width = width;
    t.height = height;
    t.format = format;
    GLint internal;
    GLenum layout;
    u32 bpp;
    formats(format, internal, layout, bpp);
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glGenTextures(1, &t.id);
    gl->glBindTexture(GL_TEXTURE_2D, t.id);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    apply_sampler(t, u32(flags));
    gl->glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, layout, GL_UNSIGNED_BYTE, nullptr);
    if (data) upload(layout, bpp, 0, 0, width, height, data, u32(width) * bpp);
    if (gl->glGetError() != GL_NO_ERROR) {
      gl->glDeleteTextures(1, &t.id);
      return false;
    }
    textures[idx] = t;
    return true;
  }

  void update_texture(u16 idx, u16 x, u16 y, u16 width, u16 height, const u8* data, u32 size, u32 pitch) override {
    (void)size;
    auto it = textures.find(idx);
    if (it == textures.end() || !make_root()) return;
    GLint internal;
    GLenum layout;
    u32 bpp;
    formats(it->second.format, internal, layout, bpp);
    gl->glBindTexture(GL_TEXTURE_2D, it->second.id);
    upload(layout, bpp, x, y, width, height, data, pitch);
  }

  void destroy_texture(u16 idx) override {
    auto it = textures.find(idx);
    if (it == textures.end()) return;
    if (make_root()) gl->glDeleteTextures(1, &it->second.id);
    textures.erase(it);
  }

  bool create_framebuffer(u16 idx, void* window, u16 width, u16 height) override {
    if (!window) return false;
    windowctx_t& w = framebuffers[idx];
    w.window = static_cast<QWindow*>(window);
    w.width = width;
    w.height = height;
    w.vsync = false;
    return true;
  }

  void destroy_framebuffer(u16 idx) override {
    auto it = framebuffers.find(idx);
    if (it == framebuffers.end()) return;
    release_window(it->second);
    framebuffers.erase(it);
  }

  bool create_shader(u16 idx, gfxshaderkind_t kind, const u8* text, u32 size) override {
    if (!make_root()) return false;
    const GLuint s = gl->glCreateShader(kind == GFXSHADER_Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* src = reinterpret_cast<const GLchar*>(text);
    const GLint len = GLint(size);
    gl->glShaderSource(s, 1, &src, &len);
    gl->glCompileShader(s);
    GLint ok = 0;
    gl->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char info[512] = {};
      gl->glGetShaderInfoLog(s, sizeof(info) - 1, nullptr, info);
      gl->glDeleteShader(s);
      fatal(1, info);
      return false;
    }
    shaders[idx] = s;
    return true;
  }

  void destroy_shader(u16 idx) override {
    auto it = shaders.find(idx);
    if (it == shaders.end()) return;
    if (make_root()) gl->glDeleteShader(it->second);
    shaders.erase(it);
  }

  bool create_program(u16 idx, u16 vs, u16 fs) override {
    if (!make_root() || !shaders.count(vs) || !shaders.count(fs)) return false;
    program_gl_t p;
    p.id = gl->glCreateProgram();
    gl->glAttachShader(p.id, shaders[vs]);
    gl->glAttachShader(p.id, shaders[fs]);
    gl->glBindAttribLocation(p.id, 0, "a_position");
    gl->glBindAttribLocation(p.id, 1, "a_texcoord0");
    gl->glBindAttribLocation(p.id, 2, "a_color0");
    gl->glLinkProgram(p.id);
    GLint ok = 0;
    gl->glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      gl->glDeleteProgram(p.id);
      fatal(2, "program link failed");
      return false;
    }
    p.view_texel = gl->glGetUniformLocation(p.id, "u_viewTexel");
    for (auto& [u, name] : uniform_names) p.locations[u] = gl->glGetUniformLocation(p.id, name.c_str());
    programs[idx] = p;
    return true;
  }

  void destroy_program(u16 idx) override {
    auto it = programs.find(idx);
    if (it == programs.end()) return;
    if (make_root()) gl->glDeleteProgram(it->second.id);
    programs.erase(it);
  }

  void create_uniform(u16 idx, const char* name, gfxuniformtype_t type) override {
    (void)type;
    uniform_names[idx] = name;
    if (!make_root()) return;
    for (auto& [pi, p] : programs) p.locations[idx] = gl->glGetUniformLocation(p.id, name);
  }
  void destroy_uniform(u16 idx) override {
    uniform_names.erase(idx);
    for (auto& [pi, p] : programs) p.locations.erase(idx);
  }

  // Makes the window's context current, creating it and its buffers the first time.
  bool bind_window(windowctx_t& w) {
    if (!w.window || !w.window->handle()) return false;
    if (!w.context) {
      w.context = std::make_unique<QOpenGLContext>();
      QSurfaceFormat f = gfx_surface_format();
      f.setSwapInterval(w.vsync ? 1 : 0);
      w.context->setFormat(f);
      w.context->setShareContext(root.get());
      if (!w.context->create()) {
        w.context.reset();
        return false;
      }
      if (!w.context->makeCurrent(w.window)) return false;
      gl->glGenVertexArrays(1, &w.vao);
      gl->glGenBuffers(1, &w.vbo);
      gl->glGenBuffers(1, &w.ibo);
      gl->glBindVertexArray(w.vao);
      gl->glBindBuffer(GL_ARRAY_BUFFER, w.vbo);
      gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, w.ibo);
      gl->glEnableVertexAttribArray(0);
      gl->glEnableVertexAttribArray(1);
      gl->glEnableVertexAttribArray(2);
      gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(gfxvertex_t), reinterpret_cast<void*>(0));
      gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(gfxvertex_t), reinterpret_cast<void*>(8));
      gl->glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(gfxvertex_t), reinterpret_cast<void*>(16));
      w.frame_uploaded = 0;
      return true;
    }
    if (!w.context->isValid()) {
      fatal(3, "OpenGL context lost");
      return false;
    }
    return make_current(w);
  }

  // Making a context current again costs the software renderer a fresh look at its
  // window's buffers, so a context already current on its window is left as it is.
  static bool make_current(windowctx_t& w) {
    if (QOpenGLContext::currentContext() == w.context.get() && w.context->surface() == w.window.data()) return true;
    return w.context->makeCurrent(w.window);
  }

  void draw_view(windowctx_t& w, const gfxviewstate_t& v, const gfxframe_t& frame, u16 view, u32& next_draw) {
    const GLint surface_h = w.height;
    const u16 vw = v.width ? v.width : w.width;
    const u16 vh = v.height ? v.height : w.height;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glBindVertexArray(w.vao);
    gl->glViewport(v.x, surface_h - v.y - vh, vw, vh);
    // A view over the whole window clears without a scissor, which lets the
    // driver clear the buffers whole instead of drawing over them.
    const bool whole = v.x == 0 && v.y == 0 && vw >= w.width && vh >= w.height;
    if (whole) {
      gl->glDisable(GL_SCISSOR_TEST);
    } else {
      gl->glEnable(GL_SCISSOR_TEST);
      gl->glScissor(v.x, surface_h - v.y - vh, vw, vh);
    }
    if (v.clear_flags) {
      GLbitfield bits = 0;
      if (v.clear_flags & GFXCLEAR_Colour) {
        const u32 c = v.clear_rgba;
        gl->glClearColor(f32((c >> 24) & 0xFF) / 255.0f, f32((c >> 16) & 0xFF) / 255.0f,
                         f32((c >> 8) & 0xFF) / 255.0f, f32(c & 0xFF) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
      }
      if (v.clear_flags & GFXCLEAR_Depth) {
        gl->glClearDepth(v.clear_depth);
        bits |= GL_DEPTH_BUFFER_BIT;
      }
      if (v.clear_flags & GFXCLEAR_Stencil) {
        gl->glClearStencil(v.clear_stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
      }
      gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl->glDepthMask(GL_TRUE);
      gl->glClear(bits);
    }
    if (w.frame_uploaded != frame_number) {
      w.frame_uploaded = frame_number;
      gl->glBindBuffer(GL_ARRAY_BUFFER, w.vbo);
      gl->glBufferData(GL_ARRAY_BUFFER, frame.vertex_bytes, frame.vertices, GL_STREAM_DRAW);
      gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(frame.num_indices) * 2, frame.indices, GL_STREAM_DRAW);
    }
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glEnable(GL_SCISSOR_TEST);
    // State is set only where it changes from the draw before: the software
    // renderer revalidates its pipeline on every change.
    program_gl_t* program = nullptr;
    u16 program_idx = GFX_InvalidHandle, texture_idx = GFX_InvalidHandle;
    u64 state = ~0ull;
    f32 params[4][4];
    bool params_set[4] = {};
    GLint scissor[4] = {-1, -1, -1, -1};
    for (; next_draw < frame.num_draws && frame.draws[next_draw].view == view; ++next_draw) {
      const gfxdraw_t& d = frame.draws[next_draw];
      if (d.program != program_idx) {
        auto pit = programs.find(d.program);
        if (pit == programs.end()) continue;
        program = &pit->second;
        program_idx = d.program;
        gl->glUseProgram(program->id);
        if (program->view_texel >= 0) gl->glUniform4f(program->view_texel, 1.0f / vw, 1.0f / vh, 0.0f, 0.0f);
        std::fill(std::begin(params_set), std::end(params_set), false);
        texture_idx = GFX_InvalidHandle;
      }
      for (u32 i = 0; i < d.num_uniforms; ++i) {
        if (params_set[i] && std::memcmp(params[i], d.uniforms[i].value, sizeof(params[i])) == 0) continue;
        auto lit = program->locations.find(d.uniforms[i].uniform);
        if (lit != program->locations.end() && lit->second >= 0) gl->glUniform4fv(lit->second, 1, d.uniforms[i].value);
        std::memcpy(params[i], d.uniforms[i].value, sizeof(params[i]));
        params_set[i] = true;
      }
      auto tit = textures.find(d.texture);
      if (tit != textures.end() && (d.texture != texture_idx || tit->second.flags != d.sampler_flags)) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, tit->second.id);
        if (tit->second.flags != d.sampler_flags) apply_sampler(tit->second, d.sampler_flags);
        if (texture_idx == GFX_InvalidHandle) {
          auto lit = program->locations.find(d.sampler);
          if (lit != program->locations.end() && lit->second >= 0) gl->glUniform1i(lit->second, 0);
        }
        texture_idx = d.texture;
      }
      if (d.state != state) {
        state = d.state;
        gl->glColorMask((d.state & 1) != 0, (d.state & 2) != 0, (d.state & 4) != 0, (d.state & GFXSTATE_WriteA) != 0);
        if ((d.state & GFXSTATE_BlendMask) == GFXSTATE_BlendAlpha) {
          gl->glEnable(GL_BLEND);
          gl->glBlendEquation(GL_FUNC_ADD);
          gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
          gl->glDisable(GL_BLEND);
        }
      }
      // The draw's scissor, in frame-buffer pixels, inside the view's rectangle.
      GLint x0 = v.x, y0 = v.y, x1 = v.x + vw, y1 = v.y + vh;
      if (d.has_scissor) {
        x0 = std::max<GLint>(x0, d.scissor[0]);
        y0 = std::max<GLint>(y0, d.scissor[1]);
        x1 = std::min<GLint>(x1, d.scissor[0] + d.scissor[2]);
        y1 = std::min<GLint>(y1, d.scissor[1] + d.scissor[3]);
      }
      if (x1 <= x0 || y1 <= y0) continue;
      const GLint box[4] = {x0, surface_h - y1, x1 - x0, y1 - y0};
      if (std::memcmp(box, scissor, sizeof(box)) != 0) {
        gl->glScissor(box[0], box[1], box[2], box[3]);
        std::memcpy(scissor, box, sizeof(box));
      }
      gl->glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(d.num_indices), GL_UNSIGNED_SHORT,
                                   reinterpret_cast<void*>(uintptr_t(d.index_start) * 2), GLint(d.vertex_start));
    }
  }

  // The window's drawn pixels before the swap, top row first.
  void capture(windowctx_t& w) {
    gfxcapture_t c{w.window.data(), w.width, w.height, {}};
    c.rgba.resize(size_t(w.width) * w.height * 4);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl->glReadBuffer(GL_BACK);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->glReadPixels(0, 0, w.width, w.height, GL_RGBA, GL_UNSIGNED_BYTE, c.rgba.data());
    const size_t row = size_t(w.width) * 4;
    std::vector<u8> tmp(row);
    for (u16 y = 0; y < w.height / 2; ++y) {
      u8* a = c.rgba.data() + y * row;
      u8* b = c.rgba.data() + (w.height - 1 - y) * row;
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
    g_captures.push_back(std::move(c));
  }

  void render(const gfxframe_t& frame) override {
    frame_number++;
    if (frame_number == 0) frame_number = 1;
    std::vector<windowctx_t*> drawn;
    u32 next_draw = 0;
    f64 mark = gfx_stage_mark();
    for (u16 view = 0; view < GFX_MaxViews; ++view) {
      const gfxviewstate_t& v = frame.views[view];
      u32 first = next_draw;
      while (first < frame.num_draws && frame.draws[first].view < view) first++;
      next_draw = first;
      if (!v.used) continue;
      windowctx_t* w = &backbuffer;
      if (v.framebuffer != GFX_InvalidHandle) {
        auto it = framebuffers.find(v.framebuffer);
        if (it == framebuffers.end()) continue;
        w = &it->second;
      }
      if (!bind_window(*w)) {
        while (next_draw < frame.num_draws && frame.draws[next_draw].view == view) next_draw++;
        continue;
      }
      draw_view(*w, v, frame, view, next_draw);
      if (std::find(drawn.begin(), drawn.end(), w) == drawn.end()) drawn.push_back(w);
    }
    gfx_stage_add(GFXSTAGE_Draw, mark);
    mark = gfx_stage_mark();
    for (windowctx_t* w : drawn) {
      if (!w->window || !make_current(*w)) continue;
      if (g_capture) capture(*w);
      w->context->swapBuffers(w->window);
    }
    gfx_stage_add(GFXSTAGE_Swap, mark);
  }
};

}  // namespace

gfxbackend_t* gfx_gl_create() { return new glbackend_t; }

void gfx_gl_capture(bool on) {
  g_capture = on;
  g_captures.clear();
}
const std::vector<gfxcapture_t>& gfx_gl_captures() { return g_captures; }

}  // namespace zu
