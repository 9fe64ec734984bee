#version 460 core
// Sprites: one texture, bound by the renderer to unit 32 (above the textured quads' 0 to 31),
// sampled with its own filtering and wrapping, times the tint. No selection and no branch.
// The library defines INTERPOLATION as noperspective for draws under its own camera on software
// rasterisers (sprites.cpp): w is 1 everywhere then, so the result is the same, without the
// per-pixel division.
#ifndef INTERPOLATION
#define INTERPOLATION smooth
#endif
INTERPOLATION in vec2 v_texcoord;
INTERPOLATION in vec4 v_tint;

layout(binding = 32) uniform sampler2D sprite_texture;

out vec4 frag_colour;

void main() {
    frag_colour = texture(sprite_texture, v_texcoord) * v_tint;
}
