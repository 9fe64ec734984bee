#version 460 core
// Smooth shapes: the share of each pixel a shape covers, as cairo's image surface computes it,
// times the colour's alpha. Edges are straight within a pixel; for a straight edge the share is
// exact: the pixel's square, projected on the edge's normal, spreads as a trapezoid, whose
// integral up to the edge is the covered area (a box filter, not a linear ramp, which is 11/255
// off at 45 degrees). A distance and its gradient are in the shape's own units; the screen-space
// derivatives of those coordinates turn them into pixels, so the camera's zoom and rotation hold.
// SHAPE_KIND, defined by the library after the #version line: 2 to 6 for a run of that kind
// alone, which compiles the other kinds out (llvmpipe would run every kind's code under a mask);
// 1 for a run of geometry and strokes' pieces alone, 7 for one with round joins' or caps'
// fringes among them (a plot's run then skips their arithmetic); 0 for a run of any kinds.
#ifndef SHAPE_KIND
#define SHAPE_KIND 0
#endif
in vec2 v_local;
in float v_coverage;
flat in vec4 v_shape;
flat in float v_hole;
flat in int v_kind;
noperspective in vec2 v_pixels;
noperspective in vec4 v_disc;
flat in vec4 v_tint;

out vec4 frag_colour;

// How the coverage c enters the colour, set by the library from the blend mode at each draw
// (compiled with COVERAGE_IN_ALPHA, the library's programs for the modes of {0, 0} leave it out):
// rgb * mix(1, c, x) + y * (1 - c). {0, 0} leaves the colour to the alpha's coverage (alpha, add,
// none); {1, 0} scales a premultiplied colour; {1, 1} fades a multiplier towards 1, which leaves
// the pixel as it is.
layout(location = 1022) uniform vec2 coverage_blend = vec2(0.0);

// Derivatives of the shape's coordinates across one pixel, taken in uniform control flow.
vec2 px = vec2(0.0), py = vec2(0.0);

// The share of the pixel inside a straight edge d pixels from its centre (d > 0: the centre is
// outside), whose unit normal in pixels is n.
float edge_pixels(float d, vec2 n) {
    vec2 a = abs(n);
    float w = max(a.x, a.y), v = min(a.x, a.y);
    float inner = 0.5 * (w - v), outer = 0.5 * (w + v);
    float x = -d, ax = abs(x);
    if (ax >= outer) {
        return x > 0.0 ? 1.0 : 0.0;
    }
    if (ax <= inner) {
        return 0.5 + x / w;
    }
    float r = outer - ax;
    float tail = r * r / (2.0 * w * v);
    return x > 0.0 ? 1.0 - tail : tail;
}

// The same for a distance d and unit gradient g in the shape's units.
float edge(float d, vec2 g) {
    vec2 s = vec2(dot(g, px), dot(g, py));
    float l = max(length(s), 1e-8);
    return edge_pixels(d / l, s / l);
}

// How far inside its tangent an arc of radius r (the shape's units) lies on average over a
// pixel's width: 1 / 24r in pixels, taken into the shape's units by the area a pixel spans, so
// that a camera's zoom does not move the edge.
float arc_correction(float r) {
    float units_squared = abs(px.x * py.y - px.y * py.x);
    return units_squared / (24.0 * r);
}

// A box of half extents h centred on the origin, its corners rounded by r (0: square, where
// the two edges' shares multiply, which is exact for an upright box).
float box(vec2 p, vec2 h, float r) {
    vec2 a = abs(p);
    vec2 q = a - (h - r);
    if (r > 0.0 && q.x > 0.0 && q.y > 0.0) {
        float l = length(q);
        // Within a pixel the arc falls short of its tangent by x^2 / 2r, 1 / 24r on average over
        // a pixel's width: without that, a circle of radius 2 had 2% more ink than its area.
        return edge(l - r + arc_correction(r), sign(p) * q / l);
    }
    return edge(a.x - h.x, vec2(1.0, 0.0)) * edge(a.y - h.y, vec2(0.0, 1.0));
}

float ellipse(vec2 p, vec2 radii) {
    // The distance to first order, g / |grad g| for g = |p / radii| - 1: exact on a circle, and
    // within hundredths of a pixel of the true distance where an edge pixel lies.
    vec2 q = p / radii;
    float l = max(length(q), 1e-6);
    vec2 grad = q / (radii * l);
    float gl = max(length(grad), 1e-12);
    return edge((l - 1.0) / gl, grad / gl);
}

// The share of a slab |t - centre| <= half along the unit direction g.
float slab(float t, float half_width, vec2 g) {
    return edge(t - half_width, g) - edge(t + half_width, g);
}

// ON SEGMENTS. A pixel's square projected on an edge's unit normal n (in pixels) spreads as a
// trapezoid: flat while |x| <= (w - v) / 2 and falling to 0 at (w + v) / 2, for w and v the larger
// and the smaller of |n.x| and |n.y|. The pixel's share on the inside of an edge its centre is x
// inside of is the trapezoid's integral up to x: 0.5 + x / w on the flat part, less u^2 / 2wv a
// distance u into the slope, and 1 past it (edge_pixels above). Measured in units of w, that is
// 0.5 + x less u^2 / 4r, flat to 0.5 - r and ending at 0.5 + r, for r = v / 2w: one number a
// direction. A butt or square segment's edges all share it (an end edge's n is the side's turned
// a quarter), so shape.vert measures the segment once a vertex, in pixels over w, and hands over
// its half length, half thickness, r and 1 / 4r: no derivative, square root or division a pixel,
// and no branch, since llvmpipe runs every branch under a mask. Together with the tighter quad
// (shape.vert), 10k 2-px lines went from 27.8 to 21.7 ms a frame (LP_NUM_THREADS=4, one run)
// against the derivatives' form, segment below, which round caps keep.
// The share's distance from one half for a centre x >= 0 units inside an edge; f: {0.5 + r,
// 0.5 - r, 1 / 4r}.
float half_share(float x, vec3 f) {
    float a = min(x, f.x);
    float u = max(a - f.y, 0.0);
    return a - u * u * f.z;
}

// A slab of half width h about its middle, c from the pixel's centre: both edges' shares, less
// one, which holds for a slab of any width (their overlap is the slab), so a line thinner than a
// pixel keeps its ink.
float slab_units(float c, float h, vec3 f) {
    float near = h - abs(c);
    float far = half_share(h + abs(c), f);
    return far + (near < 0.0 ? -half_share(-near, f) : half_share(near, f));
}

// p from the middle, along and across; shape: half length (with square caps), half thickness, r,
// 1 / 4r. The two slabs' product is exact for an upright segment and near it elsewhere.
float segment_pixels(vec2 p, vec4 shape) {
    vec3 f = vec3(0.5 + shape.z, 0.5 - shape.z, shape.w);
    return slab_units(p.x, shape.x, f) * slab_units(p.y, shape.y, f);
}

// ON DISCS. A disc's edge pixel is the same trapezoid's integral (ON SEGMENTS) with the normal
// of the circle there, which varies from pixel to pixel: the gradient shape.vert hands over gives
// it in pixels, and the distance to the rim in pixels, at a square root, an inverse square root
// and two divisions a pixel, no derivative and no branch. The hole's edge shares the pixel's
// footprint. d: {own coordinates, their gradient in pixels}; shape: {radius, hole radius, the
// arc's correction over either}; scale: pixels a unit.
float disc(vec4 d, vec4 shape, float scale) {
    float l = length(d.xy), g = dot(d.zw, d.zw);
    float per_pixel = inversesqrt(max(g, 1e-24));
    vec2 a = abs(d.zw) * per_pixel;
    // At the very centre the normal has no direction (any footprint serves there, so deep
    // inside), and the pixels a unit spans are the camera's scale.
    float w = max(max(a.x, a.y), 0.70710678), v = max(min(a.x, a.y), 1e-6);
    float pixels = g > 1e-20 ? l * per_pixel : scale;
    // In units of w, as for segments: the slope from 0.5 - r to 0.5 + r, 1 / 4r its curvature.
    // One reciprocal of w serves all four uses: llvmpipe divides exactly, at a division each.
    float per_w = 1.0 / w, r = 0.5 * v * per_w;
    float to_w = pixels * per_w;
    vec3 f = vec3(0.5 + r, 0.5 - r, 0.25 / r);
    float outer = (shape.x - l) * to_w - shape.z * per_w;
    float coverage = 0.5 + (outer < 0.0 ? -half_share(-outer, f) : half_share(outer, f));
    float inner = (shape.y - l) * to_w - shape.w * per_w;
    float hole = 0.5 + (inner < 0.0 ? -half_share(-inner, f) : half_share(inner, f));
    return coverage - (shape.y > 0.0 ? hole : 0.0);
}

float segment(vec2 p, float len, float half_thickness, float cap, bool round_caps) {
    float across = slab(p.y, half_thickness, vec2(0.0, 1.0));
    float ends = cap > 1.5 ? half_thickness : 0.0;
    float body = across * slab(p.x - 0.5 * len, 0.5 * len + ends, vec2(1.0, 0.0));
    if (round_caps) {
        // Half discs beyond either end, the part of the pixel past that end.
        vec2 e = p.x < 0.5 * len ? p : p - vec2(len, 0.0);
        float l = max(length(e), 1e-6);
        float past = p.x < 0.5 * len ? edge(p.x, vec2(1.0, 0.0)) : edge(len - p.x, vec2(1.0, 0.0));
        // A disc thinner than a pixel keeps its ink: scaled as the slab is.
        float disc = edge(l - half_thickness, e / l) * min(1.0, 2.0 * half_thickness);
        body += disc * past;
    }
    return body;
}

void main() {
    px = dFdx(v_local);
    py = dFdy(v_local);
    float coverage = v_coverage;
    if ((SHAPE_KIND == 0 || SHAPE_KIND == 2) && (SHAPE_KIND == 2 || v_kind == 2)) {
        coverage = box(v_local, v_shape.xy, v_shape.z);
        vec2 hole = v_shape.xy - v_shape.w;
        if (v_shape.w > 0.0 && hole.x > 0.0 && hole.y > 0.0) {
            coverage -= box(v_local, hole, v_hole);
        }
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 3) && (SHAPE_KIND == 3 || v_kind == 3)) {
        coverage = ellipse(v_local, v_shape.xy);
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 4) && (SHAPE_KIND == 4 || v_kind == 4)) {
        coverage = segment_pixels(v_pixels, v_shape);
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 5) && (SHAPE_KIND == 5 || v_kind == 5)) {
        coverage = segment(v_local, v_shape.x, v_shape.y, v_shape.z, true);
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 6) && (SHAPE_KIND == 6 || v_kind == 6)) {
        coverage = disc(v_disc, v_shape, v_hole);
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 7) && v_kind == 7) {
        // A round join's or cap's fringe: the disc of radius v_coverage about the joint, as a
        // box's round corner is measured.
        float l = max(length(v_local), 1e-6);
        coverage = edge(l - v_coverage + arc_correction(v_coverage), v_local / l);
    } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 1 || SHAPE_KIND == 7) && v_kind == 1) {
        // Across in half thicknesses; along, a flat end's fall (constant -1 elsewhere: whole).
        coverage = slab(v_local.y, 1.0, vec2(0.0, 1.0)) * edge(v_local.x, vec2(1.0, 0.0));
    }
    float c = clamp(coverage, 0.0, 1.0);
#ifdef SHAPE_EFFECT
    // Through a program's effect (src/effects.cpp): the white texel with the coverage as its
    // alpha, whose product with the tint is the colour below, bit for bit.
    vec4 colour = SHAPE_EFFECT(vec4(1.0, 1.0, 1.0, c), v_tint);
#else
    vec4 colour = vec4(v_tint.rgb, v_tint.a * c);
#endif
#ifdef COVERAGE_IN_ALPHA
    frag_colour = colour;
#else
    frag_colour = vec4(colour.rgb * mix(1.0, c, coverage_blend.x) + coverage_blend.y * (1.0 - c),
                       colour.a);
#endif
}
