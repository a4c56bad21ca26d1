#pragma once
// The display's shaders, as GLSL 3.30 source: one vertex shader and three fragment
// shaders, the full one, its plain case and the plain case's white-tint case.
namespace zu {

// A vertex at pixel position p goes to clip position (2 p.x t.x - 1, 1 - 2 p.y t.y)
// with t the view's texel size; texture coordinate and colour pass through.
extern const char GPU_VertexShader[];
// The sample, with clipped channels (0.02 or less, 0.98 or more) turned towards
// their inverse by the pulse while highlights are on, times the vertex colour,
// its colour (not alpha) scaled by the brightness.
extern const char GPU_FragmentShader[];
// What the full one computes with highlights off and brightness 1: the sample
// times the vertex colour. The software renderer pays for every instruction of a
// fragment shader on every pixel, branches included, and most draws (text,
// frames, thumbnails) are of this kind.
extern const char GPU_PlainFragmentShader[];
// The plain one under a white tint: the sample as it is, for opaque pictures (live
// view), which cover most of the display's pixels with many cameras shown.
extern const char GPU_CopyFragmentShader[];

}  // namespace zu
