// Shapes: lines, strokes, rectangle, rounded rectangle and circle outlines, triangles, polygons,
// circles and ellipses, on the sprite batch in call order with sprites. Smooth (the default):
// circles, ellipses, rings, boxes and lines are one record each whose coverage assets/shape.frag
// computes from the distance to the outline (push_shape_record); strokes, triangles and simple
// polygons are pieces whose coverage the record carries or the shader computes (SMOOTH STROKES,
// smooth_convex, smooth_concave, smooth_crossing). Hard-edged (set_shape_antialias(false)):
// solid geometry on texture 0, its white texel, four corners a record through
// push_sprite_corners, drawn as triangles 0, 1, 2 and 0, 2, 3. Leaves to the sprite renderer: storage, runs, flushing and its set-up assertion.
#include "canvas.h" // and vantrel.h

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

// THE THICKNESS RULE. A stroke straddles the mathematical outline, half its thickness on either
// side, for lines, strokes, rectangle outlines and circle outlines alike. Lines end square at
// their end points (butt). Strokes end with their caps (butt; square, half a thickness further;
// round, a half disc) and join with their joins: a miter while it is at most the stroke's
// miter_limit times the thickness and a bevel beyond, so a sharp turn never spikes; a bevel; a
// round join, the arc about the joint. draw_polyline is a stroke of butt caps and miters up to
// shape_miter_limit.
//
// ON OVERLAPS. Pieces of one stroke meet on shared edges whose corners are the same floats, so a
// translucent stroke blends each pixel once: the segments of a straight run share their end
// edges, and at a join both segments end on the line through the inner and the outer miter
// points (a bevel adds the triangle between them). Only where a segment is too short for its
// joins (the inner miter point would lie beyond half of either segment) does a join fall back to
// square ends at the joint plus the outer wedge, which overlap on the inner side.

namespace {

struct Segment {
    Vector2 dir;    // unit direction
    Vector2 normal; // dir turned a quarter: the "left" side of an edge
    float length;
};

// The two ends of a stroke's cross-section: left on the normal's side.
struct Edge {
    Vector2 left, right;
};

inline Vector2 add(Vector2 a, Vector2 b) {
    return Vector2{a.x + b.x, a.y + b.y};
}
inline Vector2 sub(Vector2 a, Vector2 b) {
    return Vector2{a.x - b.x, a.y - b.y};
}
inline Vector2 scale(Vector2 a, float s) {
    return Vector2{a.x * s, a.y * s};
}
inline bool equal(Vector2 a, Vector2 b) {
    return a.x == b.x && a.y == b.y;
}
// x - x is 0 for every finite x and NaN for an infinity or a NaN, and a sum of such terms is 0
// only when all are: one test a vector, with no branch a component and no trip through memory.
inline bool finite(float v) {
    return v - v == 0.0f;
}
inline bool finite(Vector2 v) {
    return (v.x - v.x) + (v.y - v.y) == 0.0f;
}
inline bool finite(Vector4 v) {
    return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) + (v.w - v.w) == 0.0f;
}
inline bool positive(float v) {
    return v > 0.0f && v - v == 0.0f;
}

// The sprite batch, or the sprite renderer's own assertion when sprites are not set up.
Batch *shape_batch() {
    if (sprite_batch == nullptr) {
        // draw_sprite_trans owns the set-up assertion and its message.
        draw_sprite_trans(0, Rect{0, 0, 1, 1}, MatrixIdentity(), Vector4{1, 1, 1, 1});
    }
    return sprite_batch;
}

// Whether shapes queued next are smooth: state of what is queued, like the blend mode.
bool shape_antialias = true;

// THE SMOOTH RECORDS, as assets/shape.vert reads their twelve words: word 11 is the kind.
constexpr float shape_box = 2.0f, shape_ellipse = 3.0f, shape_segment = 4.0f,
                shape_round_segment = 5.0f, shape_disc = 6.0f;
// Strokes' pieces among the geometry (below 2): a flat end, the half of one beyond its end, a
// round join's or cap's fringe.
constexpr float shape_flat_end = 1.5f, shape_outer_end = 1.5625f, shape_round_fringe = 1.75f;

// A disc of radius about centre, less a hole of hole_radius (0: filled): a circle or a ring,
// measured in pixels by assets/shape.vert.
void push_disc(Batch *batch, Vector2 centre, float radius, float hole_radius, Vector4 colour) {
    const float words[12] = {centre.x, centre.y, radius, hole_radius, 0.0f, 0.0f,
                             0.0f,     0.0f,     0.0f,   0.0f,        0.0f, shape_disc};
    push_shape_record(batch, words, colour);
}

// A box of half extents `half` about centre, corners rounded by radius; as a ring, `inset` taken
// off every side (0: filled), the hole's corners rounded by hole_radius.
void push_box(Batch *batch, Vector2 centre, Vector2 half, float radius, float inset,
              float hole_radius, Vector4 colour) {
    const float words[12] = {centre.x, centre.y, half.x, half.y, radius, inset,
                             hole_radius, 0.0f, 0.0f, 0.0f, 0.0f, shape_box};
    push_shape_record(batch, words, colour);
}

[[gnu::always_inline]] inline void push(Batch *batch, Vector2 a, Vector2 b, Vector2 c, Vector2 d,
                                        Vector4 colour) {
    const Vector2 corners[4] = {a, b, c, d};
    push_sprite_corners(batch, 0, Rect{0, 0, 1, 1}, corners, colour);
}

// A segment's quad between its start and end edges: the left side, then the right back.
[[gnu::always_inline]] inline void push_quad(Batch *batch, Edge start, Edge end, Vector4 colour) {
    push(batch, start.left, end.left, end.right, start.right, colour);
}

[[gnu::always_inline]] inline Segment segment(Vector2 from, Vector2 to) {
    Vector2 d = sub(to, from);
    float length = std::sqrt(d.x * d.x + d.y * d.y);
    Vector2 dir = scale(d, 1.0f / length);
    return Segment{dir, Vector2{-dir.y, dir.x}, length};
}

[[gnu::always_inline]] inline Edge butt(Vector2 at, const Segment &s, float half) {
    Vector2 offset = scale(s.normal, half);
    return Edge{add(at, offset), sub(at, offset)};
}

// The arc about `at` from `from` to `to` (both half away from it), the short way round, as a fan
// from apex: the wedge of a round join or a round cap's half disc (from and to opposite: the
// half turn on the side of `bulge`).
void arc_fan(Batch *batch, Vector2 apex, Vector2 at, Vector2 from, Vector2 to, Vector2 bulge,
             float half, Vector4 colour) {
    double a0 = std::atan2(from.y - at.y, from.x - at.x);
    double a1 = std::atan2(to.y - at.y, to.x - at.x);
    double sweep = a1 - a0;
    double mid = std::atan2(bulge.y, bulge.x);
    // Of the two ways round, the one whose middle faces the bulge.
    while (sweep > M_PI) {
        sweep -= 2.0 * M_PI;
    }
    while (sweep < -M_PI) {
        sweep += 2.0 * M_PI;
    }
    double centre = a0 + 0.5 * sweep;
    if (std::cos(centre - mid) < 0.0) {
        sweep += sweep > 0.0 ? -2.0 * M_PI : 2.0 * M_PI;
    }
    uint32_t steps = static_cast<uint32_t>(
        std::ceil(std::fabs(sweep) / (2.0 * M_PI) * circle_segments(half)));
    steps = steps < 1 ? 1 : steps;
    Vector2 previous = from;
    for (uint32_t k = 1; k <= steps; k += 2) {
        auto rim_at = [&](uint32_t i) {
            if (i >= steps) {
                return to;
            }
            double angle = a0 + sweep * i / steps;
            return Vector2{static_cast<float>(at.x + half * std::cos(angle)),
                           static_cast<float>(at.y + half * std::sin(angle))};
        };
        Vector2 middle = rim_at(k), last = rim_at(k + 1);
        push(batch, apex, previous, middle, last, colour);
        previous = last;
    }
}

// What fills a turn's outer side between the two segments' ends, from apex (the joint, or the
// shared inner point): a bevel's triangle or a round join's fan.
void wedge(Batch *batch, Vector2 apex, Vector2 at, Vector2 outer_in, Vector2 outer_out,
           Vector2 bulge, float half, LineJoin kind, Vector4 colour) {
    if (kind == JOIN_ROUND) {
        arc_fan(batch, apex, at, outer_in, outer_out, bulge, half, colour);
    } else {
        push(batch, apex, outer_in, outer_out, outer_out, colour);
    }
}

// The join at `at` of segment `in` (ending there) and `out` (starting there): the edge that ends
// `in`, the edge that starts `out`, and whatever fills the turn's outer side.
void join(Batch *batch, Vector2 at, const Segment &in, const Segment &out, float half,
          LineJoin kind, float miter_limit, Vector4 colour, Edge *end_in, Edge *start_out) {
    float dot = in.dir.x * out.dir.x + in.dir.y * out.dir.y;
    // Positive when `out` turns to the left of `in`: the left side is then the inner one.
    float cross = in.dir.x * out.dir.y - in.dir.y * out.dir.x;
    float denom = 1.0f + dot;
    // The miter is 1 / sin(turn / 2) thicknesses long, and 1 + dot is 2 sin^2(turn / 2).
    bool miter = kind == JOIN_MITER && denom >= 2.0f / (miter_limit * miter_limit);
    // The inner miter point lies half * tan(turn / 2) along each segment from the joint. The
    // tangent is taken as sqrt((1 - dot) / (1 + dot)), not |cross| / (1 + dot): near a reversal
    // both terms of that quotient are rounding noise (cross 0 over 1 + dot = 1.2e-7), which put
    // the inner point on the joint and dropped a sliver of the stroke, where this form grows
    // without bound and an exact reversal and a nearly exact one take the same branch.
    float reach = 0.5f * std::fmin(in.length, out.length);
    bool shared = denom > 0.0f && half * half * (1.0f - dot) <= reach * reach * denom;
    bool left_inner = cross > 0.0f;
    Edge in_butt = butt(at, in, half), out_butt = butt(at, out, half);
    Vector2 outer_in = left_inner ? in_butt.right : in_butt.left;
    Vector2 outer_out = left_inner ? out_butt.right : out_butt.left;
    // Where the outer side bulges: away from both segments.
    Vector2 bulge = sub(in.dir, out.dir);
    Vector2 m = {0.0f, 0.0f}; // the joint to the left miter point
    if (miter || shared) {
        m = scale(add(in.normal, out.normal), half / denom);
    }
    Vector2 inner = left_inner ? add(at, m) : sub(at, m);
    Vector2 outer = left_inner ? sub(at, m) : add(at, m);
    if (shared) {
        if (miter) {
            *end_in = left_inner ? Edge{inner, outer} : Edge{outer, inner};
            *start_out = *end_in;
            return;
        }
        *end_in = left_inner ? Edge{inner, outer_in} : Edge{outer_in, inner};
        *start_out = left_inner ? Edge{inner, outer_out} : Edge{outer_out, inner};
        wedge(batch, inner, at, outer_in, outer_out, bulge, half, kind, colour);
        return;
    }
    *end_in = in_butt;
    *start_out = out_butt;
    if (miter) {
        push(batch, at, outer_in, outer, outer_out, colour);
    } else {
        wedge(batch, at, at, outer_in, outer_out, bulge, half, kind, colour);
    }
}

// The next point after i that differs from points[i], or end.
inline uint32_t next_distinct(const Vector2 *points, uint32_t i, uint32_t end) {
    uint32_t j = i + 1;
    while (j < end && equal(points[j], points[i])) {
        j++;
    }
    return j;
}

// Rim points of an ellipse (a circle when both radii agree), counter-clockwise in the maths
// sense from angle 0, by rotating a unit vector in doubles: thousands of steps stay far under a
// thousandth of a pixel, where floats would drift by pixels on a large circle.
struct Rim {
    double c, s, step_c, step_s;
    Vector2 centre, radii;
};

// A program draws many circles of one size: the step of the last segment count is kept, so each
// of them costs no sine and cosine.
Rim rim(Vector2 centre, Vector2 radii, uint32_t segments) {
    static uint32_t step_segments = 0;
    static double step_c = 1.0, step_s = 0.0;
    if (segments != step_segments) {
        double step = 2.0 * M_PI / segments;
        step_c = std::cos(step);
        step_s = std::sin(step);
        step_segments = segments;
    }
    return Rim{1.0, 0.0, step_c, step_s, centre, radii};
}

inline Vector2 rim_next(Rim *r) {
    Vector2 point = {static_cast<float>(r->centre.x + r->radii.x * r->c),
                     static_cast<float>(r->centre.y + r->radii.y * r->s)};
    double c = r->c * r->step_c - r->s * r->step_s;
    r->s = r->s * r->step_c + r->c * r->step_s;
    r->c = c;
    return point;
}

// A filled ellipse as a fan: each record is the centre and three rim points, two triangles. The
// last rim point is the first one again, so the fan closes on the same floats it opened with.
void fan(Batch *batch, Vector2 centre, Vector2 radii, Vector4 colour) {
    uint32_t segments = circle_segments(std::fmax(radii.x, radii.y));
    Rim r = rim(centre, radii, segments);
    Vector2 first = rim_next(&r), previous = first;
    for (uint32_t k = 0; k < segments; k += 2) {
        Vector2 middle = rim_next(&r);
        Vector2 last = k + 2 == segments ? first : rim_next(&r);
        push(batch, centre, previous, middle, last, colour);
        previous = last;
    }
}

} // namespace

static uint32_t segments_for(float radius) {
    if (!(radius > circle_max_gap)) {
        return circle_min_segments;
    }
    if (!std::isfinite(radius)) {
        return circle_max_segments;
    }
    // An edge of a regular n-gon inscribed in a circle of radius r lies r (1 - cos(pi / n)) =
    // 2 r sin^2(pi / 2n) inside the circle at its middle; the sine form keeps precision when r is
    // large and the angle tiny.
    double half_angle = std::asin(std::sqrt(circle_max_gap / (2.0 * radius)));
    double needed = std::ceil(M_PI / (2.0 * half_angle));
    if (needed >= circle_max_segments) {
        return circle_max_segments;
    }
    // A multiple of four keeps the polygon symmetric about both axes.
    uint32_t segments = (static_cast<uint32_t>(needed) + 3u) & ~3u;
    return segments < circle_min_segments ? circle_min_segments : segments;
}

// The count for the last radius asked is kept, for the same reason as the rim's step.
uint32_t circle_segments(float radius) {
    static float last_radius = 0.0f;
    static uint32_t last_segments = circle_min_segments;
    if (!(radius == last_radius)) {
        last_radius = radius;
        last_segments = segments_for(radius);
    }
    return last_segments;
}

void draw_line(Vector2 from, Vector2 to, float thickness, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(from) || !finite(to) || !positive(thickness) || !finite(colour) ||
        equal(from, to)) {
        return;
    }
    if (shape_antialias) {
        const float words[12] = {from.x, from.y, to.x, to.y, 0.5f * thickness, 0.0f,
                                 0.0f,   0.0f,   0.0f, 0.0f, 0.0f,             shape_segment};
        push_shape_record(batch, words, colour);
        return;
    }
    // The normal scaled to half the thickness in one division.
    float dx = to.x - from.x, dy = to.y - from.y;
    float scale = 0.5f * thickness / std::sqrt(dx * dx + dy * dy);
    Vector2 offset = {-dy * scale, dx * scale};
    push(batch, add(from, offset), add(to, offset), sub(to, offset), sub(from, offset), colour);
}

// Where a stroke's points end: a closed stroke that repeats its first point at the end closes
// once, not twice.
static uint32_t stroke_end(const Vector2 *points, uint32_t count, bool closed) {
    uint32_t end = count;
    while (closed && end > 1 && equal(points[end - 1], points[0])) {
        end--;
    }
    return end;
}

// A stroke's hard-edged geometry: its segments, joins and caps, pieces meeting on shared edges.
static void stroke_geometry(Batch *batch, const Vector2 *points, uint32_t count, Stroke stroke,
                            Vector4 colour, bool closed) {
    uint32_t end = stroke_end(points, count, closed);
    uint32_t b = next_distinct(points, 0, end);
    if (b == end) {
        return; // every point the same
    }
    float half = 0.5f * stroke.thickness;
    Segment s = segment(points[0], points[b]);
    // Closed and with a corner to go round: the first point is a join like every other.
    Segment closing = {};
    Edge closing_end = {}, start = butt(points[0], s, half);
    closed = closed && next_distinct(points, b, end) != end;
    if (closed) {
        closing = segment(points[end - 1], points[0]);
        join(batch, points[0], closing, s, half, stroke.join, stroke.miter_limit, colour,
             &closing_end, &start);
    } else if (stroke.cap == CAP_SQUARE) {
        start = butt(sub(points[0], scale(s.dir, half)), s, half);
    } else if (stroke.cap == CAP_ROUND) {
        arc_fan(batch, points[0], points[0], start.right, start.left, scale(s.dir, -1.0f), half,
                colour);
    }
    for (;;) {
        uint32_t c = next_distinct(points, b, end);
        if (c == end) {
            break;
        }
        Segment next = segment(points[b], points[c]);
        Edge end_in, start_out;
        join(batch, points[b], s, next, half, stroke.join, stroke.miter_limit, colour, &end_in,
             &start_out);
        push_quad(batch, start, end_in, colour);
        start = start_out;
        s = next;
        b = c;
    }
    if (!closed) {
        Vector2 last = stroke.cap == CAP_SQUARE ? add(points[b], scale(s.dir, half)) : points[b];
        Edge finish = butt(last, s, half);
        push_quad(batch, start, finish, colour);
        if (stroke.cap == CAP_ROUND) {
            arc_fan(batch, points[b], points[b], finish.left, finish.right, s.dir, half, colour);
        }
        return;
    }
    Edge end_in, start_out;
    join(batch, points[b], s, closing, half, stroke.join, stroke.miter_limit, colour, &end_in,
         &start_out);
    push_quad(batch, start, end_in, colour);
    push_quad(batch, start_out, closing_end, colour);
}

static void smooth_stroke(Batch *batch, const Vector2 *points, uint32_t count, Stroke stroke,
                          Vector4 colour, bool closed);

// IN PIXELS. Smooth strokes and fills are built with fringes half a pixel either side of their
// outlines and with tolerances in pixels (a join's reach, an arc's chords). Under a zoomed camera
// their points are taken into pixels first (times the pixels a world unit spans), the geometry
// is built there, and its records are taken back into the world as they are written: a fringe
// stays one pixel wide at any zoom, where in world units a camera's zoom of 2.5 blurred it over
// 2.5 pixels and one of 0.6 left them a stair. At a zoom of 1 nothing is scaled. Rotation
// keeps pixels' size, so only the zoom counts.
static float units_per_pixel = 1.0f; // for the geometry being built; 1: built in world units

static GrowList<Vector2> pixel_points = {};

// `points` in pixels, for the geometry built next: themselves at a zoom of 1.
static const Vector2 *begin_pixels(const Vector2 *points, uint32_t count) {
    float zoom = camera_pixels_per_unit();
    if (zoom == 1.0f) {
        return points;
    }
    units_per_pixel = 1.0f / zoom;
    pixel_points.count = 0;
    for (uint32_t i = 0; i < count; i++) {
        grow_list_append(&pixel_points, scale(points[i], zoom));
    }
    return pixel_points.items;
}

static void end_pixels() {
    units_per_pixel = 1.0f;
}

// A corner built in pixels, back in the world.
static inline Vector2 to_world(Vector2 p) {
    return units_per_pixel == 1.0f ? p : scale(p, units_per_pixel);
}

void draw_stroke(const Vector2 *points, uint32_t count, Stroke stroke, Vector4 colour,
                 bool closed) {
    Batch *batch = shape_batch();
    if (points == nullptr || count < 2 || !positive(stroke.thickness) || !finite(colour) ||
        std::isnan(stroke.miter_limit) || static_cast<uint32_t>(stroke.cap) > CAP_SQUARE ||
        static_cast<uint32_t>(stroke.join) > JOIN_BEVEL) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!finite(points[i])) {
            return;
        }
    }
    // One open segment, smooth: a single record with its caps, as draw_line draws it.
    if (shape_antialias && count == 2 && !closed && !equal(points[0], points[1])) {
        float cap = stroke.cap == CAP_ROUND ? 1.0f : stroke.cap == CAP_SQUARE ? 2.0f : 0.0f;
        const float words[12] = {points[0].x, points[0].y, points[1].x, points[1].y,
                                 0.5f * stroke.thickness, cap, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f,
                                 stroke.cap == CAP_ROUND ? shape_round_segment : shape_segment};
        push_shape_record(batch, words, colour);
        return;
    }
    if (shape_antialias) {
        const Vector2 *pixels = begin_pixels(points, count);
        stroke.thickness /= units_per_pixel;
        smooth_stroke(batch, pixels, count, stroke, colour, closed);
        end_pixels();
        return;
    }
    stroke_geometry(batch, points, count, stroke, colour, closed);
}

void draw_polyline(const Vector2 *points, uint32_t count, float thickness, Vector4 colour,
                   bool closed) {
    draw_stroke(points, count, Stroke{thickness, CAP_BUTT, JOIN_MITER, shape_miter_limit}, colour,
                closed);
}

// Smooth geometry: four corners in the sprite's order and each corner's coverage, interpolated.
static void push_geometry(Batch *batch, const Vector2 corners[4], const float coverage[4],
                          Vector4 colour) {
    const Vector2 c[4] = {to_world(corners[0]), to_world(corners[1]), to_world(corners[2]),
                          to_world(corners[3])};
    const float words[12] = {c[0].x,      c[0].y,      c[1].x,      c[1].y,
                             c[2].x,      c[2].y,      c[3].x,      c[3].y,
                             coverage[0], coverage[1], coverage[2], coverage[3]};
    push_shape_record(batch, words, colour);
}

// SMOOTH STROKES. A stroke's segments are drawn as pieces whose coverage the fragment shader
// computes exactly, the box filter across the segment's slab (assets/shape.vert's kind 1.25),
// each piece bounded by cuts it shares with the next (the same floats), so a translucent stroke
// blends once, as the hard-edged stroke does; a flat end is the slab times the fall over the
// pixel either side of the end (kind 1.5). What a slab cannot say, the outer side of a join and
// a round cap, is geometry whose corners carry their coverage, a plateau of 1 out to half a pixel
// inside the outline and a fringe falling to 0 half a pixel outside, as smooth_convex draws.
// Exact slabs keep thin strokes' ink (coverage scaled, never widened) and hold a diagonal
// one-pixel line to its true coverage, which a linear fringe across the stroke misses by 20/255.
// Per-segment distance records (draw_line's) would overlap at every join, and a fringe round the
// whole outline is a fill of its own that a 10k-point plot cannot afford. Strokes thinner than a
// pixel end their segments square at each joint, overlapping within their width on the inner
// side of a turn; their joins are smaller than the pixel that shows them.
struct Profile {
    float h, a, b; // half the thickness, the plateau's and the fringe's half widths
};

// A cut across a stroke, left to right: up to five points. bitten: it cuts into the slab's
// corner (a join's inner side), so the slab is a fan from its middle, not from a corner.
struct Cut {
    Vector2 at[5];
    uint32_t count;
    bool bitten;
};

static Profile profile(float thickness) {
    float h = 0.5f * thickness;
    return Profile{h, std::fabs(h - 0.5f), h + 0.5f};
}

[[gnu::always_inline]] static inline void piece(Batch *batch, Vector2 c0, Vector2 c1, Vector2 c2,
                                                Vector2 c3, float k0, float k1, float k2, float k3,
                                                Vector4 colour) {
    const Vector2 c[4] = {c0, c1, c2, c3};
    const float k[4] = {k0, k1, k2, k3};
    push_geometry(batch, c, k, colour);
}

static Cut butt_cut(Vector2 at, const Segment &s, const Profile &w) {
    Edge e = butt(at, s, w.b);
    return Cut{{e.left, e.right, {}, {}, {}}, 2, false};
}

// A butt cut beside a fan about `at` (a round cap or join, a join's pieces at a sharp turn): it
// passes through the fan's own points on the line, at and a and b either side, because the
// rasteriser snaps each edge's ends to its grid, and a straight edge beside collinear ones then
// leaves a pixel whose centre lies on the line in neither (a hole of 255 in a 7.5-px stroke).
static Cut fan_cut(Vector2 at, const Segment &s, const Profile &w) {
    Vector2 na = scale(s.normal, w.a), nb = scale(s.normal, w.b);
    if (w.a > 0.0f) {
        return Cut{{add(at, nb), add(at, na), at, sub(at, na), sub(at, nb)}, 5, true};
    }
    return Cut{{add(at, nb), at, sub(at, nb), {}, {}}, 3, true};
}

// A segment's slab between two cuts: the polygon of both, as a fan from its first point.
static void body(Batch *batch, const Segment &s, Vector2 on_line, const Cut &from, const Cut &to,
                 const Profile &w, Vector4 colour) {
    Vector2 n = scale(s.normal, 1.0f / w.h);
    float offset = on_line.x * n.x + on_line.y * n.y;
    Vector2 polygon[10];
    uint32_t count = 0;
    for (uint32_t i = 0; i < from.count; i++) {
        polygon[count++] = to_world(from.at[i]);
    }
    for (uint32_t i = to.count; i-- > 0;) {
        polygon[count++] = to_world(to.at[i]);
    }
    // Across in half thicknesses is the same measured in the world: the normal grows as the
    // points shrink.
    if (units_per_pixel != 1.0f) {
        n = scale(n, 1.0f / units_per_pixel);
    }
    if (from.bitten || to.bitten) {
        Vector2 middle = to_world(sub(on_line, scale(s.dir, 0.5f * s.length)));
        for (uint32_t i = 0; i < count; i += 2) {
            Vector2 c1 = polygon[(i + 1) % count], c2 = polygon[(i + 2) % count];
            if (i + 1 == count) {
                c2 = c1;
            }
            const float words[12] = {middle.x, middle.y, polygon[i].x, polygon[i].y, c1.x, c1.y,
                                     c2.x, c2.y, n.x, n.y, offset, 1.25f};
            push_shape_record(batch, words, colour);
        }
        return;
    }
    for (uint32_t i = 1; i + 1 < count; i += 2) {
        Vector2 last = polygon[i + 2 < count ? i + 2 : i + 1];
        const float words[12] = {polygon[0].x, polygon[0].y, polygon[i].x, polygon[i].y,
                                 polygon[i + 1].x, polygon[i + 1].y, last.x, last.y,
                                 n.x, n.y, offset, 1.25f};
        push_shape_record(batch, words, colour);
    }
}

// A butt or square end: from the cut at `back` to `front`, half a pixel either side of the end.
// outer_half: only the half beyond the end, back at the end itself (kind 1.5625).
static void flat_end(Batch *batch, Vector2 back, Vector2 front, const Segment &s,
                     const Profile &w, Vector4 colour, bool outer_half = false) {
    Vector2 nb = scale(s.normal, w.b);
    Vector2 c0 = to_world(add(back, nb)), c1 = to_world(add(front, nb)),
            c2 = to_world(sub(front, nb)), c3 = to_world(sub(back, nb));
    const float words[12] = {c0.x, c0.y, c1.x, c1.y, c2.x, c2.y, c3.x, c3.y,
                             w.b / w.h, 0.0f, 0.0f, outer_half ? shape_outer_end : shape_flat_end};
    push_shape_record(batch, words, colour);
}

// The arc about `at` from direction `from` to `to` (unit vectors), the short way round or, for
// opposite directions, the half turn facing `bulge`: a plateau fan from apex to radius a and a
// fringe from a to b. Its chords stay within 0.05 px of the arc, and the rim points between the
// ends sit outside it by half that, so a chord is as far inside on average as its ends are out.
// Its first and last rim points are at + from * r and at + to * r exactly, the floats of the
// cuts beside it.
static void round_piece(Batch *batch, Vector2 apex, Vector2 at, Vector2 from, Vector2 to,
                        Vector2 bulge, const Profile &w, Vector4 colour) {
    double a0 = std::atan2(from.y, from.x);
    double sweep = std::atan2(to.y, to.x) - a0;
    while (sweep > M_PI) {
        sweep -= 2.0 * M_PI;
    }
    while (sweep < -M_PI) {
        sweep += 2.0 * M_PI;
    }
    if (std::cos(a0 + 0.5 * sweep - std::atan2(bulge.y, bulge.x)) < 0.0) {
        sweep += sweep > 0.0 ? -2.0 * M_PI : 2.0 * M_PI;
    }
    double step = 2.0 * std::acos(std::fmax(-1.0, 1.0 - 0.05 / w.b));
    uint32_t steps = static_cast<uint32_t>(std::ceil(std::fabs(sweep) / step));
    steps = steps < 1 ? 1 : steps;
    double out = 2.0 / (1.0 + std::cos(0.5 * sweep / steps));
    float p = std::fmin(1.0f, 2.0f * w.h);
    Vector2 last_a = add(at, scale(from, w.a)), last_b = add(at, scale(from, w.b));
    for (uint32_t k = 1; k <= steps; k++) {
        Vector2 next_a, next_b;
        if (k == steps) {
            next_a = add(at, scale(to, w.a));
            next_b = add(at, scale(to, w.b));
        } else {
            double angle = a0 + sweep * k / steps;
            Vector2 d = {static_cast<float>(out * std::cos(angle)),
                         static_cast<float>(out * std::sin(angle))};
            next_a = add(at, scale(d, w.a));
            next_b = add(at, scale(d, w.b));
        }
        if (w.a > 0.0f) {
            piece(batch, apex, last_a, next_a, next_a, p, p, p, p, colour);
        }
        if (w.h >= 0.5f) {
            // The fringe's coverage from the distance to `at`, exact: a linear fall from a to b
            // was 11/255 off at 45 degrees, and 21 where a rim point sat outside the arc.
            const Vector2 c[4] = {to_world(last_a), to_world(last_b), to_world(next_b),
                                  to_world(next_a)};
            Vector2 centre = to_world(at);
            const float words[12] = {c[0].x,   c[0].y,   c[1].x, c[1].y, c[2].x, c[2].y,
                                     c[3].x,   c[3].y,   centre.x, centre.y,
                                     w.h * units_per_pixel, shape_round_fringe};
            push_shape_record(batch, words, colour);
        } else {
            piece(batch, last_a, last_b, next_b, next_a, p, 0, 0, p, colour);
        }
        last_a = next_a;
        last_b = next_b;
    }
}

// EXACT CORNERS. Where a miter join's pieces carry their coverage at their corners, each corner
// takes the share of a pixel centred on it that the stroke covers there, not a plateau of 1 and
// a fringe of 0: at a tip or an inner corner the two edges' shares multiply, and a stroke a
// pixel or two wide is all tip and corner. The pixel is taken as the disc of its area, which a
// camera's rotation leaves as it is (the records are in the world's units, the pixels on the
// screen's axes); against the square it is within 6/255 on a straight edge at any angle.
struct JoinOutline {
    Vector2 at[7]; // the segments' halves either side, to the far ends, round the joint
    uint32_t count;
};

// atan2 to 1e-5 radians (an odd polynomial on the octant) for the sectors below: with std::atan2
// a 10k-point zigzag of sharp one-pixel miters took 90 ms to queue, with this 50.
static float quick_atan2(float y, float x) {
    float ax = std::fabs(x), ay = std::fabs(y);
    float high = std::fmax(ax, ay);
    if (high == 0.0f) {
        return 0.0f;
    }
    float t = std::fmin(ax, ay) / high, t2 = t * t;
    float r = ((-0.0464964749f * t2 + 0.15931422f) * t2 - 0.327622764f) * t2 * t + t;
    if (ay > ax) {
        r = static_cast<float>(M_PI / 2) - r;
    }
    if (x < 0.0f) {
        r = static_cast<float>(M_PI) - r;
    }
    return y < 0.0f ? -r : r;
}

// Twice the signed area of the unit-area disc about the origin inside the triangle (0, a, b).
static float disc_wedge(Vector2 a, Vector2 b) {
    constexpr float r2 = static_cast<float>(1.0 / M_PI);
    Vector2 d = sub(b, a);
    // |a + t d|^2 = r2 at t = (-ad -+ root) / dd.
    float dd = d.x * d.x + d.y * d.y, ad = a.x * d.x + a.y * d.y;
    float disc = ad * ad - dd * (a.x * a.x + a.y * a.y - r2);
    float cuts[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    uint32_t count = 1;
    if (disc > 0.0f && dd > 0.0f) {
        float root = std::sqrt(disc);
        for (float t : {(-ad - root) / dd, (-ad + root) / dd}) {
            if (t > 0.0f && t < 1.0f) {
                cuts[count++] = t;
            }
        }
    }
    cuts[count++] = 1.0f;
    float twice = 0.0f;
    for (uint32_t i = 0; i + 1 < count; i++) {
        Vector2 p = add(a, scale(d, cuts[i])), q = add(a, scale(d, cuts[i + 1]));
        Vector2 m = scale(add(p, q), 0.5f);
        float cross = p.x * q.y - p.y * q.x;
        if (m.x * m.x + m.y * m.y <= r2) {
            twice += cross;
        } else {
            twice += r2 * quick_atan2(cross, p.x * q.x + p.y * q.y);
        }
    }
    return twice;
}

// A miter join's outline about `at`, n_in and n_out the outer side's normals: from the far end
// of `in` round the outer miter point to the far end of `out` and back by the inner one.
static JoinOutline miter_outline(Vector2 at, const Segment &in, const Segment &out, Vector2 n_in,
                                 Vector2 n_out, float denom, float h) {
    Vector2 m = scale(add(n_in, n_out), h / denom);
    Vector2 back = sub(at, scale(in.dir, in.length)), front = add(at, scale(out.dir, out.length));
    return JoinOutline{{add(back, scale(n_in, h)), add(at, m), add(front, scale(n_out, h)),
                        sub(front, scale(n_out, h)), sub(at, m), sub(back, scale(n_in, h))},
                       6};
}

// The same with a bevel: its line from the outer corner of `in` to that of `out`.
static JoinOutline bevel_outline(Vector2 at, const Segment &in, const Segment &out, Vector2 n_in,
                                 Vector2 n_out, float denom, float h) {
    JoinOutline o = miter_outline(at, in, out, n_in, n_out, denom, h);
    Vector2 outer_out = add(at, scale(n_out, h));
    o.at[1] = add(at, scale(n_in, h));
    for (uint32_t i = 6; i > 2; i--) {
        o.at[i] = o.at[i - 1];
    }
    o.at[2] = outer_out;
    o.count = 7;
    return o;
}

// The share of the pixel centred on `centre` that the outline covers: the sum over its edges
// holds for an outline that is not convex (the inner corner) as for one that is.
static float covered(const JoinOutline &o, Vector2 centre) {
    float twice = 0.0f;
    for (uint32_t i = 0; i < o.count; i++) {
        twice += disc_wedge(sub(o.at[i], centre), sub(o.at[i + 1 < o.count ? i + 1 : 0], centre));
    }
    return std::fmin(1.0f, 0.5f * std::fabs(twice));
}

// A point of a join's pieces with the coverage it carries.
struct Corner {
    Vector2 at;
    float coverage;
};

static Corner exact_corner(const JoinOutline &o, Vector2 at) {
    return Corner{at, covered(o, at)};
}

[[gnu::always_inline]] static inline void piece(Batch *batch, Corner c0, Corner c1, Corner c2,
                                                Corner c3, Vector4 colour) {
    piece(batch, c0.at, c1.at, c2.at, c3.at, c0.coverage, c1.coverage, c2.coverage, c3.coverage,
          colour);
}

// A rhombus where two edges' shares multiply (an inner corner's uncovered shares), from `whole`
// where both are whole (or both 0) through its side corners to `none`, about `centre` where the
// edges cross, drawn as triangles exact at their corners. Against the product of two straight
// falls, four triangles about the centre are 16/255 out halfway along each spoke. Where the
// edges meet at a right angle or wider, six triangles, two of their corners on the diagonal
// from whole to none 0.45 of the way from the centre, come within 13; at a sharper tip the
// product itself is off (a 45-degree tip covers an eighth of its pixel, the product a quarter)
// and the centre, exact, is the corner to keep: four triangles about it, and its spoke to whole
// split halfway. `beside`, if given, are two more corners, each making a triangle with whole and
// a side corner, that ride in the records about whole.
static void rhombus_pieces(Batch *batch, Corner whole, Corner side_in, Vector2 none,
                           Corner side_out, Vector2 centre, bool sharp, bool outer,
                           const Corner *beside, const JoinOutline &o, Vector4 colour) {
    auto about_whole = [&](Corner next) {
        if (beside != nullptr) {
            piece(batch, whole, beside[0], side_in, next, colour);
            piece(batch, whole, next, side_out, beside[1], colour);
        } else {
            piece(batch, whole, side_in, next, side_out, colour);
        }
    };
    if (sharp) {
        // Beyond a tip the far corner comes in a fifth of the way (outside both slabs: nothing
        // is left uncovered that they would cover); an inner corner's is the slabs' own.
        Corner far = exact_corner(o, outer ? add(centre, scale(sub(none, centre), 0.8f)) : none);
        Corner core = exact_corner(o, scale(add(whole.at, centre), 0.5f));
        Corner middle = exact_corner(o, centre);
        about_whole(core);
        piece(batch, core, side_in, middle, side_out, colour);
        piece(batch, middle, side_in, far, side_out, colour);
        return;
    }
    Corner p = exact_corner(o, add(centre, scale(sub(whole.at, centre), 0.45f)));
    Corner q = exact_corner(o, add(centre, scale(sub(none, centre), 0.45f)));
    about_whole(p);
    piece(batch, p, side_in, q, side_out, colour);
    piece(batch, q, side_in, exact_corner(o, none), side_out, colour);
}

// A bevel's two outer corners, where its line meets either side, each a tip of its own: the
// rhombus about it between the side's and the bevel's plateau and fringe lines, as a miter's
// (whole on both plateaus, `side` on the side's fringe, `edge` on the bevel's, `none` on both
// fringes). None where the two rhombi would overlap along the bevel, as on a thin stroke's.
struct BevelCorners {
    Vector2 corner[2], whole[2], side[2], edge[2], none[2];
};

static bool bevel_corners(Vector2 at, Vector2 n_in, Vector2 n_out, Vector2 u, float h,
                          BevelCorners *b) {
    const Vector2 normals[2] = {n_in, n_out};
    for (int i = 0; i < 2; i++) {
        Vector2 n = normals[i], p = add(at, scale(n, h));
        float c = n.x * u.x + n.y * u.y;
        // x = p + alpha n + beta u lies d_n past the side and d_u past the bevel for
        // alpha = (d_n - c d_u) / (1 - c^2), beta = (d_u - c d_n) / (1 - c^2).
        float apart = 0.5f / (1.0f - c), together = 0.5f / (1.0f + c);
        b->corner[i] = p;
        b->whole[i] = sub(p, scale(add(n, u), together));
        b->none[i] = add(p, scale(add(n, u), together));
        b->side[i] = add(p, scale(sub(n, u), apart));
        b->edge[i] = sub(p, scale(sub(n, u), apart));
    }
    Vector2 along = sub(b->corner[1], b->corner[0]), gap = sub(b->edge[1], b->edge[0]);
    return gap.x * along.x + gap.y * along.y > 0.0f;
}

// The cosine of the gentlest turn whose miter is drawn as rhombi exact at their corners
// (EXACT CORNERS), about 22 degrees: below it a blunt tip's coverage is nearer one edge's than
// the product, and the plateau-and-fringe pieces did as well (a 1-px miter of 20 degrees within
// 17/255 of cairo beyond its own error either way) or better (an 8-px one 12 against 15).
static constexpr float exact_turn = 0.93f;

// The largest turn a join leaves unfilled (smooth_join): its sine, and for a bevel or a round
// join the most that a miter reaches past them, in pixels.
static constexpr float gentle_turn = 0.125f, gentle_reach = 1.0f / 64.0f;

// A join's cuts and what fills its outer side, for strokes of a pixel or more. The inner side
// ends both slabs on the line through the joint and the inner miter points. The outer side: a
// miter's slabs end on the rhombus about its tip (EXACT CORNERS), or where a segment is too
// short for that on the plateau's miter point, half a pixel inside the stroke's, and a bevel
// from half a pixel beyond the stroke's miter point along either normal closes it, as
// smooth_convex's corners do; a bevel's outline has two corners, each moved in (plateau) and
// out (fringe) along its own miter; a round join is an arc. A segment too short for that (the
// inner miter point beyond half of it) ends square at the joint and the pieces overlap on the
// inner side, as the hard-edged join does.
static void smooth_join(Batch *batch, Vector2 at, const Segment &in, const Segment &out,
                        const Profile &w, LineJoin kind, float miter_limit, Vector4 colour,
                        Cut *end_in, Cut *start_out) {
    float dot = in.dir.x * out.dir.x + in.dir.y * out.dir.y;
    float cross = in.dir.x * out.dir.y - in.dir.y * out.dir.x;
    float denom = 1.0f + dot;
    float reach = 0.5f * std::fmin(in.length, out.length);
    bool shared = denom > 0.0f && w.b * w.b * (1.0f - dot) <= reach * reach * denom;
    bool left_inner = cross > 0.0f;
    bool miter = kind == JOIN_MITER && denom >= 2.0f / (miter_limit * miter_limit);
    // A miter reaches h (1 - dot) / 2 cos(turn / 2) past a bevel, and a round join between them.
    bool gentle = shared && dot > 0.0f && std::fabs(cross) <= gentle_turn &&
                  (miter || w.h * (1.0f - dot) <= gentle_reach * 2.0f * std::sqrt(0.5f * denom));
    if (w.h < 0.5f && !gentle) {
        // Thinner than a pixel, no join: each segment ends square at the joint. Where its
        // segments are long enough for a join, each also takes the half of a butt end's fall
        // that lies beyond the joint, as a stroke's end does: without it a sharp turn left the
        // pixel beyond both ends at 0 (a zigzag of right angles and 135-degree turns 129/255 off
        // cairo at half a pixel, now 43; 215 at 0.999 px, now 132; 68 at a quarter, now 36).
        // The miter's tip is still left out, and the ends overlap within the stroke's width on
        // the turn's inner side. A plot's joints, too short, stay as they were: a record a
        // segment.
        *end_in = butt_cut(at, in, w);
        *start_out = butt_cut(at, out, w);
        if (shared) {
            flat_end(batch, at, add(at, scale(in.dir, 0.5f)), in, w, colour, true);
            flat_end(batch, at, sub(at, scale(out.dir, 0.5f)), out, w, colour, true);
        }
        return;
    }
    if (gentle) {
        // A turn this gentle (up to 7 degrees): both slabs end on the miter line, out to the
        // fringe on either side, and nothing fills the turn. Past that line each slab's share
        // is its own strip's, which the other strip's differs from only in wedges as wide as the
        // turn; against cairo, a one-pixel polyline of 12-degree turns was no further off so
        // (12/255 at worst) than through the joins below (14), and one of 8 degrees as far (8)
        // as at its ends. A curve drawn as a stroke of many points is such turns, and so are
        // nine in ten of a plot's that do not turn back: one piece a segment where the joins
        // below take three or more.
        Vector2 m = scale(add(in.normal, out.normal), w.b / denom);
        *end_in = Cut{{add(at, m), sub(at, m), {}, {}, {}}, 2, false};
        *start_out = *end_in;
        return;
    }
    // One pixel: the rhombus about a miter's tip (below) reaches 1 / sin(turn) from the joint.
    float sine2 = 1.0f - dot * dot;
    bool exact = miter && dot <= exact_turn;
    if (w.h == 0.5f && !(shared && exact && sine2 * reach * reach >= 1.0f)) {
        // One pixel, the plot's line, cheap where a miter is not drawn whole: each slab ends
        // square at the joint on the outer half and on the line through the joint and the inner
        // miter point at b on the inner half, and a bevel of the stroke's cross-section fills
        // the outer side: no pixel blended twice, three records a segment (a miter's tip and
        // the sum near a sharp inner corner are left out). A miter whose segments are long
        // enough for the rhombus about its tip is the general join's below, tip and inner
        // corner exact at their corners; a plot's segments seldom are.
        Edge e_in = butt(at, in, w.b), e_out = butt(at, out, w.b);
        if (!shared) {
            *end_in = Cut{{e_in.left, e_in.right, {}, {}, {}}, 2, false};
            *start_out = Cut{{e_out.left, e_out.right, {}, {}, {}}, 2, false};
            return;
        }
        Vector2 inner_b =
            sub(at, scale(add(in.normal, out.normal), (left_inner ? -w.b : w.b) / denom));
        Vector2 outer_in = left_inner ? e_in.right : e_in.left;
        Vector2 outer_out = left_inner ? e_out.right : e_out.left;
        *end_in = left_inner ? Cut{{inner_b, at, outer_in, {}, {}}, 3, false}
                             : Cut{{outer_in, at, inner_b, {}, {}}, 3, false};
        *start_out = left_inner ? Cut{{inner_b, at, outer_out, {}, {}}, 3, false}
                                : Cut{{outer_out, at, inner_b, {}, {}}, 3, false};
        // As a cross-section does: the stroke's coverage out to a, falling to 0 at b.
        float p = std::fmin(1.0f, 2.0f * w.h);
        Vector2 n_in = left_inner ? scale(in.normal, -1.0f) : in.normal;
        Vector2 n_out = left_inner ? scale(out.normal, -1.0f) : out.normal;
        Vector2 a_in = add(at, scale(n_in, w.a)), a_out = add(at, scale(n_out, w.a));
        if (w.a > 0.0f) {
            piece(batch, at, a_in, a_out, a_out, p, p, p, p, colour);
        }
        piece(batch, a_in, outer_in, outer_out, a_out, p, 0, 0, p, colour);
        return;
    }
    // The outer side's normals; a cut from the outer side in, turned left to right.
    Vector2 n_in = left_inner ? scale(in.normal, -1.0f) : in.normal;
    Vector2 n_out = left_inner ? scale(out.normal, -1.0f) : out.normal;
    auto cut = [&](std::initializer_list<Vector2> outer_first) {
        Cut c = {{}, static_cast<uint32_t>(outer_first.size()), false};
        uint32_t i = left_inner ? c.count : 0;
        for (Vector2 v : outer_first) {
            if (left_inner) {
                c.at[--i] = v;
            } else {
                c.at[i++] = v;
            }
        }
        return c;
    };
    Vector2 bisector = add(n_in, n_out);
    Vector2 a_in = add(at, scale(n_in, w.a)), a_out = add(at, scale(n_out, w.a));
    Vector2 b_in = add(at, scale(n_in, w.b)), b_out = add(at, scale(n_out, w.b));
    if (!shared) {
        *end_in = fan_cut(at, in, w);
        *start_out = fan_cut(at, out, w);
        if (miter) {
            Vector2 outer_a = add(at, scale(bisector, w.a / denom));
            Vector2 tip = add(at, scale(bisector, w.h / denom));
            Vector2 q_in = add(tip, scale(n_in, 0.5f)), q_out = add(tip, scale(n_out, 0.5f));
            piece(batch, at, a_in, outer_a, a_out, 1, 1, 1, 1, colour);
            piece(batch, a_in, b_in, q_in, outer_a, 1, 0, 0, 1, colour);
            piece(batch, outer_a, q_out, b_out, a_out, 1, 0, 0, 1, colour);
            piece(batch, outer_a, q_in, q_out, q_out, 1, 0, 0, 0, colour);
        } else if (kind == JOIN_ROUND) {
            round_piece(batch, at, at, n_in, n_out, sub(in.dir, out.dir), w, colour);
        } else {
            piece(batch, at, a_in, a_out, a_out, 1, 1, 1, 1, colour);
            piece(batch, a_in, b_in, b_out, a_out, 1, 0, 0, 1, colour);
        }
        return;
    }
    Vector2 inner_a = sub(at, scale(bisector, w.a / denom));
    Vector2 inner_b = sub(at, scale(bisector, w.b / denom));
    JoinOutline outline = {};
    BevelCorners bevel = {};
    float bisector_length = std::sqrt(bisector.x * bisector.x + bisector.y * bisector.y);
    Vector2 u = scale(bisector, 1.0f / bisector_length);
    bool exact_bevel = !miter && kind != JOIN_ROUND && dot <= exact_turn &&
                       bevel_corners(at, n_in, n_out, u, w.h, &bevel);
    if (exact_bevel) {
        Vector2 d = sub(bevel.side[0], at);
        exact_bevel = d.x * d.x + d.y * d.y <= reach * reach;
    }
    if (exact) {
        outline = miter_outline(at, in, out, n_in, n_out, denom, w.h);
    } else if (exact_bevel) {
        outline = bevel_outline(at, in, out, n_in, n_out, denom, w.h);
    }
    // Near the inner corner both sides' edges cross a pixel: there the coverage is the sum of
    // what each side's edge leaves in, over the rhombus where both are within half a pixel
    // (2 at the plateau's corner, 0 at the fringe's). A slab alone there is up to 40/255 short.
    // x_in is where the plateau's edge of `in` meets the fringe's edge of `out`, and x_out the
    // other way round; the slabs end on them. A turn of under about 18 degrees leaves no such
    // rhombus worth drawing, and its corners run off towards infinity.
    Vector2 x_in = {}, x_out = {};
    bool rhombus = dot < 0.95f && sine2 > 1e-6f;
    if (rhombus) {
        // x = alpha k_in + beta k_out with x . k_in = a and x . k_out = b, the k the inner
        // side's normals, k_in . k_out = dot.
        Vector2 k_in = scale(n_in, -1.0f), k_out = scale(n_out, -1.0f);
        float alpha = (w.a - w.b * dot) / sine2, beta = (w.b - w.a * dot) / sine2;
        x_in = add(at, add(scale(k_in, alpha), scale(k_out, beta)));
        x_out = add(at, add(scale(k_in, beta), scale(k_out, alpha)));
        Vector2 d_in = sub(x_in, at), d_out = sub(x_out, at);
        rhombus = d_in.x * d_in.x + d_in.y * d_in.y <= reach * reach &&
                  d_out.x * d_out.x + d_out.y * d_out.y <= reach * reach;
    }
    auto inner_cut = [&](Cut c, Vector2 x) {
        if (!rhombus) {
            return c;
        }
        // The inner end, inner_b, moves out past x and inner_a.
        Cut bitten = {{}, 0, true};
        auto put = [&](Vector2 v) { bitten.at[bitten.count++] = v; };
        if (left_inner) {
            put(inner_b);
            put(x);
            if (!equal(c.at[1], inner_a)) {
                put(inner_a);
            }
            for (uint32_t i = 1; i < c.count; i++) {
                put(c.at[i]);
            }
        } else {
            for (uint32_t i = 0; i + 1 < c.count; i++) {
                put(c.at[i]);
            }
            if (!equal(c.at[c.count - 2], inner_a)) {
                put(inner_a);
            }
            put(x);
            put(inner_b);
        }
        return bitten;
    };
    Corner inner_whole = {}, inner_in = {}, inner_out = {};
    if (rhombus) {
        // At the inner corner itself the notch leaves a pixel uncovered by its opening angle's
        // share of a turn (a quarter at a right angle), which the sum overstates as wide notches
        // go: the corner gets that value, the rhombus four triangles about it.
        Vector2 corner = sub(at, scale(bisector, w.h / denom));
        float open = static_cast<float>(M_PI - std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))));
        float k = 1.0f - open / (2.0f * static_cast<float>(M_PI));
        // As at a polygon's reflex corner: from a right angle on, the plateau's corner is whole.
        float whole = 1.0f + std::fmax(0.0f, 1.0f - open / static_cast<float>(M_PI / 2.0));
        if (exact || exact_bevel) {
            inner_whole = exact_corner(outline, inner_a);
            inner_in = exact_corner(outline, x_in);
            inner_out = exact_corner(outline, x_out);
            rhombus_pieces(batch, inner_whole, inner_in, inner_b, inner_out, corner,
                           dot < 0.0f, false, nullptr, outline, colour);
        } else {
            piece(batch, corner, inner_a, x_in, inner_b, k, whole, 1, 0, colour);
            piece(batch, x_out, inner_a, corner, inner_b, 1, whole, k, 0, colour);
        }
    }
    if (miter) {
        Vector2 outer_a = add(at, scale(bisector, w.a / denom));
        Vector2 tip = add(at, scale(bisector, w.h / denom));
        if (exact && sine2 > 1e-6f) {
            // Near the tip the two outer edges' shares multiply, over the rhombus where both are
            // within half a pixel: from the plateau's miter point outer_a, where both are whole,
            // to the fringe's, where both are 0, r_in and r_out its side corners where the
            // fringe of one meets the plateau of the other. Each slab ends on the rhombus (it is
            // exact out to the other's plateau) and rhombus_pieces covers it; ended on the line
            // from outer_a to half a pixel past the tip, as where a segment is too short for the
            // rhombus, a slab was 31/255 over at a 2-px right angle.
            float alpha = (w.b - w.a * dot) / sine2, beta = (w.a - w.b * dot) / sine2;
            Vector2 r_in = add(at, add(scale(n_in, alpha), scale(n_out, beta)));
            Vector2 r_out = add(at, add(scale(n_in, beta), scale(n_out, alpha)));
            Vector2 d = sub(r_in, at);
            if (d.x * d.x + d.y * d.y <= reach * reach) {
                Vector2 far = add(tip, scale(bisector, (w.b - w.h) / denom));
                Corner whole = rhombus && w.a == 0.0f ? inner_whole
                                                      : exact_corner(outline, outer_a);
                Corner side_in = exact_corner(outline, r_in);
                Corner side_out = exact_corner(outline, r_out);
                if (rhombus && w.a == 0.0f) {
                    // One pixel: the joint and the inner rhombus's corner on the centre line
                    // both lie on the line through the slab's middle that its fan is drawn
                    // from, and the rasteriser, snapping, leaves a pixel on that line in
                    // neither of two such edges (a hole of 130/255 eight pixels back). The slab
                    // ends on r_in and x_in, and a triangle either side fills the rest.
                    *end_in = cut({r_in, x_in, inner_b});
                    *start_out = cut({r_out, x_out, inner_b});
                    end_in->bitten = start_out->bitten = true;
                    const Corner beside[2] = {inner_in, inner_out};
                    rhombus_pieces(batch, whole, side_in, far, side_out, tip, dot < 0.0f, true,
                                   beside, outline, colour);
                    return;
                }
                *end_in = inner_cut(cut({r_in, outer_a, inner_b}), x_in);
                *start_out = inner_cut(cut({r_out, outer_a, inner_b}), x_out);
                rhombus_pieces(batch, whole, side_in, far, side_out, tip, dot < 0.0f, true,
                               nullptr, outline, colour);
                return;
            }
        }
        Vector2 q_in = add(tip, scale(n_in, 0.5f)), q_out = add(tip, scale(n_out, 0.5f));
        *end_in = inner_cut(cut({q_in, outer_a, inner_b}), x_in);
        *start_out = inner_cut(cut({q_out, outer_a, inner_b}), x_out);
        // The tip covers its angle's share of the pixel centred on it.
        float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -dot)));
        float k = angle / (2.0f * static_cast<float>(M_PI));
        piece(batch, outer_a, q_in, tip, q_out, 1, 0, k, 0, colour);
        piece(batch, q_in, tip, q_out, q_out, 0, k, 0, 0, colour);
        return;
    }
    if (kind == JOIN_ROUND) {
        *end_in = inner_cut(cut({b_in, a_in, inner_a, inner_b}), x_in);
        *start_out = inner_cut(cut({b_out, a_out, inner_a, inner_b}), x_out);
        round_piece(batch, inner_a, at, n_in, n_out, sub(in.dir, out.dir), w, colour);
        return;
    }
    if (exact_bevel) {
        // Each corner a rhombus exact at its corners (EXACT CORNERS), the slab ending on its
        // edge along the bevel's plateau; between them the bevel's own fringe and the plateau
        // from the inner corner. At 120 and 135 degrees a 2 to 8-px bevel came within 16 to
        // 19/255 of cairo beyond its own error, where it was 20 to 28 off.
        *end_in = inner_cut(cut({bevel.side[0], bevel.whole[0], inner_a, inner_b}), x_in);
        *start_out = inner_cut(cut({bevel.side[1], bevel.whole[1], inner_a, inner_b}), x_out);
        Corner whole[2], edge[2];
        for (int i = 0; i < 2; i++) {
            whole[i] = exact_corner(outline, bevel.whole[i]);
            edge[i] = exact_corner(outline, bevel.edge[i]);
            rhombus_pieces(batch, whole[i], exact_corner(outline, bevel.side[i]), bevel.none[i],
                           edge[i], bevel.corner[i], false, true, nullptr, outline, colour);
        }
        piece(batch, whole[0], edge[0], edge[1], whole[1], colour);
        // The plateau is whole: a disc the pixel's area reaches past half a pixel inside the
        // edges (0.98 at the plateau's corners), and interpolated over a sharp bevel's plateau
        // that left pixels inside it short.
        piece(batch, inner_a, bevel.whole[0], bevel.whole[1], bevel.whole[1], 1, 1, 1, 1, colour);
        return;
    }
    // The bevel's corners at the segments' ends, each moved along its miter between the
    // segment's side and the bevel's line: in to the plateau, out to the fringe's edge on the
    // side and on the bevel.
    Vector2 p_in = add(at, scale(n_in, w.h)), p_out = add(at, scale(n_out, w.h));
    auto inset = [&](Vector2 corner, Vector2 n) {
        return sub(corner, scale(add(n, u), 0.5f / (1.0f + n.x * u.x + n.y * u.y)));
    };
    Vector2 plateau_in = inset(p_in, n_in), plateau_out = inset(p_out, n_out);
    Vector2 side_in = add(p_in, scale(n_in, 0.5f)), side_out = add(p_out, scale(n_out, 0.5f));
    Vector2 bevel_in = add(p_in, scale(u, 0.5f)), bevel_out = add(p_out, scale(u, 0.5f));
    *end_in = inner_cut(cut({side_in, plateau_in, inner_a, inner_b}), x_in);
    *start_out = inner_cut(cut({side_out, plateau_out, inner_a, inner_b}), x_out);
    // Each corner covers its angle's share of the pixel centred on it: the bevel turns by half
    // the turn at either.
    float turn = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)));
    float k = (static_cast<float>(M_PI) - 0.5f * turn) / (2.0f * static_cast<float>(M_PI));
    piece(batch, inner_a, plateau_in, plateau_out, plateau_out, 1, 1, 1, 1, colour);
    piece(batch, plateau_in, side_in, p_in, bevel_in, 1, 0, k, 0, colour);
    piece(batch, side_in, p_in, bevel_in, bevel_in, 0, k, 0, 0, colour);
    piece(batch, plateau_in, bevel_in, bevel_out, plateau_out, 1, 0, 0, 1, colour);
    piece(batch, plateau_out, bevel_out, p_out, side_out, 1, 0, k, 0, colour);
    piece(batch, bevel_out, p_out, side_out, side_out, 0, k, 0, 0, colour);
}

// A stroke, smooth: the walk stroke_geometry takes, with cuts for edges and the pieces above.
static void smooth_stroke(Batch *batch, const Vector2 *points, uint32_t count, Stroke stroke,
                          Vector4 colour, bool closed) {
    uint32_t end = stroke_end(points, count, closed);
    uint32_t b = next_distinct(points, 0, end);
    if (b == end) {
        return;
    }
    Profile w = profile(stroke.thickness);
    Segment s = segment(points[0], points[b]);
    Segment closing = {};
    Cut closing_end = {}, start = {};
    closed = closed && next_distinct(points, b, end) != end;
    // A flat end's fall runs from half a pixel inside the end to half a pixel beyond it.
    float square = stroke.cap == CAP_SQUARE ? w.h : 0.0f;
    if (closed) {
        closing = segment(points[end - 1], points[0]);
        smooth_join(batch, points[0], closing, s, w, stroke.join, stroke.miter_limit, colour,
                    &closing_end, &start);
    } else if (stroke.cap == CAP_ROUND) {
        start = fan_cut(points[0], s, w);
        round_piece(batch, points[0], points[0], s.normal, scale(s.normal, -1.0f),
                    scale(s.dir, -1.0f), w, colour);
    } else {
        Vector2 back = add(points[0], scale(s.dir, 0.5f - square));
        Vector2 front = sub(points[0], scale(s.dir, 0.5f + square));
        start = butt_cut(back, s, w);
        flat_end(batch, back, front, s, w, colour);
    }
    for (;;) {
        uint32_t c = next_distinct(points, b, end);
        if (c == end) {
            break;
        }
        Segment next = segment(points[b], points[c]);
        Cut end_in, start_out;
        smooth_join(batch, points[b], s, next, w, stroke.join, stroke.miter_limit, colour,
                    &end_in, &start_out);
        body(batch, s, points[b], start, end_in, w, colour);
        start = start_out;
        s = next;
        b = c;
    }
    if (!closed) {
        if (stroke.cap == CAP_ROUND) {
            body(batch, s, points[b], start, fan_cut(points[b], s, w), w, colour);
            round_piece(batch, points[b], points[b], scale(s.normal, -1.0f), s.normal, s.dir, w,
                        colour);
            return;
        }
        Vector2 back = sub(points[b], scale(s.dir, 0.5f - square));
        Vector2 front = add(points[b], scale(s.dir, 0.5f + square));
        body(batch, s, points[b], start, butt_cut(back, s, w), w, colour);
        flat_end(batch, back, front, s, w, colour);
        return;
    }
    Cut end_in, start_out;
    smooth_join(batch, points[b], s, closing, w, stroke.join, stroke.miter_limit, colour, &end_in,
                &start_out);
    body(batch, s, points[b], start, end_in, w, colour);
    body(batch, closing, points[0], start_out, closing_end, w, colour);
}

// A polygon's outline as the smooth fills take it: its points with repeats dropped (the last
// too, where it repeats the first), the side its signed area puts outside, and each edge's
// outward unit normal (normals[i]: edge i to i + 1's).
struct Outline {
    GrowList<Vector2> at, normals;
    float side;
};

static void free_outline(Outline *o) {
    free(o->normals.items);
    free(o->at.items);
}

// False, with nothing kept, for fewer than three distinct points, which cover nothing.
static bool outline(const Vector2 *points, uint32_t count, Outline *out) {
    Outline o = {};
    for (uint32_t i = 0; i < count; i++) {
        if (o.at.count == 0 || !equal(points[i], o.at.items[o.at.count - 1])) {
            grow_list_append(&o.at, points[i]);
        }
    }
    while (o.at.count > 1 && equal(o.at.items[o.at.count - 1], o.at.items[0])) {
        o.at.count--;
    }
    uint32_t n = static_cast<uint32_t>(o.at.count);
    if (n < 3) {
        free_outline(&o);
        return false;
    }
    double area = 0.0;
    for (uint32_t i = 0; i < n; i++) {
        Vector2 p = o.at.items[i], q = o.at.items[(i + 1) % n];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    // (d.y, -d.x) points out of the polygon when its signed area is positive.
    o.side = area > 0.0 ? 1.0f : -1.0f;
    for (uint32_t i = 0; i < n; i++) {
        Vector2 d = sub(o.at.items[(i + 1) % n], o.at.items[i]);
        float l = std::sqrt(d.x * d.x + d.y * d.y);
        grow_list_append(&o.normals, Vector2{o.side * d.y / l, -o.side * d.x / l});
    }
    *out = o;
    return true;
}

// Corner i moved half a pixel in along its miter, no further than the miter limit allows: where
// the fringes of its two edges begin.
static Vector2 inset_corner(const Outline &o, uint32_t i) {
    uint32_t n = static_cast<uint32_t>(o.at.count);
    Vector2 n0 = o.normals.items[(i + n - 1) % n], n1 = o.normals.items[i];
    float denom = 1.0f + n0.x * n1.x + n0.y * n1.y;
    Vector2 m = scale(add(n0, n1), 0.5f / std::fmax(denom, 1e-6f));
    float length = std::sqrt(m.x * m.x + m.y * m.y);
    if (length > 0.5f * shape_miter_limit) {
        m = scale(m, 0.5f * shape_miter_limit / length);
    }
    return sub(o.at.items[i], m);
}

// A convex polygon, smooth: its outline moved half a pixel in, filled, and a fringe from there to
// half a pixel out whose coverage falls from 1 to 0, which is each pixel's share to within the
// 11/255 a linear ramp is off at 45 degrees. The fill and the fringe share their corners, so a
// translucent polygon blends once. An inner corner sharper than the miter limit moves in by that
// limit, not to its miter.
static void smooth_convex(Batch *batch, const Vector2 *points, uint32_t count, Vector4 colour) {
    Outline o = {};
    if (!outline(points, count, &o)) {
        return;
    }
    GrowList<Vector2> &at = o.at, &normals = o.normals;
    uint32_t n = static_cast<uint32_t>(at.count);
    GrowList<Vector2> inner = {};
    for (uint32_t i = 0; i < n; i++) {
        grow_list_append(&inner, inset_corner(o, i));
    }
    // Half a pixel out from corner i along edge k's normal: the fringe's outer corners, the same
    // floats for the edge's quad and the corner's wedge.
    auto out = [&](uint32_t i, uint32_t k) { return add(at.items[i], scale(normals.items[k], 0.5f)); };
    const float whole[4] = {1, 1, 1, 1}, fringe[4] = {1, 1, 0, 0}, wedge_cover[4] = {1, 0, 0, 0};
    for (uint32_t i = 1; i + 1 < n; i += 2) {
        Vector2 last = inner.items[i + 2 < n ? i + 2 : i + 1];
        const Vector2 c[4] = {inner.items[0], inner.items[i], inner.items[i + 1], last};
        push_geometry(batch, c, whole, colour);
    }
    // Each edge's fringe, then the corner's: a bevel between the two edges' outer corners, so a
    // sharp corner's fringe ends half a pixel out along its sides, not at its miter.
    for (uint32_t i = 0; i < n; i++) {
        uint32_t j = (i + 1) % n;
        const Vector2 c[4] = {inner.items[i], inner.items[j], out(j, i), out(i, i)};
        push_geometry(batch, c, fringe, colour);
        const Vector2 w[4] = {inner.items[j], out(j, i), out(j, j), out(j, j)};
        push_geometry(batch, w, wedge_cover, colour);
    }
    free(inner.items);
    free_outline(&o);
}

void draw_triangle(Vector2 a, Vector2 b, Vector2 c, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(a) || !finite(b) || !finite(c) || !finite(colour)) {
        return;
    }
    // Coincident or collinear corners cover nothing.
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) == 0.0f) {
        return;
    }
    if (shape_antialias) {
        const Vector2 corners[3] = {a, b, c};
        smooth_convex(batch, begin_pixels(corners, 3), 3, colour);
        end_pixels();
        return;
    }
    push(batch, a, b, c, c, colour);
}

// Whether the polygon turns one way at every corner and goes round once: then the fan from its
// first point covers it exactly, as it always has.
static bool convex(const Vector2 *points, uint32_t count) {
    double turning = 0.0;
    int sign = 0;
    for (uint32_t i = 0; i < count; i++) {
        Vector2 a = points[(i + count - 1) % count], b = points[i], c = points[(i + 1) % count];
        double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
        double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
        if (cross != 0.0) {
            int s = cross > 0.0 ? 1 : -1;
            if (sign != 0 && s != sign) {
                return false;
            }
            sign = s;
        }
        turning += std::atan2(cross, dot);
    }
    return std::fabs(std::fabs(turning) - 2.0 * M_PI) < 1e-3 || sign == 0;
}

// An edge of a polygon going down the slabs: from its upper end to its lower, and which way the
// outline ran along it (+1 down, -1 up) for the winding number.
struct PolygonEdge {
    double x0, y0, x1, y1;
    int winding;
};

// Where an edge crosses height y, exactly its end where y is an end's: neighbouring slabs then
// share their corners bit for bit.
static float edge_x(const PolygonEdge &e, double y) {
    if (y == e.y0) {
        return static_cast<float>(e.x0);
    }
    if (y == e.y1) {
        return static_cast<float>(e.x1);
    }
    return static_cast<float>(e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0));
}

// Any polygon, concave or crossing itself, by the non-zero rule (cairo's default): cut into
// horizontal slabs at every corner's height and every crossing of two edges, so no two edges
// cross inside a slab; within a slab the edges, ordered by x, bound runs of non-zero winding,
// each one trapezoid. Trapezoids meet on shared edges, so a translucent fill blends once.
static void fill_nonzero(Batch *batch, const Vector2 *points, uint32_t count, Vector4 colour) {
    GrowList<PolygonEdge> edges = {};
    GrowList<double> heights = {};
    for (uint32_t i = 0; i < count; i++) {
        Vector2 a = points[i], b = points[(i + 1) % count];
        grow_list_append(&heights, static_cast<double>(a.y));
        if (a.y == b.y) {
            continue; // a level edge bounds no slab
        }
        bool down = a.y < b.y;
        Vector2 top = down ? a : b, bottom = down ? b : a;
        grow_list_append(&edges, PolygonEdge{top.x, top.y, bottom.x, bottom.y, down ? 1 : -1});
    }
    for (uint64_t i = 0; i < edges.count; i++) {
        for (uint64_t j = i + 1; j < edges.count; j++) {
            const PolygonEdge &e = edges.items[i], &f = edges.items[j];
            double ex = e.x1 - e.x0, ey = e.y1 - e.y0, fx = f.x1 - f.x0, fy = f.y1 - f.y0;
            double denom = ex * fy - ey * fx;
            if (denom == 0.0) {
                continue;
            }
            double t = ((f.x0 - e.x0) * fy - (f.y0 - e.y0) * fx) / denom;
            double u = ((f.x0 - e.x0) * ey - (f.y0 - e.y0) * ex) / denom;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) {
                grow_list_append(&heights, e.y0 + t * ey);
            }
        }
    }
    std::sort(heights.items, heights.items + heights.count);
    uint64_t levels = static_cast<uint64_t>(std::unique(heights.items, heights.items + heights.count) -
                                            heights.items);
    GrowList<uint32_t> active = {};
    for (uint64_t k = 0; k + 1 < levels; k++) {
        double ya = heights.items[k], yb = heights.items[k + 1], mid = 0.5 * (ya + yb);
        active.count = 0;
        for (uint32_t i = 0; i < edges.count; i++) {
            if (edges.items[i].y0 <= ya && edges.items[i].y1 >= yb) {
                grow_list_append(&active, i);
            }
        }
        auto x_mid = [&](uint32_t i) {
            const PolygonEdge &e = edges.items[i];
            return e.x0 + (e.x1 - e.x0) * (mid - e.y0) / (e.y1 - e.y0);
        };
        std::sort(active.items, active.items + active.count,
                  [&](uint32_t i, uint32_t j) { return x_mid(i) < x_mid(j); });
        int winding = 0;
        uint32_t left = 0;
        for (uint64_t n = 0; n < active.count; n++) {
            uint32_t i = active.items[n];
            int before = winding;
            winding += edges.items[i].winding;
            if (before == 0 && winding != 0) {
                left = i;
            } else if (before != 0 && winding == 0) {
                const PolygonEdge &l = edges.items[left], &r = edges.items[i];
                float fa = static_cast<float>(ya), fb = static_cast<float>(yb);
                Vector2 la = {edge_x(l, ya), fa}, lb = {edge_x(l, yb), fb};
                Vector2 ra = {edge_x(r, ya), fa}, rb = {edge_x(r, yb), fb};
                if (la.x != ra.x || lb.x != rb.x) {
                    push(batch, la, lb, rb, ra, colour);
                }
            }
        }
    }
    free(active.items);
    free(heights.items);
    free(edges.items);
}

// Whether two edges of the polygon that are not neighbours cross or touch.
static bool crosses_itself(const Vector2 *p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        Vector2 a = p[i], b = p[(i + 1) % n];
        for (uint32_t j = i + 2; j < n; j++) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            Vector2 c = p[j], d = p[(j + 1) % n];
            double d1 = (static_cast<double>(b.x) - a.x) * (c.y - a.y) -
                        (static_cast<double>(b.y) - a.y) * (c.x - a.x);
            double d2 = (static_cast<double>(b.x) - a.x) * (d.y - a.y) -
                        (static_cast<double>(b.y) - a.y) * (d.x - a.x);
            double d3 = (static_cast<double>(d.x) - c.x) * (a.y - c.y) -
                        (static_cast<double>(d.y) - c.y) * (a.x - c.x);
            double d4 = (static_cast<double>(d.x) - c.x) * (b.y - c.y) -
                        (static_cast<double>(d.y) - c.y) * (b.x - c.x);
            if (d1 == 0.0 && d2 == 0.0) {
                // On one line: they meet only where their spans overlap.
                bool wide = std::fabs(b.x - a.x) + std::fabs(d.x - c.x) >
                            std::fabs(b.y - a.y) + std::fabs(d.y - c.y);
                float a0 = wide ? a.x : a.y, a1 = wide ? b.x : b.y;
                float c0 = wide ? c.x : c.y, c1 = wide ? d.x : d.y;
                if (std::fmax(a0, a1) >= std::fmin(c0, c1) &&
                    std::fmax(c0, c1) >= std::fmin(a0, a1)) {
                    return true;
                }
            } else if (d1 * d2 <= 0.0 && d3 * d4 <= 0.0) {
                return true;
            }
        }
    }
    return false;
}

// Triangles of a simple polygon wound as `side` says (1: positive area), coverage 1, by cutting
// off ears; whatever is left when no ear is found (a polygon that overlaps itself) as a fan.
static void ear_clip(Batch *batch, GrowList<Vector2> *polygon, float side, Vector4 colour) {
    auto turn = [&](Vector2 a, Vector2 b, Vector2 c) {
        return side * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    };
    uint64_t n = polygon->count;
    Vector2 *p = polygon->items;
    while (n > 3) {
        bool cut = false;
        for (uint64_t i = 0; i < n && !cut; i++) {
            Vector2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
            if (turn(a, b, c) <= 0.0f) {
                continue;
            }
            bool empty = true;
            for (uint64_t k = 0; k < n && empty; k++) {
                Vector2 q = p[k];
                if (k == i || k == (i + 1) % n || k == (i + n - 1) % n || equal(q, a) ||
                    equal(q, b) || equal(q, c)) {
                    continue;
                }
                empty = !(turn(a, b, q) >= 0.0f && turn(b, c, q) >= 0.0f && turn(c, a, q) >= 0.0f);
            }
            if (!empty) {
                continue;
            }
            piece(batch, a, b, c, c, 1, 1, 1, 1, colour);
            for (uint64_t k = i; k + 1 < n; k++) {
                p[k] = p[k + 1];
            }
            n--;
            cut = true;
        }
        if (!cut) {
            break;
        }
    }
    for (uint64_t i = 1; i + 1 < n; i++) {
        piece(batch, p[0], p[i], p[i + 1], p[i + 1], 1, 1, 1, 1, colour);
    }
}

// A simple concave polygon, smooth, as smooth_convex draws a convex one: the outline moved half a
// pixel in, filled by the non-zero rule, and each edge's fringe from there to half a pixel out,
// bevelled at convex corners. At a reflex corner both edges cross the pixels about it, and there
// the coverage is the sum of what each leaves in, over the rhombus where both are within half a
// pixel, with the corner itself given its notch's share (as a stroke's inner corner is drawn);
// the edges' fringes end on it.
static void smooth_concave(Batch *batch, const Vector2 *points, uint32_t count, Vector4 colour) {
    Outline o = {};
    if (!outline(points, count, &o)) {
        return;
    }
    GrowList<Vector2> &at = o.at, &normals = o.normals;
    uint32_t n = static_cast<uint32_t>(at.count);
    float side = o.side;
    GrowList<Vector2> inner = {};
    // Vertex v's corners of the two edges' half-pixel lines: the point at offset dp from the
    // incoming edge's line and dq from the outgoing one's (outward positive).
    auto meet = [&](uint32_t v, float dp, float dq) {
        Vector2 np = normals.items[(v + n - 1) % n], nq = normals.items[v];
        float c = np.x * nq.x + np.y * nq.y, s2 = 1.0f - c * c;
        float alpha = (dp - dq * c) / s2, beta = (dq - dp * c) / s2;
        return add(at.items[v], add(scale(np, alpha), scale(nq, beta)));
    };
    // Whether the outline turns away from its inside at v (the outgoing normal turned against
    // the way the polygon winds), and whether v gets the rhombus where both edges are within half
    // a pixel: not when nearly straight (its corners run off) or nearly back on itself.
    auto reflex = [&](uint32_t v) {
        Vector2 np = normals.items[(v + n - 1) % n], nq = normals.items[v];
        return (np.x * nq.y - np.y * nq.x) * side < 0.0f;
    };
    auto rhombus = [&](uint32_t v) {
        Vector2 np = normals.items[(v + n - 1) % n], nq = normals.items[v];
        float c = np.x * nq.x + np.y * nq.y;
        return c < 0.95f && c > (reflex(v) ? -0.85f : -0.99f);
    };
    for (uint32_t i = 0; i < n; i++) {
        if (rhombus(i)) {
            grow_list_append(&inner, meet(i, -0.5f, -0.5f));
            continue;
        }
        grow_list_append(&inner, inset_corner(o, i));
    }
    // The inside, cut into triangles by ear clipping with the points where the fringes and the
    // rhombuses meet on its edges as corners of their own, so every piece meets its neighbours
    // corner to corner: a slab's side running past such a point left a crack a pixel centre on
    // the line fell through.
    GrowList<Vector2> fill = {};
    for (uint32_t i = 0; i < n; i++) {
        grow_list_append(&fill, inner.items[i]);
        if (rhombus(i) && reflex(i)) {
            grow_list_append(&fill, meet(i, 0.5f, -0.5f));
        }
        uint32_t j = (i + 1) % n;
        if (rhombus(j) && reflex(j)) {
            grow_list_append(&fill, meet(j, -0.5f, 0.5f));
        }
    }
    ear_clip(batch, &fill, side, colour);
    free(fill.items);
    auto out = [&](uint32_t i, uint32_t k) { return add(at.items[i], scale(normals.items[k], 0.5f)); };
    for (uint32_t i = 0; i < n; i++) {
        uint32_t j = (i + 1) % n;
        // Edge i's fringe, from its start's cut to its end's: at a rhombus it ends on the other
        // edge's line half a pixel out (reflex) or in (convex).
        Vector2 a0 = inner.items[i], b0 = out(i, i), a1 = inner.items[j], b1 = out(j, i);
        if (rhombus(i)) {
            bool r = reflex(i);
            a0 = meet(i, r ? 0.5f : -0.5f, -0.5f);
            b0 = r ? meet(i, 0.5f, 0.5f) : meet(i, -0.5f, 0.5f);
        }
        if (rhombus(j)) {
            bool r = reflex(j);
            a1 = meet(j, -0.5f, r ? 0.5f : -0.5f);
            b1 = r ? meet(j, 0.5f, 0.5f) : meet(j, 0.5f, -0.5f);
        }
        piece(batch, a0, a1, b1, b0, 1, 1, 0, 0, colour);
        if (!rhombus(j)) {
            piece(batch, a1, out(j, i), out(j, j), out(j, j), 1, 0, 0, 0, colour);
            continue;
        }
        // The rhombus about corner j: the sum of what both edges leave in (reflex) or its excess
        // over one pixel (convex), and the corner itself its angle's share of the pixel on it.
        Vector2 np = normals.items[i], nq = normals.items[j];
        float turn = std::acos(std::fmax(-1.0f, std::fmin(1.0f, np.x * nq.x + np.y * nq.y)));
        Vector2 centre = at.items[j], in_point = meet(j, -0.5f, -0.5f), out_point = meet(j, 0.5f, 0.5f);
        if (reflex(j)) {
            float open = static_cast<float>(M_PI) - turn;
            float k = 1.0f - open / (2.0f * static_cast<float>(M_PI));
            // The sum holds where the notch is narrow; from a right angle on, the parts the two
            // edges leave out overlap as their product says, and the inner corner is just whole.
            float whole = 1.0f + std::fmax(0.0f, 1.0f - open / static_cast<float>(M_PI / 2.0));
            piece(batch, centre, in_point, meet(j, -0.5f, 0.5f), out_point, k, whole, 1, 0, colour);
            piece(batch, meet(j, 0.5f, -0.5f), in_point, centre, out_point, 1, whole, k, 0,
                  colour);
        } else {
            float k = (static_cast<float>(M_PI) - turn) / (2.0f * static_cast<float>(M_PI));
            piece(batch, centre, in_point, meet(j, 0.5f, -0.5f), out_point, k, 1, 0, -1, colour);
            piece(batch, meet(j, -0.5f, 0.5f), in_point, centre, out_point, 0, 1, k, -1, colour);
        }
    }
    free(inner.items);
    free_outline(&o);
}

// The outline of a self-crossing polygon's non-zero fill: its edges cut where they cross, the
// pieces with the fill on one side only, each turned to have it on the side a positive area's
// inside is, chained into loops (at a point where two loops touch, the one turning most towards
// the fill, so the loops stay apart), each loop smooth as a simple polygon. Pieces with the fill
// on both sides (the star's middle) or neither are left out.
static bool smooth_crossing(Batch *batch, const Vector2 *p, uint32_t n, Vector4 colour) {
    struct Piece {
        Vector2 from, to;
        bool used;
    };
    auto winding = [&](double x, double y) {
        int w = 0;
        for (uint32_t i = 0; i < n; i++) {
            Vector2 a = p[i], b = p[(i + 1) % n];
            if ((a.y <= y) != (b.y <= y)) {
                double t = (y - a.y) / (static_cast<double>(b.y) - a.y);
                if (a.x + t * (static_cast<double>(b.x) - a.x) > x) {
                    w += b.y > a.y ? 1 : -1;
                }
            }
        }
        return w;
    };
    // Every crossing once, its point computed once, so both edges' pieces end on the same floats.
    struct Crossing {
        uint32_t edge;
        double t;
        Vector2 at;
    };
    GrowList<Crossing> crossings = {};
    for (uint32_t i = 0; i < n; i++) {
        Vector2 a = p[i], b = p[(i + 1) % n];
        grow_list_append(&crossings, Crossing{i, 0.0, a});
        for (uint32_t j = i + 1; j < n; j++) {
            Vector2 c = p[j], d = p[(j + 1) % n];
            double ex = b.x - a.x, ey = b.y - a.y, fx = d.x - c.x, fy = d.y - c.y;
            double denom = ex * fy - ey * fx;
            if (denom == 0.0) {
                continue;
            }
            double t = ((c.x - a.x) * fy - (c.y - a.y) * fx) / denom;
            double u = ((c.x - a.x) * ey - (c.y - a.y) * ex) / denom;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) {
                Vector2 at = {static_cast<float>(a.x + t * ex), static_cast<float>(a.y + t * ey)};
                grow_list_append(&crossings, Crossing{i, t, at});
                grow_list_append(&crossings, Crossing{j, u, at});
            }
        }
    }
    std::sort(crossings.items, crossings.items + crossings.count,
              [](const Crossing &x, const Crossing &y) {
                  return x.edge != y.edge ? x.edge < y.edge : x.t < y.t;
              });
    GrowList<Piece> pieces = {};
    for (uint64_t k = 0; k < crossings.count; k++) {
        uint32_t edge = crossings.items[k].edge;
        Vector2 from = crossings.items[k].at;
        Vector2 to = k + 1 < crossings.count && crossings.items[k + 1].edge == edge
                         ? crossings.items[k + 1].at
                         : p[(edge + 1) % n];
        if (equal(from, to)) {
            continue;
        }
        double mx = 0.5 * (static_cast<double>(from.x) + to.x);
        double my = 0.5 * (static_cast<double>(from.y) + to.y);
        double dx = to.x - from.x, dy = to.y - from.y, l = std::sqrt(dx * dx + dy * dy);
        // Just either side of the piece's middle: along (dy, -dx) and against it.
        double e = 1e-3 / l;
        bool right = winding(mx + dy * e, my - dx * e) != 0;
        bool left = winding(mx - dy * e, my + dx * e) != 0;
        if (right == left) {
            continue;
        }
        // (dy, -dx) is outward for a positive area: the fill goes on the other side.
        grow_list_append(&pieces, right ? Piece{to, from, false} : Piece{from, to, false});
    }
    free(crossings.items);
    GrowList<Vector2> loop = {};
    bool drawn = false;
    for (uint64_t start = 0; start < pieces.count; start++) {
        if (pieces.items[start].used) {
            continue;
        }
        loop.count = 0;
        uint64_t k = start;
        while (!pieces.items[k].used) {
            Piece &piece_k = pieces.items[k];
            piece_k.used = true;
            grow_list_append(&loop, piece_k.from);
            // The next piece from where this one ends: of several, the one turning most towards
            // the fill (the left of the way along, for a positive area).
            double best = -10.0;
            uint64_t next = k;
            double ux = piece_k.to.x - piece_k.from.x, uy = piece_k.to.y - piece_k.from.y;
            for (uint64_t m = 0; m < pieces.count; m++) {
                if (pieces.items[m].used && m != start) {
                    continue;
                }
                if (!equal(pieces.items[m].from, piece_k.to)) {
                    continue;
                }
                double vx = pieces.items[m].to.x - pieces.items[m].from.x;
                double vy = pieces.items[m].to.y - pieces.items[m].from.y;
                double angle = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
                if (angle > best) {
                    best = angle;
                    next = m;
                }
            }
            if (next == k) {
                break;
            }
            k = next;
        }
        if (loop.count >= 3) {
            smooth_concave(batch, loop.items, static_cast<uint32_t>(loop.count), colour);
            drawn = true;
        }
    }
    free(loop.items);
    free(pieces.items);
    return drawn;
}

void draw_polygon(const Vector2 *points, uint32_t count, Vector4 colour) {
    Batch *batch = shape_batch();
    if (points == nullptr || count < 3 || !finite(colour)) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!finite(points[i])) {
            return;
        }
    }
    if (!convex(points, count)) {
        if (shape_antialias && !crosses_itself(points, count)) {
            smooth_concave(batch, begin_pixels(points, count), count, colour);
            end_pixels();
            return;
        }
        if (shape_antialias) {
            bool filled = smooth_crossing(batch, begin_pixels(points, count), count, colour);
            end_pixels();
            if (filled) {
                return;
            }
        }
        fill_nonzero(batch, points, count, colour);
        return;
    }
    // Twice the signed area: a convex polygon of coincident or collinear points has none and
    // draws nothing.
    float area = 0.0f;
    for (uint32_t i = 0; i < count; i++) {
        Vector2 p = sub(points[i], points[0]), q = sub(points[(i + 1) % count], points[0]);
        area += p.x * q.y - p.y * q.x;
    }
    if (area == 0.0f || !finite(area)) {
        return;
    }
    if (shape_antialias) {
        smooth_convex(batch, begin_pixels(points, count), count, colour);
        end_pixels();
        return;
    }
    // The fan from the first point, two of its triangles a record.
    uint32_t i = 1;
    for (; i + 2 < count; i += 2) {
        push(batch, points[0], points[i], points[i + 1], points[i + 2], colour);
    }
    if (i + 1 < count) {
        push(batch, points[0], points[i], points[i + 1], points[i + 1], colour);
    }
}

// Four bands round the hole, none overlapping another: top and bottom full width, the sides
// between them. When the thickness closes the hole, the outer rectangle whole.
void draw_rect_outline(Vector2 position, Vector2 size, float thickness, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(position) || !positive(size.x) || !positive(size.y) || !positive(thickness) ||
        !finite(colour)) {
        return;
    }
    float half = 0.5f * thickness;
    if (shape_antialias) {
        push_box(batch, position, Vector2{0.5f * size.x + half, 0.5f * size.y + half}, 0.0f,
                 thickness, 0.0f, colour);
        return;
    }
    float ox0 = position.x - 0.5f * size.x - half, ox1 = position.x + 0.5f * size.x + half;
    float oy0 = position.y - 0.5f * size.y - half, oy1 = position.y + 0.5f * size.y + half;
    float ix0 = ox0 + thickness, ix1 = ox1 - thickness;
    float iy0 = oy0 + thickness, iy1 = oy1 - thickness;
    if (!(ix0 < ix1 && iy0 < iy1)) {
        push(batch, {ox0, oy1}, {ox0, oy0}, {ox1, oy0}, {ox1, oy1}, colour);
        return;
    }
    push(batch, {ox0, iy0}, {ox0, oy0}, {ox1, oy0}, {ox1, iy0}, colour); // top
    push(batch, {ox0, oy1}, {ox0, iy1}, {ox1, iy1}, {ox1, oy1}, colour); // bottom
    push(batch, {ox0, iy1}, {ox0, iy0}, {ix0, iy0}, {ix0, iy1}, colour); // left
    push(batch, {ix1, iy1}, {ix1, iy0}, {ox1, iy0}, {ox1, iy1}, colour); // right
}

void draw_circle(Vector2 centre, float radius, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(centre) || !positive(radius) || !finite(colour)) {
        return;
    }
    if (shape_antialias) {
        push_disc(batch, centre, radius, 0.0f, colour);
        return;
    }
    fan(batch, centre, Vector2{radius, radius}, colour);
}

void draw_ellipse(Vector2 centre, Vector2 radii, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(centre) || !positive(radii.x) || !positive(radii.y) || !finite(colour)) {
        return;
    }
    if (shape_antialias) {
        const float words[12] = {centre.x, centre.y, radii.x, radii.y, 0.0f, 0.0f,
                                 0.0f,     0.0f,     0.0f,    0.0f,    0.0f, shape_ellipse};
        push_shape_record(batch, words, colour);
        return;
    }
    fan(batch, centre, radii, colour);
}

// A ring of trapezoids between the inner and the outer circle; a thickness that reaches the
// centre fills the outer circle instead.
void draw_circle_outline(Vector2 centre, float radius, float thickness, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(centre) || !positive(radius) || !positive(thickness) || !finite(colour)) {
        return;
    }
    float outer = radius + 0.5f * thickness, inner = radius - 0.5f * thickness;
    if (shape_antialias) {
        push_disc(batch, centre, outer, inner > 0.0f ? inner : 0.0f, colour);
        return;
    }
    if (!(inner > 0.0f)) {
        fan(batch, centre, Vector2{outer, outer}, colour);
        return;
    }
    uint32_t segments = circle_segments(outer);
    Rim o = rim(centre, Vector2{outer, outer}, segments);
    Rim i = rim(centre, Vector2{inner, inner}, segments);
    Vector2 first_outer = rim_next(&o), first_inner = rim_next(&i);
    Vector2 last_outer = first_outer, last_inner = first_inner;
    for (uint32_t k = 1; k <= segments; k++) {
        Vector2 next_outer = k == segments ? first_outer : rim_next(&o);
        Vector2 next_inner = k == segments ? first_inner : rim_next(&i);
        push(batch, last_inner, last_outer, next_outer, next_inner, colour);
        last_outer = next_outer;
        last_inner = next_inner;
    }
}

void set_shape_antialias(bool on) {
    shape_antialias = on;
}

// The rim of a rounded box as corner arcs of the same number of steps each, so the outer and the
// inner rim of an outline pair up point for point; a corner of radius 0 repeats its point.
static void rounded_rim(Vector2 centre, Vector2 half, float radius, uint32_t steps,
                        Vector2 *rim) {
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    uint32_t n = 0;
    for (uint32_t corner = 0; corner < 4; corner++) {
        Vector2 c = {centre.x + sx[corner] * (half.x - radius),
                     centre.y + sy[corner] * (half.y - radius)};
        for (uint32_t k = 0; k <= steps; k++) {
            double angle = M_PI / 2.0 * (corner + static_cast<double>(k) / steps);
            rim[n++] = Vector2{static_cast<float>(c.x + radius * std::cos(angle)),
                               static_cast<float>(c.y + radius * std::sin(angle))};
        }
    }
}

// A quarter circle's share of circle_segments, for a corner of this radius.
static uint32_t corner_steps(float radius) {
    return radius > 0.0f ? circle_segments(radius) / 4 : 1;
}

void draw_rounded_rect(Vector2 position, Vector2 size, float radius, Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(position) || !positive(size.x) || !positive(size.y) || std::isnan(radius) ||
        !finite(colour)) {
        return;
    }
    Vector2 half = {0.5f * size.x, 0.5f * size.y};
    float r = std::fmin(std::fmax(radius, 0.0f), std::fmin(half.x, half.y));
    if (shape_antialias) {
        push_box(batch, position, half, r, 0.0f, 0.0f, colour);
        return;
    }
    uint32_t steps = corner_steps(r);
    GrowList<Vector2> rim = {};
    for (uint32_t i = 0; i < 4 * (steps + 1); i++) {
        grow_list_append(&rim, Vector2{});
    }
    rounded_rim(position, half, r, steps, rim.items);
    // The fan from the centre, two triangles a record, closing on the first rim point.
    uint32_t n = static_cast<uint32_t>(rim.count);
    for (uint32_t k = 0; k < n; k += 2) {
        Vector2 middle = rim.items[(k + 1) % n], last = rim.items[(k + 2) % n];
        push(batch, position, rim.items[k], middle, k + 2 >= n ? rim.items[0] : last, colour);
    }
    free(rim.items);
}

void draw_rounded_rect_outline(Vector2 position, Vector2 size, float radius, float thickness,
                               Vector4 colour) {
    Batch *batch = shape_batch();
    if (!finite(position) || !positive(size.x) || !positive(size.y) || std::isnan(radius) ||
        !positive(thickness) || !finite(colour)) {
        return;
    }
    Vector2 half = {0.5f * size.x, 0.5f * size.y};
    float r = std::fmin(std::fmax(radius, 0.0f), std::fmin(half.x, half.y));
    float t = 0.5f * thickness;
    Vector2 outer = {half.x + t, half.y + t}, inner = {half.x - t, half.y - t};
    // The path's corners grow by half the thickness outside and shrink inside, as cairo strokes
    // a rounded path; a square path stays square on both sides.
    float outer_r = r > 0.0f ? r + t : 0.0f, inner_r = std::fmax(r - t, 0.0f);
    bool hole = inner.x > 0.0f && inner.y > 0.0f;
    if (shape_antialias) {
        push_box(batch, position, outer, outer_r, hole ? thickness : 0.0f, inner_r, colour);
        return;
    }
    if (!hole) {
        draw_rounded_rect(position, Vector2{2.0f * outer.x, 2.0f * outer.y}, outer_r, colour);
        return;
    }
    uint32_t steps = corner_steps(outer_r);
    uint32_t n = 4 * (steps + 1);
    GrowList<Vector2> rims = {};
    for (uint32_t i = 0; i < 2 * n; i++) {
        grow_list_append(&rims, Vector2{});
    }
    rounded_rim(position, outer, outer_r, steps, rims.items);
    rounded_rim(position, inner, inner_r, steps, rims.items + n);
    for (uint32_t k = 0; k < n; k++) {
        uint32_t next = (k + 1) % n;
        push(batch, rims.items[n + k], rims.items[k], rims.items[next], rims.items[n + next],
             colour);
    }
    free(rims.items);
}
