#version 460 core
// Sprites: one texture, bound by the renderer to unit 32 (above the textured quads' 0 to 31),
// sampled with its own filtering and wrapping, times the tint. No selection and no branch. The
// renderer also builds this file with UNTINTED defined, for sprites tinted exactly white: a
// shader that multiplies nothing by an input keeps the driver's fast 2D path open.
in vec2 v_texcoord;
#ifndef UNTINTED
flat in vec4 v_tint;
#endif

layout(binding = 32) uniform sampler2D sprite_texture;

out vec4 frag_colour;

void main() {
#ifdef UNTINTED
    frag_colour = texture(sprite_texture, v_texcoord);
#else
    frag_colour = texture(sprite_texture, v_texcoord) * v_tint;
#endif
}
