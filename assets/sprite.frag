#version 460 core
// Sprites: one texture, bound by the renderer to unit 32 (above the textured quads' 0 to 31),
// sampled with its own filtering and wrapping, times the tint. No selection and no branch.
// The library defines INTERPOLATION as noperspective for draws under its own camera on software
// rasterisers (sprites.cpp): w is 1 everywhere then, so the result is the same, without the
// per-pixel division. With SOLID defined, for runs of texture 0 there, the tint alone: the white
// texel would multiply it by one, and fetching it is much of what a solid pixel costs there.
#ifndef INTERPOLATION
#define INTERPOLATION smooth
#endif
INTERPOLATION in vec2 v_texcoord;
INTERPOLATION in vec4 v_tint;

#ifndef SOLID
layout(binding = 32) uniform sampler2D sprite_texture;
#endif

out vec4 frag_colour;

void main() {
#ifdef SOLID
    frag_colour = v_tint;
#else
    frag_colour = texture(sprite_texture, v_texcoord) * v_tint;
#endif
}
