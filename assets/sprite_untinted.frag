#version 460 core
// Sprites whose run is all white: the texel alone. Drawn instead of sprite.frag when every tint
// of a run is 1, 1, 1, 1, so each pixel skips the tint's interpolation and product; the vertex
// shader is the same, and its tint output goes unread.
// INTERPOLATION as in sprite.frag.
#ifndef INTERPOLATION
#define INTERPOLATION smooth
#endif
INTERPOLATION in vec2 v_texcoord;

layout(binding = 32) uniform sampler2D sprite_texture;

out vec4 frag_colour;

void main() {
    frag_colour = texture(sprite_texture, v_texcoord);
}
