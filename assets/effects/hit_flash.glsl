// A hit flash: the sprite's colour moved towards `flash_colour` by `amount` (0 the sprite as it
// is, 1 all flash colour), its shape kept by the texel's alpha.
uniform float amount;
uniform vec3 flash_colour;

vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {
    vec4 colour = texel * tint;
    return vec4(mix(colour.rgb, flash_colour, amount), colour.a);
}
