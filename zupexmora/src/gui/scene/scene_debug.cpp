// The Debug window's figure lines.
#include "gui/scene/scene_debug.h"

#include <cstdarg>

namespace zu {
namespace {

// Binary megabytes: 1572864 bytes give 1.5.
f64 megabytes(u64 bytes) { return f64(bytes) / 1048576.0; }
// Arguments passed through an ellipsis are not converted to fit the format, so the type must match
// %llu exactly on each platform.
unsigned long long as_ull(u64 n) { return static_cast<unsigned long long>(n); }

// The attribute has the compiler check the arguments from the third on against the format in the
// second, so a mismatched figure shows up at build time.
__attribute__((format(printf, 2, 3))) void add(stringarray_t& out, const char* format, ...) {
  string_t line;
  string_init(line);
  va_list args;
  va_start(args, format);
  string_vprintf(line, format, args);
  va_end(args);
  stringarray_append(out, line);
  string_free(line);
}

}  // namespace

// Must append exactly SCENEDEBUG_ProcessLines lines: the window splits the array at that index, so
// a ninth line here would appear among the texture figures.
void scene_debug_process_lines(const corestats_t& s, stringarray_t& out) {
  add(out, "mem allocs:     %llu", as_ull(s.blocks));
  add(out, "mem usage:      %.2f MB", megabytes(s.bytes));
  add(out, "mem rate:       %llu allocs/sec", as_ull(s.allocations.count_per_second));
  add(out, "msg rate:       %llu msg/sec", as_ull(s.messages.count_per_second));
  add(out, "log rate:       %llu prints/sec", as_ull(s.logs.count_per_second));
  add(out, "mem bandwidth:  %.2f MB/sec", megabytes(s.allocations.bytes_per_second));
  add(out, "msg bandwidth:  %.2f MB/sec", megabytes(s.messages.bytes_per_second));
  add(out, "log bandwidth:  %.2f MB/sec", megabytes(s.logs.bytes_per_second));
}

// Goes after the process lines in the same array; the window shows everything from that index on.
void scene_debug_texture_lines(const gpumetrics_t& m, u64 loaded, u64 pending, stringarray_t& out) {
  add(out, "photos loaded:  %llu", as_ull(loaded));
  add(out, "photos pending: %llu", as_ull(pending));
  add(out, "tex allocs:     %llu", as_ull(m.textures));
  add(out, "tex usage:      %.2f MB", megabytes(m.texture_bytes));
  add(out, "tex rate:       %llu uploads/sec", as_ull(m.uploads.count_per_second));
  add(out, "tex bandwidth:  %.2f MB/sec", megabytes(m.uploads.bytes_per_second));
}

}  // namespace zu
