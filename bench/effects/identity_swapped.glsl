// The identity effect written the other way round: a second program that draws the same pixels.
vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {
    return tint * texel;
}
