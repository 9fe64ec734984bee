// The identity effect: what no effect draws.
vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {
    return texel * tint;
}
