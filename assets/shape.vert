#version 460 core
// Smooth shapes, pulled like sprites: each record is 13 words in the batch's buffer, six vertices
// a record. Word 11 says what the record is. Below 2 it is geometry (a polygon's triangles, a
// stroke's fringe): four corners in words 0-7 in the sprite's order, drawn as triangles 0, 1, 2
// and 0, 2, 3, and each corner's coverage in words 8-11, interpolated. Otherwise it is one shape
// whose coverage the fragment shader computes from the distance to its outline, over a quad the
// shape's bounds and a margin of 0.75 px (a pixel's coverage reaches 0.71 px past an edge, at
// 45 degrees; each quarter pixel more is a quarter more fill for a 2-px line):
//   2, a box: centre (0-1), half extents (2-3), corner radius (4), and as a ring the thickness
//      taken off the outer box (5) and the hole's corner radius (6);
//   3, an ellipse: centre (0-1), radii (2-3);
//   4, a segment: from (0-1), to (2-3), half thickness (4), cap (5: 0 butt, 1 round, 2 square);
//   5, the same with round caps, apart so that other segments' runs compile the caps out.
// Word 12 is the colour.
layout(std430, binding = 0) readonly buffer SpriteRecords {
    uint words[];
};

layout(std140, binding = 0) uniform CameraBlock {
    mat4 view;
    mat4 projection;
};

out vec2 v_local;         // the shape's own coordinates: from its centre, or along and across
out float v_coverage;     // geometry's interpolated coverage
flat out vec4 v_shape;    // what the fragment shader measures against, by kind
flat out float v_hole;    // a box ring's hole corner radius
flat out int v_kind;      // 0 geometry, 1 a stroke's piece, 2 box, 3 ellipse, 4 segment, 5 round-capped segment
out vec4 v_tint;

const int corner_of_vertex[6] = int[6](0, 1, 2, 0, 2, 3);
// The unit quad's corners in the sprite's order: (-x, +y), (-x, -y), (+x, -y), (+x, +y).
const vec2 corner_sign[4] = vec2[4](vec2(-1, 1), vec2(-1, -1), vec2(1, -1), vec2(1, 1));

float word(int i) {
    return uintBitsToFloat(words[i]);
}

void main() {
    int record = gl_VertexID / 6;
    int corner = corner_of_vertex[gl_VertexID - 6 * record];
    int base = 13 * record;
    float kind = word(base + 11);
    v_tint = unpackUnorm4x8(words[base + 12]);
    v_hole = 0.0;
    vec2 position;
    if (kind < 2.0) {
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
            } else {
                v_local = vec2(corner == 0 || corner == 3 ? -0.5 : 0.5,
                               (corner < 2 ? 1.0 : -1.0) * word(base + 8));
            }
        }
    } else {
        v_coverage = 1.0;
        // The margin in world units: the view's scale is the length of its first column.
        float margin = 0.75 / max(length(view[0].xy), 1e-6);
        vec2 a = vec2(word(base), word(base + 1));
        vec2 b = vec2(word(base + 2), word(base + 3));
        vec2 s = corner_sign[corner];
        if (kind < 4.0) {
            v_kind = kind < 3.0 ? 2 : 3;
            v_local = s * (b + margin);
            position = a + v_local;
            v_shape = vec4(b, word(base + 4), word(base + 5));
            v_hole = word(base + 6);
        } else {
            v_kind = kind < 5.0 ? 4 : 5;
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
    gl_Position = projection * view * vec4(position, 0.0, 1.0);
}
