// An outline one texel wide around whatever is opaque in the sprite: a transparent texel with an
// opaque neighbour takes `outline_colour`. Draw the sprite's region a texel larger on every side
// (Rect{-1, -1, w + 2, h + 2}) so there is room for it; what lies outside the texture counts as
// transparent.
uniform vec4 outline_colour;

float alpha_at(vec2 texcoord) {
    bool inside = all(greaterThanEqual(texcoord, vec2(0.0))) && all(lessThanEqual(texcoord, vec2(1.0)));
    return inside ? texture(effect_texture, texcoord).a : 0.0;
}

vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {
    vec2 step = 1.0 / effect_texture_size;
    if (alpha_at(texcoord) >= 0.5) {
        return texel * tint;
    }
    float near = max(max(alpha_at(texcoord + vec2(step.x, 0.0)), alpha_at(texcoord - vec2(step.x, 0.0))),
                     max(alpha_at(texcoord + vec2(0.0, step.y)), alpha_at(texcoord - vec2(0.0, step.y))));
    return near >= 0.5 ? outline_colour : vec4(0.0);
}
