#version 460 core
// Smooth shapes, pulled like sprites: each record is 13 words in the batch's buffer, six vertices
// a record. Word 11 says what the record is. Below 2 it is geometry (a polygon's triangles, a
// stroke's fringe): four corners in words 0-7 in the sprite's order, drawn as triangles 0, 1, 2
// and 0, 2, 3, and each corner's coverage in words 8-11, interpolated. Otherwise it is one shape
// whose coverage the fragment shader computes from the distance to its outline, over a quad the
// shape's bounds and a margin (a pixel's coverage reaches up to 0.71 px past an edge, at 45
// degrees; each quarter pixel more is a quarter more fill for a 2-px line):
//   2, a box: centre (0-1), half extents (2-3), corner radius (4), and as a ring the thickness
//      taken off the outer box (5) and the hole's corner radius (6);
//   3, an ellipse: centre (0-1), radii (2-3);
//   4, a segment: from (0-1), to (2-3), half thickness (4), cap (5: 0 butt, 1 round, 2 square);
//   5, the same with round caps, apart so that other segments' runs compile the caps out;
//   6, a disc: centre (0-1), radius (2), and as a ring the hole's radius (3, 0: none).
// Word 12 is the colour. Boxes, ellipses and round-capped segments keep their own units and a
// margin of 0.75 px; a butt or square segment is measured in pixels here, once a vertex
// (shape.frag's ON SEGMENTS), and its quad reaches just past its edges' footprint:
// (|n.x| + |n.y|) / 2 px for the edges' pixel normal n, 0.64 px on average over the angles. A
// disc hands over its own coordinates and their gradient in pixels (shape.frag's ON DISCS), and
// its quad reaches the footprint of the edge where the disc touches each side.
// SHAPE_KIND as in shape.frag: 2 to 6 for a run of that kind alone, whose program compiles the
// other kinds out (llvmpipe shades vertices as it shades pixels, every branch under a mask); 1
// and 7 for a run of geometry and strokes' pieces alone; 0 for a run of any kinds.
#ifndef SHAPE_KIND
#define SHAPE_KIND 0
#endif

layout(std430, binding = 0) readonly buffer SpriteRecords {
    uint words[];
};

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

// The pixels a unit of clip space spans, half the viewport: set by the library at each draw.
layout(location = 1021) uniform vec2 half_viewport = vec2(0.0);

out vec2 v_local;         // the shape's own coordinates: from its centre, or along and across
out float v_coverage;     // geometry's interpolated coverage
flat out vec4 v_shape;    // what the fragment shader measures against, by kind
flat out float v_hole;    // a box ring's hole corner radius; a disc's pixels a unit
flat out int v_kind;      // 0 geometry, 1 a stroke's piece, 2 box, 3 ellipse, 4 segment,
                          // 5 round-capped segment, 6 disc, 7 a round piece's fringe
noperspective out vec2 v_pixels; // a segment's along and across from its middle, in w px
noperspective out vec4 v_disc;   // a disc's own coordinates, and their gradient in pixels
flat out vec4 v_tint;     // one colour a record

const int corner_of_vertex[6] = int[6](0, 1, 2, 0, 2, 3);
// The unit quad's corners in the sprite's order: (-x, +y), (-x, -y), (+x, -y), (+x, +y).
const vec2 corner_sign[4] = vec2[4](vec2(-1, 1), vec2(-1, -1), vec2(1, -1), vec2(1, 1));

float word(int i) {
    return uintBitsToFloat(words[i]);
}

void main() {
#if SHAPE_KIND == 4
    // ONE TRIANGLE A SEGMENT. A run of butt and square segments alone draws each as the one
    // triangle (-2X, 0), (X, -3Y), (X, 3Y) about its middle, whose sides pass through the corners
    // (-X, +-Y) of its quad of half extents X and Y and whose base holds the far end. It is 2.25
    // times the quad's area, but a thin quad's two triangles share its long diagonal, so llvmpipe
    // shades nearly every 4x4 block of it twice, once a triangle: the blocks shaded are about the
    // same, and the vertices shaded and the triangles set up and binned on the calling thread are
    // halved. 10k 2-px lines at llvmpipe's default thread count, on 4 cores: 27.5 to 23.5 ms a
    // frame with the right triangle (-X, -Y), (3X, -Y), (-X, 3Y) at twice the area, level at
    // LP_NUM_THREADS=4, where the raster threads bound the frame; this shorter one shades a tenth
    // fewer blocks than that (24.8 to 22.6 ms at 4 threads, 23.0 to 20.8 at the default count).
    int record = gl_VertexID / 3;
    int corner = gl_VertexID - 3 * record;
#else
    int record = gl_VertexID / 6;
    int corner = corner_of_vertex[gl_VertexID - 6 * record];
#endif
    int base = 13 * record;
    float kind = word(base + 11);
    v_tint = unpackUnorm4x8(words[base + 12]);
    v_hole = 0.0;
    vec2 position;
    v_pixels = vec2(0.0);
    v_disc = vec4(0.0);
    if (SHAPE_KIND == 1 || SHAPE_KIND == 7 || (SHAPE_KIND == 0 && kind < 2.0)) {
        v_kind = 0;
        position = vec2(word(base + 2 * corner), word(base + 2 * corner + 1));
        v_coverage = word(base + 8 + corner);
        v_local = vec2(0.0);
        v_shape = vec4(0.0);
        if (kind > 1.0) {
            // A stroke's piece whose coverage is the slab of its segment, exact: 1.25, a stretch
            // of its side (words 8-9 the segment's normal over half its thickness, 10 the centre
            // line's offset along it, so v_local.y is across in half thicknesses); 1.5, a flat
            // end (corners back left, front left, front right, back right, half a pixel either
            // side of the end, word 8 their half width in half thicknesses), the slab times the
            // end's fall.
            v_kind = 1;
            v_coverage = 1.0;
            if (kind < 1.375) {
                v_local = vec2(-1.0, dot(position, vec2(word(base + 8), word(base + 9))) -
                                         word(base + 10));
            } else if (kind < 1.625) {
                // 1.5625: only the fall's half beyond the end, its back corners at the end.
                float back = kind < 1.53125 ? -0.5 : 0.0;
                v_local = vec2(corner == 0 || corner == 3 ? back : 0.5,
                               (corner < 2 ? 1.0 : -1.0) * word(base + 8));
            } else {
                // 1.75, a round join's or cap's fringe: the disc of radius word 10 about words
                // 8-9, exact (shape.frag's ring); the radius rides in v_coverage, the same at
                // every corner.
                v_kind = 7;
                v_local = position - vec2(word(base + 8), word(base + 9));
                v_coverage = word(base + 10);
            }
        }
    } else {
        v_coverage = 1.0;
        vec2 a = vec2(word(base), word(base + 1));
        // World units to pixels: for an affine camera the same everywhere, w from the record's
        // first point.
        float clip_w = (projection * (view * vec4(a, 0.0, 1.0))).w;
        vec4 x_axis = projection * view[0], y_axis = projection * view[1];
        mat2 to_pixels = mat2(half_viewport * x_axis.xy, half_viewport * y_axis.xy) / clip_w;
        float area = max(abs(determinant(to_pixels)), 1e-12);
        // The margin in world units, for the kinds measured in their own.
        float margin = 0.75 / sqrt(area);
        vec2 b = vec2(word(base + 2), word(base + 3));
        vec2 s = corner_sign[corner];
        if ((SHAPE_KIND == 0 || SHAPE_KIND == 2 || SHAPE_KIND == 3) && (SHAPE_KIND != 0 || kind < 4.0)) {
            v_kind = SHAPE_KIND != 0 ? SHAPE_KIND : kind < 3.0 ? 2 : 3;
            v_local = s * (b + margin);
            position = a + v_local;
            v_shape = vec4(b, word(base + 4), word(base + 5));
            v_hole = word(base + 6);
        } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 4) && (SHAPE_KIND == 4 || kind < 5.0)) {
            v_kind = 4;
            float half_thickness = word(base + 4), cap = word(base + 5);
            vec2 d = b - a;
            float len = length(d);
            vec2 u = d / len, n = vec2(-u.y, u.x);
            vec2 pixel_u = to_pixels * u, pixel_n = to_pixels * n;
            float lu = max(length(pixel_u), 1e-12), ln = max(length(pixel_n), 1e-12);
            // Pixels per world unit from the end edges and from the centre line: the map's area
            // over the length of each edge's own direction, which a shear keeps apart.
            float along_scale = area / ln, across_scale = area / lu;
            // The footprint of the edges along the segment (shape.frag's ON SEGMENTS): its w and
            // r, and distances in units of that w. The end edges take the same, which is theirs
            // unless the camera shears.
            vec2 m = abs(pixel_u / lu);
            float w = max(m.x, m.y), r = max(0.5 * min(m.x, m.y) / w, 1e-6);
            float half_along = (0.5 * len + (cap > 1.5 ? half_thickness : 0.0)) * along_scale / w;
            float half_across = half_thickness * across_scale / w;
            // The footprint's reach past an edge, and a 64th of a pixel for the rasteriser.
            float reach = 0.5 + r + 1.0 / (64.0 * w);
            vec2 extent = vec2(half_along + reach, half_across + reach);
#if SHAPE_KIND == 4
            v_pixels = extent * (corner == 0   ? vec2(-2.0, 0.0)
                                 : corner == 1 ? vec2(1.0, -3.0)
                                               : vec2(1.0, 3.0));
#else
            v_pixels = s * extent;
#endif
            position = 0.5 * (a + b) + u * (v_pixels.x * w / along_scale) +
                       n * (v_pixels.y * w / across_scale);
            v_local = vec2(0.0);
            v_shape = vec4(half_along, half_across, r, 0.25 / r);
        } else if ((SHAPE_KIND == 0 || SHAPE_KIND == 6) && (SHAPE_KIND == 6 || kind > 5.5)) {
            v_kind = 6;
            float radius = b.x, hole = b.y;
            // The gradient of a distance in the disc's units, in pixels, is the inverse
            // transpose's image of its direction: linear in the coordinates, so it interpolates.
            mat2 to_units = transpose(inverse(to_pixels));
            // Where the disc touches a side of its quad, the edge's normal is that side's: its
            // footprint's reach, and a 64th of a pixel, in the disc's units.
            vec2 gx = to_units[0], gy = to_units[1];
            vec2 reach = vec2(0.5 * (abs(gx.x) + abs(gx.y)) + length(gx) / 64.0,
                              0.5 * (abs(gy.x) + abs(gy.y)) + length(gy) / 64.0);
            vec2 q = s * (radius + reach);
            v_disc = vec4(q, to_units * q);
            position = a + q;
            v_local = vec2(0.0);
            // Within a pixel the arc falls short of its tangent by x^2 / 2r, 1 / 24r px on average
            // over a pixel's width: without that, a circle of radius 2 had 2% more ink than its
            // area. r in pixels, for a camera that keeps circles round.
            float per_pixel = 1.0 / (24.0 * sqrt(area));
            v_shape = vec4(radius, hole, per_pixel / radius, hole > 0.0 ? per_pixel / hole : 0.0);
            v_hole = sqrt(area);
        } else {
            v_kind = 5;
            float half_thickness = word(base + 4), cap = word(base + 5);
            vec2 d = b - a;
            float len = length(d);
            vec2 u = d / len, n = vec2(-u.y, u.x);
            float ends = (cap > 0.5 ? half_thickness : 0.0) + margin;
            float along = s.x < 0.0 ? -ends : len + ends;
            float across = s.y * (half_thickness + margin);
            v_local = vec2(along, across);
            position = a + u * along + n * across;
            v_shape = vec4(len, half_thickness, cap, 0.0);
        }
    }
    gl_Position = projection * (view * vec4(position, 0.0, 1.0));
}
