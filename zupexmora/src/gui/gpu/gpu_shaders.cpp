/*
 * Keeps the display's shader programs as raw GLSL strings. Each fragment shader takes its inputs
 * from the one vertex shader, so renaming v_texcoord0 or v_color0 there means renaming it in every
 * fragment shader that reads it.
 */
#include "gui/gpu/gpu_shaders.h"

namespace zu {

// Turns top-left pixel positions into clip space with y flipped: in a view 800 pixels wide the
// texel is 1/800, so pixel (400, 0) lands at clip (0, 1), the middle of the top edge.
const char GPU_VertexShader[] = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
uniform vec4 u_viewTexel;
out vec2 v_texcoord0;
out vec4 v_color0;
void main() {
  gl_Position = vec4(2.0 * a_position.x * u_viewTexel.x - 1.0, 1.0 - 2.0 * a_position.y * u_viewTexel.y, 0.0, 1.0);
  v_texcoord0 = a_texcoord0;
  v_color0 = a_color0;
}
)";

const char GPU_FragmentShader[] = R"(#version 330 core
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_tex;
uniform vec4 u_params;
out vec4 o_color;
void main() {
  vec4 s = texture(s_tex, v_texcoord0);
  // The outer test is the same for every pixel of a draw, so the per-pixel one is
  // skipped whole while highlights are off.
  if (u_params.y != 0.0) {
    if (any(greaterThanEqual(abs(s.rgb - vec3(0.5)), vec3(0.48)))) s.rgb = mix(s.rgb, vec3(1.0) - s.rgb, u_params.x);
  }
  vec4 c = s * v_color0;
  o_color = vec4(c.rgb * u_params.z, c.a);
}
)";

const char GPU_PlainFragmentShader[] = R"(#version 330 core
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_tex;
out vec4 o_color;
void main() {
  o_color = texture(s_tex, v_texcoord0) * v_color0;
}
)";

const char GPU_CopyFragmentShader[] = R"(#version 330 core
in vec2 v_texcoord0;
uniform sampler2D s_tex;
out vec4 o_color;
void main() {
  o_color = texture(s_tex, v_texcoord0);
}
)";

}  // namespace zu
