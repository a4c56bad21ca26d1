// The GPU context: start and stop of the device by reference, the renderer's
// programs and uniforms, the fonts and their atlas texture.
#include "gui/gpu/gpu_context.h"

#include <imgui_freetype.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gui/gpu/gpu_shaders.h"
#include "zu/core/core_file.h"
#include "zu/core/core_log.h"
#include "zu/core/core_memory.h"
#include "zu/core/core_path.h"
#include "zu/core/core_record.h"
#include "zu/core/core_utf8.h"

namespace zu {
namespace {

// Shares one device between several windows by counting references. A gpu_t goes through gpu_init,
// balanced pairs of gpu_start and gpu_stop, then gpu_free. The first start creates the uniforms
// and programs, reads the font files and builds the atlas from them; the last stop undoes this, so
// a later start begins afresh. The device's memory requests and reports come back through the
// callbacks near the end, and the pointer below lets code without a gpu_t at hand find the current
// one.
gpu_t* g_gpu = nullptr;

// One font file and the sizes made from it. Size k lands in slot first + k of gpu_t::fonts, so the
// sizes must follow the order of the font type ids: 18 is at index 2 and fills GPUFONTTYPE_Sans12
// + 2.
struct fontfile_t {
  const char* name;
  u32 first;
  const f32* sizes;
  u32 num_sizes;
  bool icons;
};

constexpr f32 kSansSizes[] = {12, 16, 18, 24, 32, 36, 48};
constexpr f32 kMonoSizes[] = {14};
const fontfile_t kFontFiles[] = {
    {"DejaVuSans.ttf", GPUFONTTYPE_Sans12, kSansSizes, 7, false},
    {"DejaVuSansMono.ttf", GPUFONTTYPE_Mono14, kMonoSizes, 1, false},
    {"MaterialIcons-Regular.ttf", GPUFONTTYPE_Icons12, kSansSizes, 7, true},
};
// The rotate button's glyph is the one icon the display draws.
const ImWchar kIconRanges[] = {0xE15A, 0xE15A, 0};

void font_folder(const gpu_t& gpu, string_t& out) {
  if (string_not_empty(gpu.font_folder)) {
    string_set(out, gpu.font_folder);
    return;
  }
  path_t exe;
  path_init(exe);
  path_set_folder(exe, FOLDER_AppResource);
  string_set(out, exe.path);
  path_free(exe);
}

// Adds the fonts to the atlas without drawing their glyphs yet. A missing or empty file is skipped
// and its slots stay null, while the other files still load.
void fonts_load(gpu_t& gpu) {
  string_t folder, file;
  string_init(folder);
  string_init(file);
  font_folder(gpu, folder);
  for (u32 i = 0; i < 3; ++i) {
    const fontfile_t& f = kFontFiles[i];
    string_printf(file, "%s/%s", string_cstr(folder), f.name);
    s64 stamp = 0;
    buffer_clear(gpu.font_data[i]);
    if (!filesys_load_str(file, gpu.font_data[i], stamp) || buffer_is_empty(gpu.font_data[i])) continue;
    for (u32 k = 0; k < f.num_sizes; ++k) {
      ImFontConfig config;
      // The sizes of a file share one buffer that belongs to gpu_t; an atlas that owned it would
      // try to free it itself.
      config.FontDataOwnedByAtlas = false;
      config.OversampleH = 3;
      config.OversampleV = 1;
      config.PixelSnapH = true;
      std::snprintf(config.Name, sizeof(config.Name), "%s, %.0fpx", f.name, f.sizes[k]);
      // ImGui keeps this pointer and reads the ranges when the atlas is built, so they need static
      // storage.
      const ImWchar* ranges = f.icons ? kIconRanges : gpu.atlas->GetGlyphRangesDefault();
      gpu.fonts[f.first + k] =
          gpu.atlas->AddFontFromMemoryTTF(const_cast<void*>(gpu.font_data[i].data), int(gpu.font_data[i].num_bytes),
                                          f.sizes[k], &config, ranges);
    }
  }
  string_free(file);
  string_free(folder);
}

// Runs after fonts_load, because fetching the pixels is what builds the atlas; the FreeType
// builder has to be set before that fetch. ImGui's built-in font is added too, so there is a font
// even when no file loaded.
void atlas_build(gpu_t& gpu) {
  gpu.atlas->Flags |= ImFontAtlasFlags_NoMouseCursors;
  gpu.atlas->AddFontDefault();
  gpu.atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  gpu.atlas->FontBuilderFlags = 0;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  gpu.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
  // The atlas keeps its pixels until it is cleared at stop, so a reference serves.
  const gfxmemory_t* mem = gfx_make_ref(pixels, u32(width * height * 4), nullptr, nullptr);
  gpu.font_texture = gfx_create_texture_2d(u16(width), u16(height), false, 1, GFXFORMAT_RGBA8,
                                           GFXSAMPLER_UClamp | GFXSAMPLER_VClamp, mem);
  gpu.atlas->SetTexID(nullptr);
}

gfxshader_t shader_make(gfxshaderkind_t kind, const char* text) {
  return gfx_create_shader(kind, gfx_make_ref(text, u32(std::strlen(text)), nullptr, nullptr));
}

}  // namespace

void gpu_init(gpu_t& gpu) {
  gpu.ref_count = 0;
  gpu.views = 0;
  gpu.font_texture = gfx_invalid<gfxtexture_t>();
  gpu.program = gfx_invalid<gfxprogram_t>();
  gpu.program_plain = gfx_invalid<gfxprogram_t>();
  gpu.program_copy = gfx_invalid<gfxprogram_t>();
  gpu.s_tex = gfx_invalid<gfxuniform_t>();
  gpu.u_params = gfx_invalid<gfxuniform_t>();
  gpu.atlas = IM_NEW(ImFontAtlas)();
  for (ImFont*& f : gpu.fonts) f = nullptr;
  for (buffer_t& b : gpu.font_data) {
    buffer_init(b);
    buffer_set_flags(b, BUFFERFLAG_FreeOnClear);
  }
  gpu.stats = gputexturestats_t{};
  gputracker_init(gpu.tracker);
  gpu.backend = GFXBACKEND_OpenGL;
  string_init(gpu.font_folder);
  gpu.started = false;
}

// Needs the references and views given back first. The atlas goes before the font buffers it
// reads, and the global pointer is cleared if it points here, so gpu_global does not return a dead
// record.
void gpu_free(gpu_t& gpu) {
  zu_ASSERT_TEXT(gpu.ref_count == 0, "obj.ref_count == 0");
  zu_ASSERT_TEXT(gpu.views == 0, "obj.views == 0");
  gputracker_free(gpu.tracker);
  IM_DELETE(gpu.atlas);
  gpu.atlas = nullptr;
  for (buffer_t& b : gpu.font_data) buffer_free(b);
  string_free(gpu.font_folder);
  if (g_gpu == &gpu) g_gpu = nullptr;
}

// Each call takes a reference, even one that returns false, and so needs its own gpu_stop. With
// two windows the first call moves the count from 0 to 1 and returns true, the second moves it to
// 2 and returns false. After a failed start no new attempt is made until the count is back at 0.
bool gpu_start(gpu_t& gpu, void* window, u32 width, u32 height) {
  if (gpu.ref_count++ > 0) return false;
  gfxinit_t init;
  gfxinit_defaults(init);
  init.backend = gpu.backend;
  init.window = window;
  init.width = width;
  init.height = height;
  init.reset = GFXRESET_VSync | GFXRESET_HiDPI;
  init.callbacks.fatal = gpu_callback_fatal;
  init.callbacks.trace = gpu_callback_trace;
  init.callbacks.realloc = gpu_allocator_realloc;
  gpu.started = gfx_init(init);
  if (!gpu.started) {
    // Nothing is drawn; every view of this run stays without an id.
    log_cstr(LOGLEVEL_Error, LOGCATEGORY_Graphics, "Renderer failed to start");
    return false;
  }
  const gfxcaps_t* caps = gfx_caps();
  log_printf(LOGLEVEL_Info, LOGCATEGORY_Graphics, "Renderer: %s (multiwindow: %s)", caps->renderer_name,
             caps->swap_chain ? "true" : "false");
  stringrecord_t setting;
  stringrecord_init(setting);
  if (stringrecord_open_default(setting, ZU_STR("zuimage.max_texture_size"), ZU_STR(""))) {
    string_t text;
    string_init(text);
    string_printf(text, "%d", int(caps->max_texture_size));
    stringrecord_set(setting, text);
    string_free(text);
  }
  stringrecord_free(setting);
  gfx_reset(width, height, GFXRESET_VSync | GFXRESET_HiDPI);
  gpu.s_tex = gfx_create_uniform("s_tex", GFXUNIFORM_Sampler, 1);
  gpu.u_params = gfx_create_uniform("u_params", GFXUNIFORM_Vec4, 1);
  const gfxshader_t vs = shader_make(GFXSHADER_Vertex, GPU_VertexShader);
  const gfxshader_t fs = shader_make(GFXSHADER_Fragment, GPU_FragmentShader);
  const gfxshader_t plain = shader_make(GFXSHADER_Fragment, GPU_PlainFragmentShader);
  const gfxshader_t copy = shader_make(GFXSHADER_Fragment, GPU_CopyFragmentShader);
  gpu.program = gfx_create_program(vs, fs, false);
  gpu.program_plain = gfx_create_program(vs, plain, false);
  gpu.program_copy = gfx_create_program(vs, copy, false);
  // The vertex shader serves all three programs, so the shaders are let go only after the last
  // program is made.
  for (gfxshader_t s : {vs, fs, plain, copy}) gfx_destroy(s);
  fonts_load(gpu);
  atlas_build(gpu);
  gputracker_start(gpu.tracker);
  return true;
}

void gpu_stop(gpu_t& gpu) {
  if (!zu_ASSERT_TEXT(gpu.ref_count > 0, "obj.ref_count > 0")) return;
  if (--gpu.ref_count > 0) return;
  gfx_destroy(gpu.u_params);
  gfx_destroy(gpu.s_tex);
  gfx_destroy(gpu.font_texture);
  gfx_destroy(gpu.program);
  gfx_destroy(gpu.program_plain);
  gfx_destroy(gpu.program_copy);
  gpu.u_params = gfx_invalid<gfxuniform_t>();
  gpu.s_tex = gfx_invalid<gfxuniform_t>();
  gpu.font_texture = gfx_invalid<gfxtexture_t>();
  gpu.program = gfx_invalid<gfxprogram_t>();
  gpu.program_plain = gfx_invalid<gfxprogram_t>();
  gpu.program_copy = gfx_invalid<gfxprogram_t>();
  // Clearing the atlas deletes the ImFont objects, so these pointers are dropped and gpu_font
  // returns null until the next start.
  for (ImFont*& f : gpu.fonts) f = nullptr;
  // A later start adds the fonts again, so the atlas starts empty.
  gpu.atlas->Clear();
  for (buffer_t& b : gpu.font_data) buffer_clear(b);
  if (gpu.started) gfx_shutdown();
  gpu.started = false;
  // After the device: its shutdown lets go of every photo's pixels it still
  // held, which freeing the photos first would pull from under it.
  gputracker_stop(gpu.tracker);
}

// The flag tells how the start went, the health check how the device is now.
bool gpu_is_running(const gpu_t& gpu) { return gpu.started && gfx_is_healthy(); }

u32 gpu_max_texture_size(const gpu_t& gpu) {
  zu_ASSERT_TEXT(gpu.ref_count > 0, "obj.ref_count > 0");
  const gfxcaps_t* caps = gpu.started ? gfx_caps() : nullptr;
  if (!zu_ASSERT_TEXT(caps != nullptr, "caps != nullptr")) return 4096;
  return caps->max_texture_size;
}

bool gpu_supports_multiwindow(const gpu_t& gpu) {
  zu_ASSERT_TEXT(gpu.ref_count > 0, "obj.ref_count > 0");
  const gfxcaps_t* caps = gpu.started ? gfx_caps() : nullptr;
  return caps && caps->swap_chain;
}

// Null is possible for a valid type too: before the first start, after the last stop, or when the
// font's file did not load.
ImFont* gpu_font(const gpu_t& gpu, u32 type) {
  if (!zu_ASSERT(gpufonttype_is_valid(type))) return nullptr;
  return gpu.fonts[type];
}

gputexturestats_t& gpu_texture_stats(gpu_t& gpu) { return gpu.stats; }

// Allocates when ptr is null, frees when size is 0, and otherwise moves the data to a new block,
// copying the smaller size: 100 to 250 bytes copies 100, 100 to 40 copies 40. When memory runs out
// it returns null and the old block stays valid.
void* gpu_allocator_realloc(void* ptr, u64 size, u64 align) {
  if (size == 0) {
    memory_free(ptr);
    return nullptr;
  }
  void* block = memory_alloc(size, align > 64 ? 64 : align, tag_make("bfx"), 0);
  if (!block) return nullptr;
  if (ptr) {
    const u64 old = memory_num_bytes(ptr);
    std::memcpy(block, ptr, old < size ? old : size);
    memory_free(ptr);
  }
  return block;
}

void gpu_callback_fatal(const char* file, u16 line, u32 code, const char* message) {
  // The device stops drawing after this report; the log keeps why.
  log_printf(LOGLEVEL_Error, LOGCATEGORY_Graphics, "%s:%u: BGFX %08x: %s", file, unsigned(line), code, message);
  log_flush();
}

// Trailing white space is cut, so a message that ends in a newline leaves no blank end in the log.
void gpu_callback_trace(const char* file, u16 line, const char* format, ...) {
  (void)file;
  (void)line;
  string_t text;
  string_init(text);
  va_list args;
  va_start(args, format);
  string_vprintf(text, format, args);
  va_end(args);
  string_trim_right(text, utf8_is_space);
  log_string(LOGLEVEL_Info, LOGCATEGORY_Graphics, text);
  string_free(text);
}

gpu_t* gpu_global() { return g_gpu; }
void gpu_set_global(gpu_t* gpu) { g_gpu = gpu; }

}  // namespace zu
