#pragma once
// The display's one shader pair, as GLSL 3.30 source.
namespace zu {

// A vertex at pixel position p goes to clip position (2 p.x t.x - 1, 1 - 2 p.y t.y)
// with t the view's texel size; texture coordinate and colour pass through.
extern const char GPU_VertexShader[];
// The sample, with clipped channels (0.02 or less, 0.98 or more) turned towards
// their inverse by the pulse while highlights are on, times the vertex colour,
// its colour (not alpha) scaled by the brightness.
extern const char GPU_FragmentShader[];

}  // namespace zu
