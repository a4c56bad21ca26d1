#pragma once
// The GPU context: the one record the display windows share on the GPU. It owns
// the running device (started by the first view, stopped with the last), the
// Dear ImGui renderer's three programs and two uniforms, one font atlas with
// fifteen fonts and its texture, and the texture statistics.
#include <imgui.h>

#include "gui/gpu/gfx.h"
#include "gui/gpu/gpu_tracker.h"
#include "zu/app/app_ids.h"
#include "zu/core/core_buffer.h"
#include "zu/core/core_string.h"

namespace zu {



// Live textures and their bytes, uploads and uploaded bytes.
struct gputexturestats_t {
  u64 num_textures;
  u64 num_bytes;
  u64 num_uploads;
  u64 upload_bytes;
};

struct gpu_t {
  s32 ref_count;
  u32 views;  // bit n: view id n taken
  gfxtexture_t font_texture;
  gfxprogram_t program;
  gfxprogram_t program_plain;  // for draws with highlights off and brightness 1
  gfxprogram_t program_copy;   // and of opaque pictures with a white tint
  gfxuniform_t s_tex;
  gfxuniform_t u_params;
  ImFontAtlas* atlas;
  ImFont* fonts[GPUFONTTYPE_Unknown];
  buffer_t font_data[3];  // the font files, which the atlas reads without owning
  gputexturestats_t stats;
  gputracker_t tracker;
  // Set before the first start: which back end, and where the font files lie
  // (empty: beside the executable).
  gfxbackendtype_t backend;
  string_t font_folder;
  bool started;  // the device came up at the last first reference
};

void gpu_init(gpu_t& gpu);
void gpu_free(gpu_t& gpu);
// Takes one reference; true only for the call that took the first one and
// started the device, whose back buffer is the window's.
bool gpu_start(gpu_t& gpu, void* window, u32 width, u32 height);
void gpu_stop(gpu_t& gpu);
// The device runs (it may have failed to start while references are held).
bool gpu_is_running(const gpu_t& gpu);
u32 gpu_max_texture_size(const gpu_t& gpu);
bool gpu_supports_multiwindow(const gpu_t& gpu);
ImFont* gpu_font(const gpu_t& gpu, u32 type);
gputexturestats_t& gpu_texture_stats(gpu_t& gpu);

// The device's allocator and reports.
void* gpu_allocator_realloc(void* ptr, u64 size, u64 align);
void gpu_callback_fatal(const char* file, u16 line, u32 code, const char* message);
void gpu_callback_trace(const char* file, u16 line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The windowed application's one context (null while none exists).
gpu_t* gpu_global();
void gpu_set_global(gpu_t* gpu);

}  // namespace zu
