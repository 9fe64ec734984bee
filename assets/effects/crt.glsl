// A CRT screen over a low-resolution picture drawn as one sprite: the picture bent like the
// glass (`curvature`, 0 flat), a dark gap between its rows (`scanlines`, 0 none to 1 black), the
// red, green and blue stripes of a shadow mask in the window's pixel columns, and darker corners.
// Outside the bent picture the glass is black.
uniform float curvature;
uniform float scanlines;

vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {
    vec2 centred = texcoord * 2.0 - 1.0;
    centred += centred * (centred.yx * centred.yx) * curvature;
    vec2 bent = centred * 0.5 + 0.5;
    if (any(lessThan(bent, vec2(0.0))) || any(greaterThan(bent, vec2(1.0)))) {
        return vec4(0.0, 0.0, 0.0, 1.0);
    }
    vec3 colour = texture(effect_texture, bent).rgb * tint.rgb;
    // 0 at a source row's middle, 1 at its edges.
    float across = abs(fract(bent.y * effect_texture_size.y) - 0.5) * 2.0;
    colour *= 1.0 - scanlines * across * across;
    vec3 mask = vec3(0.75);
    mask[int(pixel.x) % 3] = 1.2;
    colour *= mask;
    colour *= 1.0 - 0.35 * dot(centred, centred) * 0.5;
    return vec4(colour, 1.0);
}
