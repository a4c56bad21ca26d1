#pragma once
// The Debug window's figures: the process's memory, message and log traffic and
// the GPU textures, as the lines the window shows in its fixed-width font.
#include "gui/gpu/gpu_tracker.h"
#include "zu/core/core_stats.h"
#include "zu/core/core_stringarray.h"

namespace zu {

// The process lines, then the six texture lines (photos loaded and waiting as the
// tracker counts them); the window shows the two groups apart.
constexpr u64 SCENEDEBUG_ProcessLines = 8;
void scene_debug_process_lines(const corestats_t& stats, stringarray_t& out);
void scene_debug_texture_lines(const gpumetrics_t& metrics, u64 photos_loaded, u64 photos_pending,
                               stringarray_t& out);

}  // namespace zu
