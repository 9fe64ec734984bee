// Shapes on the real driver, against outside references: cairo strokes and fills the same shapes
// with the same thickness rule (butt caps, miters up to the same limit), and the pixels each lit
// must agree to within a pixel; a circle's pixels against the true circle's distance; translucent
// strokes blended once everywhere; call order and shared draws with sprites; bad input queueing
// nothing; drawing before setup_sprites failing the sprite assertion.
#include "gl.h"
#include "harness.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int width = 800, height = 600;
constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

// One channel of a frame, rows top to bottom.
struct Frame {
    std::vector<uint8_t> value;
    int at(int x, int y) const { return value[static_cast<size_t>(y) * width + x]; }
};

// Hard-edged, as set_shape_antialias(false) draws: what these tests hold is the pixels shapes
// had before smoothing, pixel for pixel. SmoothShapes below holds the default.
class Shapes : public vt::GlStateTest {
  protected:
    static void SetUpTestSuite() {
        if (sprite_batch == nullptr) {
            setup_sprites();
        }
    }
    void SetUp() override {
        flush_batches(); // every test starts on empty batches
        vt::upload_test_camera();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        set_shape_antialias(false);
    }
    void TearDown() override { set_shape_antialias(true); }
};

// What draw() queues, flushed and read back: the red channel.
Frame render(const std::function<void()> &draw) {
    draw();
    flush_batches();
    glFinish();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Frame frame{std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            frame.value[static_cast<size_t>(y) * width + x] =
                rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        }
    }
    return frame;
}

// The same scene in cairo: white on a cleared surface, cairo's own anti-aliased coverage.
Frame render_cairo(void (*draw)(cairo_t *)) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, shape_miter_limit);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    draw(cr);
    cairo_surface_flush(surface);
    Frame frame{std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    const uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            frame.value[static_cast<size_t>(y) * width + x] = data[y * stride + x];
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return frame;
}

// "(x, y) " appended, for failure messages.
void append_point(std::string *text, int x, int y) {
    char point[32];
    snprintf(point, sizeof point, "(%d, %d) ", x, y);
    *text += point;
}

// Pixels lit (half covered or more) in `a` with no lit pixel of `b` within one pixel.
std::vector<std::pair<int, int>> unmatched(const Frame &a, const Frame &b) {
    std::vector<std::pair<int, int>> missing;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (a.at(x, y) < 128) {
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++) {
                for (int dx = -1; dx <= 1 && !near; dx++) {
                    int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < width && ny < height && b.at(nx, ny) >= 128;
                }
            }
            if (!near) {
                missing.emplace_back(x, y);
            }
        }
    }
    return missing;
}

// Pixels where `ours` is dark although cairo covers at least `covered` of them, or lit although
// cairo covers at most `bare`: the neighbourhood rule above lets an edge drift by most of a pixel,
// these hold each pixel centre to cairo's own coverage of its pixel.
std::vector<std::pair<int, int>> contradicted(const Frame &ours, const Frame &cairo, int covered,
                                              int bare) {
    std::vector<std::pair<int, int>> wrong;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool on = ours.at(x, y) >= 128;
            if ((!on && cairo.at(x, y) >= covered) || (on && cairo.at(x, y) <= bare)) {
                wrong.emplace_back(x, y);
            }
        }
    }
    return wrong;
}

// Whether the pixel and its eight neighbours all hold `value`: wholly inside (255) or outside (0)
// by a margin that no rounding of cairo's samples reaches.
bool all_around(const Frame &frame, int x, int y, int value) {
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
            if (frame.at(nx, ny) != value) {
                return false;
            }
        }
    }
    return true;
}

std::string first_few(const std::vector<std::pair<int, int>> &pixels) {
    std::string text;
    for (size_t i = 0; i < pixels.size() && i < 8; i++) {
        append_point(&text, pixels[i].first, pixels[i].second);
    }
    return text;
}

int lit(const Frame &frame) {
    int count = 0;
    for (uint8_t v : frame.value) {
        count += v >= 128;
    }
    return count;
}

// The points the polyline cases share with their cairo paths.
constexpr Vector2 sharp_and_shallow[] = {{100, 300}, {400, 250}, {700, 300}, {420, 340}};
constexpr Vector2 closed_triangle[] = {{200, 450}, {400, 100}, {600, 450}};
constexpr Vector2 closed_triangle_repeating_first[] = {{200, 450}, {400, 100}, {600, 450},
                                                       {200, 450}};
constexpr Vector2 hairpin[] = {{100, 300}, {700, 310}, {100, 322}};
constexpr Vector2 with_repeats[] = {{150, 500}, {150, 500}, {350, 380}, {350, 380},
                                    {350, 380}, {600, 520}, {600, 520}};
constexpr Vector2 without_repeats[] = {{150, 500}, {350, 380}, {600, 520}};
// An arrow (concave, its notch a reflex corner), a five-pointed star through its own edges (the
// non-zero rule fills its middle), and a bow tie, whose signed area is zero.
constexpr Vector2 arrow[] = {{100.5f, 250.25f}, {420, 250}, {420, 120.5f}, {700.3f, 300},
                             {420, 480.7f}, {420, 350}, {100.5f, 350.5f}, {250, 300}};
constexpr Vector2 pentagram[] = {{400, 60}, {541.1f, 494.2f}, {171.8f, 225.8f},
                                 {628.2f, 225.8f}, {258.9f, 494.2f}};
constexpr Vector2 bow_tie[] = {{50, 50}, {350, 250}, {350, 50}, {50, 250}};
constexpr Vector2 heptagon[] = {{400, 100}, {560, 170}, {600, 320}, {500, 470},
                                {300, 470}, {200, 320}, {240, 170}};

template <size_t N>
void cairo_path(cairo_t *cr, const Vector2 (&points)[N]) {
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < N; i++) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
}

// The closed polygon through the points, filled by cairo's default, the non-zero rule.
template <size_t N>
void cairo_fill_path(cairo_t *cr, const Vector2 (&points)[N]) {
    cairo_path(cr, points);
    cairo_close_path(cr);
    cairo_fill(cr);
}

struct CairoCase {
    const char *name;
    void (*draw)();
    void (*cairo)(cairo_t *);
};
void PrintTo(const CairoCase &c, std::ostream *out) {
    *out << c.name;
}

class ShapeAgainstCairo : public Shapes, public testing::WithParamInterface<CairoCase> {};

// Faults: a stroke drawn inside or outside its outline instead of straddling it, a thickness
// taken as the half-thickness, square or round caps where ends are butt, joins that spike past
// the miter limit or bevel below it, a gap at a join or at a repeated point, a circle of too few
// segments or of the wrong radius, an ellipse's radii swapped, a winding or a fan record that
// drops triangles.
TEST_P(ShapeAgainstCairo, LightsTheSamePixelsToWithinAPixel) {
    const CairoCase &c = GetParam();
    Frame ours = render(c.draw);
    Frame theirs = render_cairo(c.cairo);
    ASSERT_GT(lit(theirs), 40) << "the reference draws something";
    std::vector<std::pair<int, int>> extra = unmatched(ours, theirs);
    std::vector<std::pair<int, int>> missing = unmatched(theirs, ours);
    EXPECT_TRUE(extra.empty()) << extra.size()
                               << " pixels lit beyond cairo's: " << first_few(extra);
    EXPECT_TRUE(missing.empty()) << missing.size()
                                 << " of cairo's pixels not lit: " << first_few(missing);
    // A lit pixel has its centre inside the shape, so cairo covers some of it; a dark one has its
    // centre outside, or under a quarter pixel inside a curve (circle_max_gap), so cairo leaves
    // some of it bare. The margins are cairo's own error on curves (up to 38/255).
    std::vector<std::pair<int, int>> wrong = contradicted(ours, theirs, 242, 4);
    EXPECT_TRUE(wrong.empty()) << wrong.size()
                               << " pixels against cairo's coverage: " << first_few(wrong);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeAgainstCairo,
    testing::Values(CairoCase{"HorizontalLine",
                              [] {
                                  draw_line({100.3f, 200.5f}, {700.2f, 200.5f}, 9, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 9);
                                  cairo_move_to(cr, 100.3, 200.5);
                                  cairo_line_to(cr, 700.2, 200.5);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"VerticalLine",
                              [] {
                                  draw_line({400, 550}, {400, 50}, 6, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 6);
                                  cairo_move_to(cr, 400, 550);
                                  cairo_line_to(cr, 400, 50);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"DiagonalLine",
                              [] {
                                  draw_line({120, 80}, {650, 520}, 14, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 14);
                                  cairo_move_to(cr, 120, 80);
                                  cairo_line_to(cr, 650, 520);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"PolylineSharpAndShallowTurns",
                              [] { draw_polyline(sharp_and_shallow, 4, 12, white, false); },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 12);
                                  cairo_path(cr, sharp_and_shallow);
                                  cairo_stroke(cr);
                              }},
                    // Nearly reversing: a miter would reach thousands of pixels past the turn.
                    CairoCase{"PolylineHairpin",
                              [] { draw_polyline(hairpin, 3, 10, white, false); },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 10);
                                  cairo_path(cr, hairpin);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"ClosedPolyline",
                              [] { draw_polyline(closed_triangle, 3, 10, white, true); },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 10);
                                  cairo_path(cr, closed_triangle);
                                  cairo_close_path(cr);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"ClosedPolylineRepeatingItsFirstPoint",
                              [] {
                                  draw_polyline(closed_triangle_repeating_first, 4, 10, white,
                                                true);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 10);
                                  cairo_path(cr, closed_triangle);
                                  cairo_close_path(cr);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"StrokeWithRoundCapsAndJoins",
                              [] {
                                  draw_stroke(sharp_and_shallow, 4,
                                              Stroke{14, CAP_ROUND, JOIN_ROUND, 4}, white, false);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 14);
                                  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                                  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                                  cairo_path(cr, sharp_and_shallow);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"StrokeWithSquareCapsAndBevels",
                              [] {
                                  draw_stroke(heptagon, 7, Stroke{11, CAP_SQUARE, JOIN_BEVEL, 4},
                                              white, false);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 11);
                                  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
                                  cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
                                  cairo_path(cr, heptagon);
                                  cairo_stroke(cr);
                              }},
                    // A miter limit of 10 keeps the miters the default of 4 would bevel.
                    CairoCase{"StrokeWithALongerMiterLimit",
                              [] {
                                  draw_stroke(sharp_and_shallow, 4,
                                              Stroke{6, CAP_BUTT, JOIN_MITER, 10}, white, false);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 6);
                                  cairo_set_miter_limit(cr, 10);
                                  cairo_path(cr, sharp_and_shallow);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"PolylineWithRepeatedPoints",
                              [] { draw_polyline(with_repeats, 7, 8, white, false); },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 8);
                                  cairo_path(cr, without_repeats);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"RectOutline",
                              [] {
                                  draw_rect_outline({400, 300}, {300, 200}, 16, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 16);
                                  cairo_rectangle(cr, 250, 200, 300, 200);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"SmallCircle",
                              [] {
                                  draw_circle({150.5f, 150.25f}, 4, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_arc(cr, 150.5, 150.25, 4, 0, 2 * M_PI);
                                  cairo_fill(cr);
                              }},
                    CairoCase{"LargeCircle",
                              [] {
                                  draw_circle({400, 300}, 260, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_arc(cr, 400, 300, 260, 0, 2 * M_PI);
                                  cairo_fill(cr);
                              }},
                    CairoCase{"CircleOutline",
                              [] {
                                  draw_circle_outline({400, 300}, 200, 20, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_set_line_width(cr, 20);
                                  cairo_arc(cr, 400, 300, 200, 0, 2 * M_PI);
                                  cairo_stroke(cr);
                              }},
                    CairoCase{"Ellipse",
                              [] {
                                  draw_ellipse({400, 300}, {330, 120}, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_save(cr);
                                  cairo_translate(cr, 400, 300);
                                  cairo_scale(cr, 330, 120);
                                  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                                  cairo_restore(cr);
                                  cairo_fill(cr);
                              }},
                    CairoCase{"TriangleClockwise",
                              [] {
                                  draw_triangle({100, 500}, {300, 80}, {500, 520}, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_move_to(cr, 100, 500);
                                  cairo_line_to(cr, 300, 80);
                                  cairo_line_to(cr, 500, 520);
                                  cairo_fill(cr);
                              }},
                    CairoCase{"TriangleCounterClockwise",
                              [] {
                                  draw_triangle({500, 520}, {300, 80}, {100, 500}, white);
                              },
                              [](cairo_t *cr) {
                                  cairo_move_to(cr, 500, 520);
                                  cairo_line_to(cr, 300, 80);
                                  cairo_line_to(cr, 100, 500);
                                  cairo_fill(cr);
                              }},
                    CairoCase{"ConcavePolygon", [] { draw_polygon(arrow, 8, white); },
                              [](cairo_t *cr) { cairo_fill_path(cr, arrow); }},
                    CairoCase{"Star", [] { draw_polygon(pentagram, 5, white); },
                              [](cairo_t *cr) { cairo_fill_path(cr, pentagram); }},
                    CairoCase{"BowTie", [] { draw_polygon(bow_tie, 4, white); },
                              [](cairo_t *cr) { cairo_fill_path(cr, bow_tie); }},
                    CairoCase{"ConvexPolygon", [] { draw_polygon(heptagon, 7, white); },
                              [](cairo_t *cr) { cairo_fill_path(cr, heptagon); }}),
    [](const testing::TestParamInfo<CairoCase> &param) { return param.param.name; });

struct CircleCase {
    const char *name;
    Vector2 centre;
    float radius;
    float radius_y = 0.0f; // an ellipse of radii {radius, radius_y}; 0: a circle
};
void PrintTo(const CircleCase &c, std::ostream *out) {
    *out << c.name;
}

class CircleSegments : public Shapes, public testing::WithParamInterface<CircleCase> {};

// Faults: a fixed segment count (a large circle then departs by pixels between its vertices, a
// small one becomes a diamond), a count allowing more than a quarter pixel, the rim placed
// outside the circle, a count or rotation step kept from the circle drawn before, an ellipse's
// count taken from its smaller radius (0.6 px inside at its long ends). No segment count is read:
// every pixel centre deeper inside the true outline than the quarter pixel must be lit, and none
// outside it.
TEST_P(CircleSegments, PolygonStaysWithinAQuarterPixelOfTheCircle) {
    const CircleCase &c = GetParam();
    double rx = c.radius, ry = c.radius_y > 0.0f ? c.radius_y : c.radius;
    Frame frame = render([&] {
        // Another size first, out of sight: a count or a step kept from it would show.
        draw_circle(Vector2{-500, -500}, c.radius < 10 ? 300.0f : 2.0f, white);
        if (c.radius_y > 0.0f) {
            draw_ellipse(c.centre, Vector2{c.radius, c.radius_y}, white);
        } else {
            draw_circle(c.centre, c.radius, white);
        }
    });
    const double slack = 0.02; // the rasteriser's sub-pixel grid
    int inside = 0, gaps = 0, outside = 0;
    std::string where;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            double dx = x + 0.5 - c.centre.x, dy = y + 0.5 - c.centre.y;
            // The signed distance to the outline, exact for a circle and to second order for an
            // ellipse: g / |grad g| for g = sqrt((dx / rx)^2 + (dy / ry)^2) - 1.
            double f = std::sqrt(dx * dx / (rx * rx) + dy * dy / (ry * ry));
            double gx = dx / (rx * rx), gy = dy / (ry * ry);
            double distance = f == 0.0 ? -std::min(rx, ry)
                                       : (f - 1.0) * f / std::sqrt(gx * gx + gy * gy);
            bool on = frame.at(x, y) >= 128;
            if (distance < -circle_max_gap - slack) {
                inside++;
                if (!on) {
                    gaps++;
                    if (where.size() < 120)
                        append_point(&where, x, y);
                }
            } else if (distance > slack && on) {
                outside++;
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(gaps, 0) << "unlit pixels deeper than a quarter pixel inside the circle: " << where;
    EXPECT_EQ(outside, 0) << "lit pixels outside the circle";
}

INSTANTIATE_TEST_SUITE_P(
    Radii, CircleSegments,
    testing::Values(CircleCase{"Small", {100.3f, 100.6f}, 3.3f},
                    CircleCase{"Medium", {400.2f, 300.1f}, 41.0f},
                    // Its top crosses the window: vertices hundreds of pixels apart.
                    CircleCase{"VeryLarge", {400.0f, 30300.0f}, 30000.0f},
                    CircleCase{"WideEllipse", {400.3f, 300.2f}, 330.0f, 120.0f},
                    CircleCase{"TallEllipse", {400.1f, 300.4f}, 90.0f, 290.0f}),
    [](const testing::TestParamInfo<CircleCase> &param) { return param.param.name; });

// Fault: the count rounded down to a multiple of four, or not the fewest. The pixels above see a
// 0.31-px gap only where a pixel centre happens to fall into it; the rule itself is what
// circle_segments promises, held for radii from a quarter pixel to far beyond the window.
TEST(CircleSegmentCount, IsTheFewestMultipleOfFourWithinTheGap) {
    auto gap = [](double radius, uint32_t segments) {
        return radius * (1.0 - std::cos(M_PI / segments));
    };
    std::string wrong;
    for (double radius = 0.25; radius < 1.0e6; radius *= 1.0137) {
        float r = static_cast<float>(radius);
        uint32_t n = circle_segments(r);
        bool ok = n % 4 == 0 && n >= circle_min_segments && n <= circle_max_segments &&
                  (n == circle_max_segments || gap(r, n) <= circle_max_gap * (1.0 + 1e-9)) &&
                  (n == circle_min_segments || gap(r, n - 4) > circle_max_gap);
        if (!ok && wrong.size() < 200) {
            wrong += std::to_string(r) + ": " + std::to_string(n) + " segments, gap " +
                     std::to_string(gap(r, n)) + "; ";
        }
    }
    EXPECT_TRUE(wrong.empty()) << wrong;
}

struct Reversal {
    Vector2 points[3];
    float thickness;
};

// Pixels whose lighting contradicts the union of the reversal's two butt-ended segments: dark
// with the centre inside either, or lit with the centre outside both, beyond the rasteriser's
// sub-pixel grid.
std::vector<std::pair<int, int>> against_segments(const Frame &frame, const Reversal &r) {
    const double slack = 0.02;
    std::vector<std::pair<int, int>> wrong;
    double half = 0.5 * r.thickness;
    int x0 = static_cast<int>(std::floor(std::min({r.points[0].x, r.points[1].x, r.points[2].x}) - half - 2));
    int x1 = static_cast<int>(std::ceil(std::max({r.points[0].x, r.points[1].x, r.points[2].x}) + half + 2));
    int y0 = static_cast<int>(std::floor(std::min({r.points[0].y, r.points[1].y, r.points[2].y}) - half - 2));
    int y1 = static_cast<int>(std::ceil(std::max({r.points[0].y, r.points[1].y, r.points[2].y}) + half + 2));
    for (int y = std::max(y0, 0); y < std::min(y1, height); y++) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); x++) {
            // How deep the centre lies inside the nearer segment: negative outside both.
            double depth = -1e9;
            for (int s = 0; s < 2; s++) {
                double ax = r.points[s].x, ay = r.points[s].y;
                double dx = r.points[s + 1].x - ax, dy = r.points[s + 1].y - ay;
                double length = std::sqrt(dx * dx + dy * dy);
                double along = ((x + 0.5 - ax) * dx + (y + 0.5 - ay) * dy) / length;
                double across = std::fabs((x + 0.5 - ax) * dy - (y + 0.5 - ay) * dx) / length;
                depth = std::max(depth, std::min({along, length - along, half - across}));
            }
            bool on = frame.at(x, y) >= 128;
            if ((depth > slack && !on) || (depth < -slack && on)) {
                wrong.emplace_back(x, y);
            }
        }
    }
    return wrong;
}

// Fault: a stroke turning back on itself exactly losing a sliver (or shifting) where rounding
// leaves 1 + dot a little above 0 with no cross product: the join took the branch that shares
// an inner miter point and put that point on the joint. The stroke must be the two segments'
// union, as it is when 1 + dot rounds to 0. The first case is the one first seen; the rest are
// 200 reversals along the axes and 120 at random angles, 48 to a frame.
TEST_F(Shapes, PolylineTurningBackOnItselfDrawsBothSegmentsWhole) {
    std::vector<Reversal> cases = {{{{300, 72.575f}, {300, 20}, {300, 33.417f}}, 3.7f}};
    uint32_t state = 12345;
    auto uniform = [&state](float low, float high) {
        state = state * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 320; i++) {
        int cell = i % 48;
        Vector2 joint = {100.0f * (cell % 8) + uniform(35, 65), 100.0f * (cell / 8) + uniform(35, 65)};
        float angle = i < 200 ? static_cast<float>(M_PI / 2 * (i % 4)) : uniform(0, 2 * M_PI);
        Vector2 dir = {std::cos(angle), std::sin(angle)};
        if (i < 200) {
            dir = Vector2{std::round(dir.x), std::round(dir.y)};
        }
        float in = uniform(5, 26), out = uniform(3, 26);
        cases.push_back({{{joint.x - dir.x * in, joint.y - dir.y * in},
                          joint,
                          {joint.x - dir.x * out, joint.y - dir.y * out}},
                         uniform(1, 8)});
    }
    std::string where;
    size_t failed = 0;
    // The first case alone, then the random ones a cell each.
    for (size_t first = 0; first < cases.size(); first = first == 0 ? 1 : first + 48) {
        size_t last = first == 0 ? 1 : std::min(first + 48, cases.size());
        Frame frame = render([&] {
            for (size_t i = first; i < last; i++) {
                draw_polyline(cases[i].points, 3, cases[i].thickness, white, false);
            }
        });
        SetUp();
        for (size_t i = first; i < last; i++) {
            std::vector<std::pair<int, int>> wrong = against_segments(frame, cases[i]);
            if (!wrong.empty()) {
                failed++;
                if (where.size() < 600) {
                    const Reversal &r = cases[i];
                    char text[160];
                    snprintf(text, sizeof text, "{%.9g, %.9g} {%.9g, %.9g} {%.9g, %.9g} at %.9g: ",
                             r.points[0].x, r.points[0].y, r.points[1].x, r.points[1].y,
                             r.points[2].x, r.points[2].y, r.thickness);
                    where += text + std::to_string(wrong.size()) + " pixels wrong, " +
                             first_few(wrong) + "\n";
                }
            }
        }
    }
    EXPECT_EQ(failed, 0u) << where;
}

struct TranslucentCase {
    const char *name;
    void (*draw)(Vector4 colour);
    void (*cairo)(cairo_t *); // the same shape, opaque
};
void PrintTo(const TranslucentCase &c, std::ostream *out) {
    *out << c.name;
}

// A curve of gentle turns, about 0.6 degrees each, as a program draws one: an arc of 240 points
// about a fractional centre.
Vector2 arc_of_points[240];
const bool arc_made = [] {
    for (int i = 0; i < 240; i++) {
        double angle = (200.0 + 140.0 * i / 239.0) * M_PI / 180.0;
        arc_of_points[i] = Vector2{static_cast<float>(400.3 + 220.0 * std::cos(angle)),
                                   static_cast<float>(330.6 - 220.0 * std::sin(angle))};
    }
    return true;
}();

// Turns of 6 degrees, three left and three right, 23.7 px apart: gentle for a thin stroke's
// joins, and for a thick bevel too much for a miter to stand in for one.
Vector2 small_turns[24];
const bool small_turns_made = [] {
    double x = 100.37, y = 300.61, angle = 0.3;
    for (int i = 0; i < 24; i++) {
        small_turns[i] = Vector2{static_cast<float>(x), static_cast<float>(y)};
        angle += (i % 6 < 3 ? 6.0 : -6.0) * M_PI / 180.0;
        x += 23.7 * std::cos(angle);
        y += 23.7 * std::sin(angle);
    }
    return true;
}();

// Zigzags of sharp miters at fractional points, as a plot of a noisy signal turns: one from
// `start` along `heading` (radians) whose segments of `length` turn by +-`first` degrees for
// `first_count` segments, then by +-`second` degrees.
template <size_t N>
void make_zigzag(Vector2 (&points)[N], Vector2 start, double heading, double length, double first,
                 size_t first_count, double second) {
    double x = start.x, y = start.y;
    for (size_t i = 0; i < N; i++) {
        points[i] = Vector2{static_cast<float>(x), static_cast<float>(y)};
        double half = 0.5 * (i < first_count ? first : second) * M_PI / 180.0;
        double angle = heading + (i % 2 ? -half : half);
        x += length * std::cos(angle);
        y += length * std::sin(angle);
    }
}

// One pixel, turns of 90 degrees and then 135 (within the miter limit: their miters are drawn).
Vector2 right_and_sharp_turns[25];
// Two pixels, turns of 45 degrees, steeply down the window.
Vector2 turns_of_45_degrees[17];
// Three pixels, turns of 135 degrees, for bevels.
Vector2 turns_of_135_degrees[25];
const bool zigzags_made = [] {
    make_zigzag(right_and_sharp_turns, {60.37f, 300.61f}, 0.21, 37.3, 90, 12, 135);
    make_zigzag(turns_of_45_degrees, {253.78f, 12.58f}, 1.1, 43.7, 45, 17, 45);
    make_zigzag(turns_of_135_degrees, {331.58f, 123.79f}, 1.2, 41.3, 135, 25, 135);
    return true;
}();

// A straight run through collinear points, miters, and a repeat (its turns all stay within the
// miter limit: the bevel is sharp_and_shallow's).
constexpr Vector2 translucent_run[] = {{80, 100},  {250, 100}, {420, 100}, {600, 160},
                                       {600, 160}, {700, 400}, {300, 250}, {120, 520}};
constexpr Vector2 translucent_run_once[] = {{80, 100},  {250, 100}, {420, 100}, {600, 160},
                                            {700, 400}, {300, 250}, {120, 520}};

class TranslucentStroke : public Shapes, public testing::WithParamInterface<TranslucentCase> {};

// Faults: pieces of a stroke overlapping where they meet (segments ending square at every joint,
// a miter drawn over both segments, rectangle bands that share their corners, a ring's quads
// overlapping), which blends a translucent colour twice there; or a gap between them (a bevel's
// wedge left out, a join's edges not shared), which cairo's coverage shows: every pixel cairo
// covers whole is blended exactly once, and none it leaves bare is touched.
// Hard-edged and smooth alike.
TEST_P(TranslucentStroke, BlendsEveryPixelOnce) {
    for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "hard-edged");
    SetUp();
    set_shape_antialias(smooth);
    const TranslucentCase &c = GetParam();
    Frame frame = render([&] { c.draw(Vector4{1, 1, 1, 0.5f}); });
    Frame theirs = render_cairo(c.cairo);
    int once = 0, twice = 0, gaps = 0, strays = 0;
    std::string where, gap_where;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int v = frame.at(x, y);
            once += v > 100 && v < 150;
            // Blended once, the colour's alpha of 0.5 gives 127 or 128: nothing may exceed it by
            // more than 2/255.
            if (v > 130) {
                twice++;
                if (where.size() < 120)
                    append_point(&where, x, y);
            }
            if (all_around(theirs, x, y, 255) && !(v >= 126 && v <= 129)) {
                gaps++;
                if (gap_where.size() < 120)
                    append_point(&gap_where, x, y);
            }
            strays += all_around(theirs, x, y, 0) && v != 0;
        }
    }
    EXPECT_GT(once, 1000);
    EXPECT_EQ(twice, 0) << "pixels above the colour's alpha by more than 2/255: " << where;
    EXPECT_EQ(gaps, 0) << "pixels cairo covers whole not blended once: " << gap_where;
    EXPECT_EQ(strays, 0) << "pixels blended where cairo covers nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, TranslucentStroke,
    testing::Values(
        TranslucentCase{"OpenPolyline",
                        [](Vector4 c) { draw_polyline(translucent_run, 8, 14, c, false); },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 14);
                            cairo_path(cr, translucent_run_once);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"ClosedPolyline",
                        [](Vector4 c) { draw_polyline(translucent_run, 8, 14, c, true); },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 14);
                            cairo_path(cr, translucent_run_once);
                            cairo_close_path(cr);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"CurveOfGentleTurns",
                        [](Vector4 c) { draw_polyline(arc_of_points, 240, 10, c, false); },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 10);
                            cairo_path(cr, arc_of_points);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"PolylineWithABevel",
                        [](Vector4 c) { draw_polyline(sharp_and_shallow, 4, 12, c, false); },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 12);
                            cairo_path(cr, sharp_and_shallow);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"StrokeWithRoundCapsAndJoins",
                        [](Vector4 c) {
                            draw_stroke(sharp_and_shallow, 4, Stroke{16, CAP_ROUND, JOIN_ROUND, 4},
                                        c, false);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 16);
                            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                            cairo_path(cr, sharp_and_shallow);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"StrokeWithSquareCapsAndBevels",
                        [](Vector4 c) {
                            draw_stroke(translucent_run, 8, Stroke{12, CAP_SQUARE, JOIN_BEVEL, 4},
                                        c, false);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 12);
                            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
                            cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
                            cairo_path(cr, translucent_run_once);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"SmoothRoundCappedLine",
                        [](Vector4 c) {
                            const Vector2 ends[] = {{100.3f, 500.6f}, {650.8f, 120.2f}};
                            draw_stroke(ends, 2, Stroke{15, CAP_ROUND, JOIN_ROUND, 4}, c, false);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 15);
                            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                            cairo_move_to(cr, 100.3, 500.6);
                            cairo_line_to(cr, 650.8, 120.2);
                            cairo_stroke(cr);
                        }},
        // Three rows of it, for enough pixels that a one-pixel stroke covers nearly whole.
        TranslucentCase{"OnePixelZigzag",
                        [](Vector4 c) {
                            for (float dy : {-150.0f, 0.0f, 150.0f}) {
                                Vector2 row[std::size(right_and_sharp_turns)];
                                for (size_t i = 0; i < std::size(row); i++) {
                                    row[i] = Vector2{right_and_sharp_turns[i].x,
                                                     right_and_sharp_turns[i].y + dy};
                                }
                                draw_polyline(row, std::size(row), 1, c, false);
                            }
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 1);
                            for (double dy : {-150.0, 0.0, 150.0}) {
                                cairo_save(cr);
                                cairo_translate(cr, 0, dy);
                                cairo_path(cr, right_and_sharp_turns);
                                cairo_restore(cr);
                                cairo_stroke(cr);
                            }
                        }},
        TranslucentCase{"ClosedPolylineRepeatingItsFirstPoint",
                        [](Vector4 c) {
                            draw_polyline(closed_triangle_repeating_first, 4, 14, c, true);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 14);
                            cairo_path(cr, closed_triangle);
                            cairo_close_path(cr);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"RectOutline",
                        [](Vector4 c) {
                            draw_rect_outline({400, 300}, {300, 200}, 30, c);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 30);
                            cairo_rectangle(cr, 250, 200, 300, 200);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"RectOutlineThickerThanItsHole",
                        [](Vector4 c) {
                            draw_rect_outline({400, 300}, {40, 300}, 60, c);
                        },
                        [](cairo_t *cr) {
                            cairo_rectangle(cr, 350, 120, 100, 360);
                            cairo_fill(cr);
                        }},
        TranslucentCase{"CircleOutline",
                        [](Vector4 c) {
                            draw_circle_outline({400, 300}, 150, 40, c);
                        },
                        [](cairo_t *cr) {
                            cairo_set_line_width(cr, 40);
                            cairo_arc(cr, 400, 300, 150, 0, 2 * M_PI);
                            cairo_stroke(cr);
                        }},
        TranslucentCase{"Ellipse",
                        [](Vector4 c) {
                            draw_ellipse({400, 300}, {300, 200}, c);
                        },
                        [](cairo_t *cr) {
                            cairo_save(cr);
                            cairo_translate(cr, 400, 300);
                            cairo_scale(cr, 300, 200);
                            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                            cairo_restore(cr);
                            cairo_fill(cr);
                        }},
        TranslucentCase{"ConcavePolygon", [](Vector4 c) { draw_polygon(arrow, 8, c); },
                        [](cairo_t *cr) { cairo_fill_path(cr, arrow); }},
        TranslucentCase{"Star", [](Vector4 c) { draw_polygon(pentagram, 5, c); },
                        [](cairo_t *cr) { cairo_fill_path(cr, pentagram); }},
        TranslucentCase{"Polygon", [](Vector4 c) { draw_polygon(heptagon, 7, c); },
                        [](cairo_t *cr) { cairo_fill_path(cr, heptagon); }}),
    [](const testing::TestParamInfo<TranslucentCase> &param) { return param.param.name; });

// Faults: shapes in a batch of their own (drawn before or after every sprite, whatever the call
// order), or solid shapes ending a run of solid sprites. A textured sprite, shapes over it, a
// solid sprite over them, a line over that: each on top of the one before, and everything after
// the textured sprite one draw call.
TEST_F(Shapes, LayerInCallOrderWithSpritesAndShareTheirDraws) {
    GLuint red = 0;
    const uint8_t texel[4] = {255, 0, 0, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &red);
    glTextureStorage2D(red, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(red, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    flush_batches();
    draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{300, 300}, white);
    draw_circle(Vector2{400, 300}, 100, Vector4{0, 1, 0, 1});
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{80, 80}, Vector4{0, 0, 1, 1});
    draw_line(Vector2{380, 300}, Vector2{420, 300}, 10, Vector4{1, 1, 0, 1});
    draw_rect_outline(Vector2{400, 300}, Vector2{280, 280}, 6, Vector4{1, 0, 1, 1});
    flush_batches();
    auto expect = [](int x, int y, int r, int g, int b) {
        std::vector<uint8_t> pixel = vt::read_pixel(x, y);
        EXPECT_TRUE(vt::near_rgba(pixel.data(), r, g, b, 2))
            << "at (" << x << ", " << y << "): " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
            << int(pixel[2]);
    };
    expect(270, 300, 255, 0, 0);   // the textured sprite
    expect(330, 300, 0, 255, 0);   // the circle over it
    expect(400, 320, 0, 0, 255);   // the solid sprite over the circle
    expect(400, 300, 255, 255, 0); // the line over the solid sprite
    expect(260, 300, 255, 0, 255); // the outline over the textured sprite
    uint32_t other_batches = static_cast<uint32_t>(batches.count - 1);
    EXPECT_EQ(frame_stats().draw_calls, other_batches + 2) << "the red sprite, then the rest";
}

struct BadInputCase {
    const char *name;
    void (*draw)();
};
void PrintTo(const BadInputCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr Vector2 two_points[] = {{100, 100}, {200, 200}};
constexpr Vector2 same_points[] = {{100, 100}, {100, 100}, {100, 100}, {100, 100}};
constexpr Vector2 collinear_points[] = {{100, 100}, {200, 200}, {300, 300}, {150, 150}};
constexpr Vector2 nan_point[] = {{100, 100}, {nan, 200}, {300, 100}, {300, 300}};
constexpr Vector2 inf_point[] = {{100, 100}, {200, 200}, {300, 100}, {inf, 300}};
constexpr Vector4 nan_colour = {1, nan, 1, 1};

class ShapeBadInput : public Shapes, public testing::WithParamInterface<BadInputCase> {};

// Faults: a check that lets a record through (a NaN thickness passing `thickness <= 0`, a zero
// length line dividing by zero, a bad point caught only at its own record so the rest of the
// shape is queued), or a crash on a null or short point list.
TEST_P(ShapeBadInput, QueuesNothing) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "hard-edged");
        SetUp();
        set_shape_antialias(smooth);
        uint32_t before = sprite_batch->vertex_count;
        Frame frame = render([&] {
            GetParam().draw();
            EXPECT_EQ(sprite_batch->vertex_count, before);
        });
        EXPECT_EQ(frame_stats().vertices, 0u);
        EXPECT_EQ(lit(frame), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeBadInput,
    testing::Values(
        BadInputCase{"PolygonOfNoPoints", [] { draw_polygon(two_points, 0, white); }},
        BadInputCase{"PolygonOfOnePoint", [] { draw_polygon(two_points, 1, white); }},
        BadInputCase{"PolygonOfTwoPoints", [] { draw_polygon(two_points, 2, white); }},
        BadInputCase{"PolygonOfNullPoints", [] { draw_polygon(nullptr, 5, white); }},
        BadInputCase{"PolygonOfCoincidentPoints", [] { draw_polygon(same_points, 4, white); }},
        BadInputCase{"PolygonOfCollinearPoints", [] { draw_polygon(collinear_points, 4, white); }},
        BadInputCase{"PolygonWithANaNPoint", [] { draw_polygon(nan_point, 4, white); }},
        BadInputCase{"PolygonWithAnInfinitePoint", [] { draw_polygon(inf_point, 4, white); }},
        BadInputCase{"PolygonOfNaNColour", [] { draw_polygon(heptagon, 7, nan_colour); }},
        BadInputCase{"PolylineOfOnePoint", [] { draw_polyline(two_points, 1, 5, white, false); }},
        BadInputCase{"PolylineOfNullPoints", [] { draw_polyline(nullptr, 4, 5, white, true); }},
        BadInputCase{"PolylineOfCoincidentPoints",
                     [] { draw_polyline(same_points, 4, 5, white, true); }},
        BadInputCase{"PolylineWithANaNPoint", [] { draw_polyline(nan_point, 4, 5, white, false); }},
        BadInputCase{"PolylineWithAnInfinitePoint",
                     [] { draw_polyline(inf_point, 4, 5, white, true); }},
        BadInputCase{"PolylineOfZeroThickness",
                     [] { draw_polyline(two_points, 2, 0, white, false); }},
        BadInputCase{"PolylineOfNaNThickness",
                     [] { draw_polyline(two_points, 2, nan, white, false); }},
        BadInputCase{"PolylineOfNaNColour",
                     [] { draw_polyline(two_points, 2, 4, nan_colour, false); }},
        BadInputCase{"LineOfCoincidentEnds",
                     [] {
                         draw_line({50, 50}, {50, 50}, 10, white);
                     }},
        BadInputCase{"LineOfNegativeThickness",
                     [] {
                         draw_line({50, 50}, {90, 50}, -3, white);
                     }},
        BadInputCase{"LineOfInfiniteThickness",
                     [] {
                         draw_line({50, 50}, {90, 50}, inf, white);
                     }},
        BadInputCase{"LineOfNaNThickness",
                     [] {
                         draw_line({50, 50}, {90, 50}, nan, white);
                     }},
        BadInputCase{"LineFromNaN",
                     [] {
                         draw_line({nan, 50}, {90, 50}, 3, white);
                     }},
        BadInputCase{"LineToInfinity",
                     [] {
                         draw_line({50, 50}, {90, -inf}, 3, white);
                     }},
        BadInputCase{"LineOfNaNColour",
                     [] {
                         draw_line({50, 50}, {90, 50}, 3, nan_colour);
                     }},
        BadInputCase{"TriangleOfCoincidentCorners",
                     [] {
                         draw_triangle({50, 50}, {50, 50}, {90, 70}, white);
                     }},
        BadInputCase{"TriangleOfCollinearCorners",
                     [] {
                         draw_triangle({50, 50}, {70, 60}, {90, 70}, white);
                     }},
        BadInputCase{"TriangleWithANaNCorner",
                     [] {
                         draw_triangle({50, 50}, {70, nan}, {90, 70}, white);
                     }},
        BadInputCase{"TriangleOfInfiniteColour",
                     [] {
                         draw_triangle({50, 50}, {70, 90}, {90, 70}, {1, 1, inf, 1});
                     }},
        BadInputCase{"RectOutlineOfZeroWidth",
                     [] {
                         draw_rect_outline({300, 300}, {0, 50}, 4, white);
                     }},
        BadInputCase{"RectOutlineOfNegativeHeight",
                     [] {
                         draw_rect_outline({300, 300}, {50, -50}, 4, white);
                     }},
        BadInputCase{"RectOutlineOfZeroThickness",
                     [] {
                         draw_rect_outline({300, 300}, {50, 50}, 0, white);
                     }},
        BadInputCase{"RectOutlineAtInfinity",
                     [] {
                         draw_rect_outline({inf, 300}, {50, 50}, 4, white);
                     }},
        BadInputCase{"CircleOfZeroRadius",
                     [] {
                         draw_circle({300, 300}, 0, white);
                     }},
        BadInputCase{"CircleOfNegativeRadius",
                     [] {
                         draw_circle({300, 300}, -20, white);
                     }},
        BadInputCase{"CircleOfInfiniteRadius",
                     [] {
                         draw_circle({300, 300}, inf, white);
                     }},
        BadInputCase{"CircleOfNaNRadius",
                     [] {
                         draw_circle({300, 300}, nan, white);
                     }},
        BadInputCase{"CircleAtNaN",
                     [] {
                         draw_circle({300, nan}, 20, white);
                     }},
        BadInputCase{"CircleOfNaNColour",
                     [] {
                         draw_circle({300, 300}, 20, nan_colour);
                     }},
        BadInputCase{"CircleOutlineOfZeroThickness",
                     [] {
                         draw_circle_outline({300, 300}, 20, 0, white);
                     }},
        BadInputCase{"CircleOutlineOfNaNThickness",
                     [] {
                         draw_circle_outline({300, 300}, 20, nan, white);
                     }},
        BadInputCase{"CircleOutlineOfNegativeRadius",
                     [] {
                         draw_circle_outline({300, 300}, -20, 4, white);
                     }},
        BadInputCase{"EllipseOfZeroRadius",
                     [] {
                         draw_ellipse({300, 300}, {0, 20}, white);
                     }},
        BadInputCase{"EllipseOfNegativeRadius",
                     [] {
                         draw_ellipse({300, 300}, {20, -5}, white);
                     }},
        BadInputCase{"EllipseOfInfiniteRadius",
                     [] {
                         draw_ellipse({300, 300}, {inf, 20}, white);
                     }},
        BadInputCase{"StrokeOfNaNMiterLimit",
                     [] {
                         draw_stroke(heptagon, 7, Stroke{4, CAP_BUTT, JOIN_MITER, nan}, white,
                                     false);
                     }},
        BadInputCase{"StrokeOfNoCap",
                     [] {
                         draw_stroke(heptagon, 7, Stroke{4, static_cast<LineCap>(3), JOIN_MITER, 4},
                                     white, false);
                     }},
        BadInputCase{"StrokeOfNoJoin",
                     [] {
                         draw_stroke(heptagon, 7, Stroke{4, CAP_ROUND, static_cast<LineJoin>(3), 4},
                                     white, false);
                     }},
        BadInputCase{"StrokeOfZeroThickness",
                     [] {
                         draw_stroke(heptagon, 7, Stroke{0, CAP_ROUND, JOIN_ROUND, 4}, white, true);
                     }},
        BadInputCase{"StrokeOfCoincidentPoints",
                     [] {
                         draw_stroke(same_points, 4, Stroke{5, CAP_ROUND, JOIN_ROUND, 4}, white,
                                     false);
                     }},
        BadInputCase{"StrokeOfNullPoints",
                     [] {
                         draw_stroke(nullptr, 4, Stroke{5, CAP_SQUARE, JOIN_BEVEL, 4}, white, false);
                     }},
        BadInputCase{"StrokeWithANaNPoint",
                     [] {
                         draw_stroke(nan_point, 4, Stroke{5, CAP_SQUARE, JOIN_BEVEL, 4}, white,
                                     false);
                     }},
        BadInputCase{"RoundedRectOfZeroWidth",
                     [] {
                         draw_rounded_rect({300, 300}, {0, 50}, 4, white);
                     }},
        BadInputCase{"RoundedRectOfNaNRadius",
                     [] {
                         draw_rounded_rect({300, 300}, {50, 50}, nan, white);
                     }},
        BadInputCase{"RoundedRectAtInfinity",
                     [] {
                         draw_rounded_rect({300, -inf}, {50, 50}, 5, white);
                     }},
        BadInputCase{"RoundedRectOfNaNColour",
                     [] {
                         draw_rounded_rect({300, 300}, {50, 50}, 5, nan_colour);
                     }},
        BadInputCase{"RoundedRectOutlineOfNegativeThickness",
                     [] {
                         draw_rounded_rect_outline({300, 300}, {50, 50}, 5, -2, white);
                     }},
        BadInputCase{"RoundedRectOutlineOfNegativeHeight",
                     [] {
                         draw_rounded_rect_outline({300, 300}, {50, -50}, 5, 2, white);
                     }},
        BadInputCase{"RoundedRectOutlineOfNaNRadius",
                     [] {
                         draw_rounded_rect_outline({300, 300}, {50, 50}, nan, 2, white);
                     }}),
    [](const testing::TestParamInfo<BadInputCase> &param) { return param.param.name; });

// Fault: a shape dereferencing the null sprite batch, or failing an assertion of its own whose
// message does not say which set-up is missing.
TEST_F(Shapes, DrawingBeforeSetupSpritesFailsTheSpriteAssertion) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char *message = "src/sprites.cpp:[0-9]+: .*draw_sprite_trans.*sprite_batch is null, was "
                          "setup_sprites\\(\\) called\\?";
    const std::function<void()> draws[] = {
        [] {
            draw_line({1, 1}, {5, 5}, 1, white);
        },
        [] { draw_polyline(two_points, 2, 1, white, false); },
        [] {
            draw_triangle({1, 1}, {5, 1}, {1, 5}, white);
        },
        [] { draw_polygon(heptagon, 7, white); },
        [] {
            draw_rect_outline({5, 5}, {4, 4}, 1, white);
        },
        [] {
            draw_circle({5, 5}, 4, white);
        },
        [] {
            draw_circle_outline({5, 5}, 4, 1, white);
        },
        [] {
            draw_ellipse({5, 5}, {4, 2}, white);
        },
        [] { draw_stroke(two_points, 2, Stroke{1, CAP_ROUND, JOIN_ROUND, 4}, white, false); },
        [] {
            draw_rounded_rect({5, 5}, {4, 4}, 1, white);
        },
        [] {
            draw_rounded_rect_outline({5, 5}, {4, 4}, 1, 1, white);
        },
    };
    for (size_t i = 0; i < std::size(draws); i++) {
        SCOPED_TRACE(testing::Message() << "shape " << i);
        EXPECT_DEATH(
            {
                sprite_batch = nullptr;
                draws[i]();
            },
            message);
    }
}


// ---------------------------------------------------------------------------------------------
// Smooth shapes, the default: coverage against cairo at its default antialiasing.

class SmoothShapes : public Shapes {
  protected:
    void SetUp() override {
        Shapes::SetUp();
        set_shape_antialias(true);
    }
};

// The exact coverage, near enough: cairo drawing the scene 8 times larger without
// antialiasing, so 64 samples a pixel, averaged.
Frame render_exact(void (*draw)(cairo_t *)) {
    constexpr int k = 8;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width * k, height * k);
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_scale(cr, k, k);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, shape_miter_limit);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    draw(cr);
    cairo_surface_flush(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    Frame frame{std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int sum = 0;
            for (int sy = 0; sy < k; sy++) {
                for (int sx = 0; sx < k; sx++) {
                    sum += data[(y * k + sy) * stride + x * k + sx] != 0;
                }
            }
            frame.value[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((sum * 255 + k * k / 2) / (k * k));
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return frame;
}

void cairo_rounded(cairo_t *cr, double cx, double cy, double w, double h, double r) {
    double x0 = cx - w / 2, y0 = cy - h / 2, x1 = cx + w / 2, y1 = cy + h / 2;
    if (r <= 0) {
        cairo_rectangle(cr, x0, y0, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void cairo_line(cairo_t *cr, double x0, double y0, double x1, double y1, double thickness,
                cairo_line_cap_t cap) {
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, cap);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A polyline at fractional points whose turns (about 115 and 125 degrees) all stay within the
// miter limit, so each join shows its own kind.
constexpr Vector2 zigzag[] = {{80.3f, 420.6f}, {220.7f, 180.2f}, {380.1f, 400.9f},
                              {520.4f, 150.3f}, {700.6f, 380.8f}};

template <size_t N>
void cairo_stroke_path(cairo_t *cr, const Vector2 (&points)[N], double thickness,
                       cairo_line_cap_t cap, cairo_line_join_t join, bool closed) {
    cairo_set_line_width(cr, thickness);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_path(cr, points);
    if (closed) {
        cairo_close_path(cr);
    }
    cairo_stroke(cr);
}

struct SmoothCase {
    const char *name;
    void (*draw)();
    void (*cairo)(cairo_t *);
    bool whole_pixels = false; // every edge on a pixel boundary: exact within 2/255
};
void PrintTo(const SmoothCase &c, std::ostream *out) {
    *out << c.name;
}

class SmoothAgainstCairo : public SmoothShapes, public testing::WithParamInterface<SmoothCase> {};

// Faults: a linear ramp where the box filter is due (11/255 off at 45 degrees), coverage taken at
// the wrong distance (half a pixel out, or the radius for the diameter), a ring's hole or a
// rounded corner of the wrong radius, a thin stroke widened to a pixel, caps of the wrong kind
// or length, a margin too small for the fringe (clipped edges), the coverage applied twice.
// Per pixel within 16/255 of cairo with cairo's own error there (against 64 samples a pixel)
// allowed on top, within 1.5/255 on average over the shape's box likewise, interiors exact.
TEST_P(SmoothAgainstCairo, CoversEachPixelAsCairoDoes) {
    const SmoothCase &c = GetParam();
    Frame ours = render(c.draw);
    Frame theirs = render_cairo(c.cairo);
    Frame exact = render_exact(c.cairo);
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (ours.at(x, y) || theirs.at(x, y) || exact.at(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    }
    ASSERT_GE(x1, x0) << "nothing drawn";
    int over = 0, interior = 0, interior_wrong = 0, off_grid = 0, worst = 0;
    double sum = 0, cairo_sum = 0;
    std::string where;
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            int o = ours.at(x, y), t = theirs.at(x, y), e = exact.at(x, y);
            int cairo_error = std::abs(t - e);
            int error = std::abs(o - t);
            worst = std::max(worst, error - cairo_error);
            sum += error;
            cairo_sum += cairo_error;
            if (error > 16 + cairo_error) {
                over++;
                if (where.size() < 200) {
                    char text[64];
                    snprintf(text, sizeof text, "(%d, %d) %d against %d, exact %d; ", x, y, o, t,
                             e);
                    where += text;
                }
            }
            if (all_around(theirs, x, y, 255) && all_around(exact, x, y, 255)) {
                interior++;
                interior_wrong += o != 255;
            }
            off_grid += c.whole_pixels && std::abs(o - e) > 2;
        }
    }
    double pixels = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_EQ(over, 0) << "pixels further from cairo than 16/255 and cairo's own error (worst by "
                       << worst << "): " << where;
    EXPECT_LE(sum / pixels, 1.5 + cairo_sum / pixels) << "mean error over the box";
    EXPECT_EQ(interior_wrong, 0) << "of " << interior << " interior pixels";
    EXPECT_EQ(off_grid, 0) << "pixels of a whole-pixel shape more than 2/255 from exact";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SmoothAgainstCairo,
    testing::Values(
        SmoothCase{"SmallCircle", [] { draw_circle({150.5f, 150.25f}, 4, white); },
                   [](cairo_t *cr) {
                       cairo_arc(cr, 150.5, 150.25, 4, 0, 2 * M_PI);
                       cairo_fill(cr);
                   }},
        SmoothCase{"TinyCircle", [] { draw_circle({90.3f, 80.7f}, 2.2f, white); },
                   [](cairo_t *cr) {
                       cairo_arc(cr, 90.3, 80.7, 2.2, 0, 2 * M_PI);
                       cairo_fill(cr);
                   }},
        SmoothCase{"MediumCircle", [] { draw_circle({300.37f, 250.61f}, 57.3f, white); },
                   [](cairo_t *cr) {
                       cairo_arc(cr, 300.37, 250.61, 57.3, 0, 2 * M_PI);
                       cairo_fill(cr);
                   }},
        SmoothCase{"LargeCircle", [] { draw_circle({400, 300}, 260, white); },
                   [](cairo_t *cr) {
                       cairo_arc(cr, 400, 300, 260, 0, 2 * M_PI);
                       cairo_fill(cr);
                   }},
        SmoothCase{"Ellipse", [] { draw_ellipse({400.3f, 300.2f}, {330, 120}, white); },
                   [](cairo_t *cr) {
                       cairo_save(cr);
                       cairo_translate(cr, 400.3, 300.2);
                       cairo_scale(cr, 330, 120);
                       cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                       cairo_restore(cr);
                       cairo_fill(cr);
                   }},
        SmoothCase{"NarrowEllipse", [] { draw_ellipse({200.6f, 400.1f}, {20, 6.5f}, white); },
                   [](cairo_t *cr) {
                       cairo_save(cr);
                       cairo_translate(cr, 200.6, 400.1);
                       cairo_scale(cr, 20, 6.5);
                       cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
                       cairo_restore(cr);
                       cairo_fill(cr);
                   }},
        SmoothCase{"Ring", [] { draw_circle_outline({400.4f, 300.3f}, 200, 20, white); },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 20);
                       cairo_arc(cr, 400.4, 300.3, 200, 0, 2 * M_PI);
                       cairo_stroke(cr);
                   }},
        SmoothCase{"ThinRing", [] { draw_circle_outline({300.5f, 200.5f}, 60, 0.6f, white); },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 0.6);
                       cairo_arc(cr, 300.5, 200.5, 60, 0, 2 * M_PI);
                       cairo_stroke(cr);
                   }},
        SmoothCase{"RoundedRect",
                   [] { draw_rounded_rect({400.3f, 300.6f}, {300.4f, 200.2f}, 40, white); },
                   [](cairo_t *cr) {
                       cairo_rounded(cr, 400.3, 300.6, 300.4, 200.2, 40);
                       cairo_fill(cr);
                   }},
        // The radius clamped to half the smaller side: a stadium.
        SmoothCase{"RoundedRectOfTooLargeARadius",
                   [] { draw_rounded_rect({300.2f, 200.7f}, {200, 61}, 80, white); },
                   [](cairo_t *cr) {
                       cairo_rounded(cr, 300.2, 200.7, 200, 61, 30.5);
                       cairo_fill(cr);
                   }},
        SmoothCase{"RoundedRectOfNegativeRadius",
                   [] { draw_rounded_rect({300.2f, 200.7f}, {200.5f, 61.3f}, -4, white); },
                   [](cairo_t *cr) {
                       cairo_rounded(cr, 300.2, 200.7, 200.5, 61.3, 0);
                       cairo_fill(cr);
                   }},
        SmoothCase{"RoundedRectOutline",
                   [] {
                       draw_rounded_rect_outline({400.5f, 300.2f}, {400, 250}, 30, 10, white);
                   },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 10);
                       cairo_rounded(cr, 400.5, 300.2, 400, 250, 30);
                       cairo_stroke(cr);
                   }},
        // Inside, the corners are square: the radius is less than half the thickness.
        SmoothCase{"RoundedRectOutlineThickerThanItsRadius",
                   [] {
                       draw_rounded_rect_outline({400.5f, 300.2f}, {300, 150}, 3, 14, white);
                   },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 14);
                       cairo_rounded(cr, 400.5, 300.2, 300, 150, 3);
                       cairo_stroke(cr);
                   }},
        SmoothCase{"RectOutlineOnWholePixels",
                   [] { draw_rect_outline({400, 300}, {300, 200}, 16, white); },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 16);
                       cairo_rectangle(cr, 250, 200, 300, 200);
                       cairo_stroke(cr);
                   },
                   true},
        SmoothCase{"RectOutline",
                   [] { draw_rect_outline({400.3f, 300.8f}, {300.1f, 200.6f}, 5.5f, white); },
                   [](cairo_t *cr) {
                       cairo_set_line_width(cr, 5.5);
                       cairo_rectangle(cr, 250.25, 200.5, 300.1, 200.6);
                       cairo_stroke(cr);
                   }},
        SmoothCase{"TriangleClockwise",
                   [] { draw_triangle({100.3f, 500.6f}, {300.2f, 80.4f}, {500.7f, 520.1f}, white); },
                   [](cairo_t *cr) {
                       cairo_move_to(cr, 100.3, 500.6);
                       cairo_line_to(cr, 300.2, 80.4);
                       cairo_line_to(cr, 500.7, 520.1);
                       cairo_fill(cr);
                   }},
        SmoothCase{"TriangleCounterClockwise",
                   [] { draw_triangle({500.7f, 520.1f}, {300.2f, 80.4f}, {100.3f, 500.6f}, white); },
                   [](cairo_t *cr) {
                       cairo_move_to(cr, 500.7, 520.1);
                       cairo_line_to(cr, 300.2, 80.4);
                       cairo_line_to(cr, 100.3, 500.6);
                       cairo_fill(cr);
                   }},
        SmoothCase{"ConvexPolygon", [] { draw_polygon(heptagon, 7, white); },
                   [](cairo_t *cr) { cairo_fill_path(cr, heptagon); }},
        SmoothCase{"HorizontalLine",
                   [] { draw_line({100.3f, 200.5f}, {700.2f, 200.5f}, 9, white); },
                   [](cairo_t *cr) {
                       cairo_line(cr, 100.3, 200.5, 700.2, 200.5, 9, CAIRO_LINE_CAP_BUTT);
                   }},
        SmoothCase{"VerticalLineOnWholePixels", [] { draw_line({400, 550}, {400, 50}, 6, white); },
                   [](cairo_t *cr) { cairo_line(cr, 400, 550, 400, 50, 6, CAIRO_LINE_CAP_BUTT); },
                   true},
        SmoothCase{"DiagonalLine", [] { draw_line({120, 80}, {650, 520}, 14, white); },
                   [](cairo_t *cr) {
                       cairo_line(cr, 120, 80, 650, 520, 14, CAIRO_LINE_CAP_BUTT);
                   }},
        SmoothCase{"ShallowLine", [] { draw_line({50.2f, 300.4f}, {750.7f, 340.1f}, 2, white); },
                   [](cairo_t *cr) {
                       cairo_line(cr, 50.2, 300.4, 750.7, 340.1, 2, CAIRO_LINE_CAP_BUTT);
                   }},
        SmoothCase{"ThinLine", [] { draw_line({60.5f, 500.3f}, {700.1f, 130.9f}, 0.5f, white); },
                   [](cairo_t *cr) {
                       cairo_line(cr, 60.5, 500.3, 700.1, 130.9, 0.5, CAIRO_LINE_CAP_BUTT);
                   }},
        SmoothCase{"QuarterPixelLine",
                   [] { draw_line({60.5f, 100.3f}, {700.1f, 300.9f}, 0.25f, white); },
                   [](cairo_t *cr) {
                       cairo_line(cr, 60.5, 100.3, 700.1, 300.9, 0.25, CAIRO_LINE_CAP_BUTT);
                   }},
        SmoothCase{"RoundCappedLine",
                   [] {
                       const Vector2 ends[] = {{150.3f, 420.6f}, {600.8f, 170.2f}};
                       draw_stroke(ends, 2, Stroke{18, CAP_ROUND, JOIN_MITER, 4}, white, false);
                   },
                   [](cairo_t *cr) {
                       cairo_line(cr, 150.3, 420.6, 600.8, 170.2, 18, CAIRO_LINE_CAP_ROUND);
                   }},
        SmoothCase{"SquareCappedLine",
                   [] {
                       const Vector2 ends[] = {{150.3f, 420.6f}, {600.8f, 170.2f}};
                       draw_stroke(ends, 2, Stroke{11, CAP_SQUARE, JOIN_MITER, 4}, white, false);
                   },
                   [](cairo_t *cr) {
                       cairo_line(cr, 150.3, 420.6, 600.8, 170.2, 11, CAIRO_LINE_CAP_SQUARE);
                   }},
        SmoothCase{"PolylineOfMiters", [] { draw_polyline(zigzag, 5, 13, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, zigzag, 13, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        // Its sharp turn is past the miter limit: a bevel there.
        SmoothCase{"PolylinePastTheMiterLimit",
                   [] { draw_polyline(sharp_and_shallow, 4, 12, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, sharp_and_shallow, 12, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"ClosedStroke", [] { draw_polyline(zigzag, 5, 9.5f, white, true); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, zigzag, 9.5, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, true);
                   }},
        SmoothCase{"ThickStrokeOfRoundJoinsAndCaps",
                   [] { draw_stroke(zigzag, 5, Stroke{30, CAP_ROUND, JOIN_ROUND, 4}, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, zigzag, 30, CAIRO_LINE_CAP_ROUND,
                                         CAIRO_LINE_JOIN_ROUND, false);
                   }},
        SmoothCase{"StrokeOfRoundJoinsAndCaps",
                   [] {
                       draw_stroke(zigzag, 5, Stroke{17, CAP_ROUND, JOIN_ROUND, 4}, white, false);
                   },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, zigzag, 17, CAIRO_LINE_CAP_ROUND,
                                         CAIRO_LINE_JOIN_ROUND, false);
                   }},
        // Every join a gentle turn: the segments end on shared miter lines, nothing between.
        SmoothCase{"CurveOfGentleTurns",
                   [] { draw_polyline(arc_of_points, 240, 1, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, arc_of_points, 1, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"PolylineOfSmallTurns",
                   [] { draw_polyline(small_turns, 24, 1, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, small_turns, 1, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"ThickBevelsOfSmallTurns",
                   [] {
                       draw_stroke(small_turns, 24, Stroke{60, CAP_BUTT, JOIN_BEVEL, 4}, white,
                                   false);
                   },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, small_turns, 60, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_BEVEL, false);
                   }},
        SmoothCase{"ThickCurveOfGentleTurns",
                   [] {
                       draw_stroke(arc_of_points, 240, Stroke{7.5f, CAP_ROUND, JOIN_BEVEL, 4},
                                   white, false);
                   },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, arc_of_points, 7.5, CAIRO_LINE_CAP_ROUND,
                                         CAIRO_LINE_JOIN_BEVEL, false);
                   }},
        // A one-pixel zigzag of right angles and of 135-degree turns: their miters' tips, and
        // the inner corners where both segments cross a pixel.
        SmoothCase{"OnePixelZigzagOfSharpMiters",
                   [] { draw_polyline(right_and_sharp_turns, 25, 1, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, right_and_sharp_turns, 1, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"TwoPixelZigzagOf45DegreeTurns",
                   [] { draw_polyline(turns_of_45_degrees, 17, 2, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, turns_of_45_degrees, 2, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"ThreePixelBevelsOf135DegreeTurns",
                   [] {
                       draw_stroke(turns_of_135_degrees, 25, Stroke{3, CAP_BUTT, JOIN_BEVEL, 4},
                                   white, false);
                   },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, turns_of_135_degrees, 3, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_BEVEL, false);
                   }},
        SmoothCase{"ThinPolyline", [] { draw_polyline(zigzag, 5, 0.5f, white, false); },
                   [](cairo_t *cr) {
                       cairo_stroke_path(cr, zigzag, 0.5, CAIRO_LINE_CAP_BUTT,
                                         CAIRO_LINE_JOIN_MITER, false);
                   }},
        SmoothCase{"ConcavePolygon", [] { draw_polygon(arrow, 8, white); },
                   [](cairo_t *cr) { cairo_fill_path(cr, arrow); }},
        // Through its own edges: the non-zero rule fills its middle.
        SmoothCase{"Star", [] { draw_polygon(pentagram, 5, white); },
                   [](cairo_t *cr) { cairo_fill_path(cr, pentagram); }},
        SmoothCase{"BowTie", [] { draw_polygon(bow_tie, 4, white); },
                   [](cairo_t *cr) { cairo_fill_path(cr, bow_tie); }}),
    [](const testing::TestParamInfo<SmoothCase> &param) { return param.param.name; });

// The sum of a frame's coverage, in pixels.
double ink(const Frame &frame) {
    double sum = 0;
    for (uint8_t v : frame.value) {
        sum += v / 255.0;
    }
    return sum;
}

// Faults: coverage whose ramp is off centre (a circle half a pixel too large or small), an
// overestimate on curves, a thin line widened to a pixel or dropped. A filled circle's ink is
// within 0.5% of pi r^2 from a radius of 2 to 500 (the largest a quarter, centred on the
// window's corner); a line's and a polyline's within 2% of length times thickness from 0.25 to
// 20 px.
// Fault: a stroke thinner than a pixel ended square at each joint, so at a sharp turn the pixel
// beyond both ends stayed empty (0 where cairo has 130 at half a pixel). About each joint of a
// zigzag of right angles and 135-degree turns, every pixel cairo covers by a quarter or more
// keeps at least half of cairo's coverage, at a quarter and at half a pixel. (Nearer a pixel the
// miter's tip, still left out, is most of such a pixel.)
TEST_F(SmoothShapes, ThinStrokesKeepThePixelsAtASharpTurn) {
    static float thickness = 0.0f;
    for (float t : {0.25f, 0.5f}) {
        SCOPED_TRACE(t);
        thickness = t;
        SetUp();
        Frame ours = render([] { draw_polyline(right_and_sharp_turns, 25, thickness, white, false); });
        Frame theirs = render_cairo([](cairo_t *cr) {
            cairo_stroke_path(cr, right_and_sharp_turns, thickness, CAIRO_LINE_CAP_BUTT,
                              CAIRO_LINE_JOIN_MITER, false);
        });
        int checked = 0, short_of = 0;
        std::string where;
        for (size_t i = 1; i + 1 < std::size(right_and_sharp_turns); i++) {
            int jx = static_cast<int>(right_and_sharp_turns[i].x);
            int jy = static_cast<int>(right_and_sharp_turns[i].y);
            for (int y = jy - 1; y <= jy + 1; y++) {
                for (int x = jx - 1; x <= jx + 1; x++) {
                    int o = ours.at(x, y), c = theirs.at(x, y);
                    if (c < 64) {
                        continue;
                    }
                    checked++;
                    if (2 * o < c) {
                        short_of++;
                        where += "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                                 std::to_string(o) + " against " + std::to_string(c) + "; ";
                    }
                }
            }
        }
        EXPECT_GT(checked, 20) << "pixels about the joints";
        EXPECT_EQ(short_of, 0) << where;
    }
}

TEST_F(SmoothShapes, InkMatchesTheArea) {
    struct Circle {
        Vector2 centre;
        float radius, share;
    };
    for (Circle c : {Circle{{400.3f, 300.7f}, 2, 1}, Circle{{400.5f, 300.5f}, 3.5f, 1},
                     Circle{{401.1f, 299.2f}, 10.25f, 1}, Circle{{400.4f, 300.1f}, 57.7f, 1},
                     Circle{{400, 300}, 290, 1}, Circle{{0, 0}, 500, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        SetUp();
        double area = M_PI * c.radius * c.radius * c.share;
        EXPECT_NEAR(ink(render([&] { draw_circle(c.centre, c.radius, white); })), area,
                    0.005 * area);
    }
    for (float thickness : {0.25f, 0.5f, 1.0f, 1.7f, 5.0f, 20.0f}) {
        for (double degrees : {0.0, 17.0, 45.0, 90.0, 121.0}) {
            SCOPED_TRACE(testing::Message() << thickness << " px at " << degrees << " degrees");
            SetUp();
            double a = degrees * M_PI / 180;
            Vector2 from = {400.3f - 200 * static_cast<float>(std::cos(a)),
                            300.6f - 200 * static_cast<float>(std::sin(a))};
            Vector2 to = {400.3f + 200 * static_cast<float>(std::cos(a)),
                          300.6f + 200 * static_cast<float>(std::sin(a))};
            double area = 400.0 * thickness;
            EXPECT_NEAR(ink(render([&] { draw_line(from, to, thickness, white); })), area,
                        0.02 * area);
        }
    }
    // A polyline of butt ends and miters covers its length times its thickness exactly (a miter
    // adds on the outer side what it takes on the inner).
    double length = 0;
    for (size_t i = 1; i < std::size(zigzag); i++) {
        length += std::hypot(zigzag[i].x - zigzag[i - 1].x, zigzag[i].y - zigzag[i - 1].y);
    }
    for (float thickness : {0.25f, 0.5f, 1.0f, 1.7f, 5.0f, 20.0f}) {
        SCOPED_TRACE(testing::Message() << "a polyline " << thickness << " px thick");
        SetUp();
        double area = length * thickness;
        EXPECT_NEAR(ink(render([&] { draw_polyline(zigzag, 5, thickness, white, false); })), area,
                    0.02 * area);
    }
}

// Fault: the antialiasing switch read at the flush instead of at the queueing, or not at all. A
// smooth circle, then a hard one, in one frame: the first has edge pixels partly covered, the
// second none, and its pixels are those of the hard-edged circle drawn alone.
TEST_F(SmoothShapes, AntialiasingIsStateOfWhatIsQueuedNext) {
    Frame hard_alone = render([] {
        set_shape_antialias(false);
        draw_circle({600.3f, 300.2f}, 80.6f, white);
    });
    SetUp();
    Frame both = render([] {
        draw_circle({200.3f, 300.2f}, 80.6f, white);
        set_shape_antialias(false);
        draw_circle({600.3f, 300.2f}, 80.6f, white);
    });
    int partial_left = 0, partial_right = 0, differ = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int v = both.at(x, y);
            bool partial = v != 0 && v != 255;
            (x < 400 ? partial_left : partial_right) += partial;
            differ += x >= 400 && v != hard_alone.at(x, y);
        }
    }
    EXPECT_GT(partial_left, 300) << "the smooth circle's edge";
    EXPECT_EQ(partial_right, 0) << "the hard circle's edge";
    EXPECT_EQ(differ, 0) << "pixels of the hard circle unlike its pixels drawn alone";
}

struct CoverageBlendCase {
    const char *name;
    BlendMode mode;
    Vector4 colour;       // drawn under mode
    Vector4 alpha_colour; // what BLEND_ALPHA draws for it over the clear grey, inside and at edges
};
void PrintTo(const CoverageBlendCase &c, std::ostream *out) {
    *out << c.name;
}

class SmoothUnderBlendModes : public SmoothShapes,
                              public testing::WithParamInterface<CoverageBlendCase> {};

// Faults: the coverage put into the alpha alone whatever the mode, so a premultiplied colour's
// edges came out as strong as its inside and a multiplied shape darkened the whole box of its
// record. Over a grey of 0.5, a premultiplied colour blends as its straight form does under
// BLEND_ALPHA, and an opaque multiplier m as BLEND_ALPHA's 0.5 m: edges and margins included.
TEST_P(SmoothUnderBlendModes, EdgesBlendAsAlphaBlendingDoes) {
    const CoverageBlendCase &c = GetParam();
    auto scene = [](BlendMode mode, Vector4 colour) {
        return render([mode, colour] {
            glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            set_blend_mode(mode);
            draw_circle({200.3f, 300.2f}, 80.6f, colour);
            draw_rounded_rect({500.4f, 300.7f}, {180.3f, 120.2f}, 30.0f, colour);
            draw_line({100.2f, 500.1f}, {700.6f, 560.3f}, 3.3f, colour);
            set_blend_mode(BLEND_ALPHA);
        });
    };
    Frame got = scene(c.mode, c.colour);
    Frame expected = scene(BLEND_ALPHA, c.alpha_colour);
    int edges = 0, differ = 0, worst = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int e = expected.at(x, y), d = std::abs(got.at(x, y) - e);
            edges += e != 128 && e != expected.at(200, 300);
            differ += d > 1;
            worst = std::max(worst, d);
        }
    }
    EXPECT_GT(edges, 1000) << "the scene's edge pixels";
    EXPECT_EQ(differ, 0) << "pixels more than 1/255 from BLEND_ALPHA's, at worst " << worst;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SmoothUnderBlendModes,
    testing::Values(CoverageBlendCase{"Premultiplied", BLEND_PREMULTIPLIED, {0.5f, 0, 0, 0.5f},
                                      {1, 0, 0, 0.5f}},
                    CoverageBlendCase{"Multiply", BLEND_MULTIPLY, {0.2f, 0.2f, 0.2f, 1},
                                      {0.1f, 0.1f, 0.1f, 1}},
                    CoverageBlendCase{"Add", BLEND_ADD, {0.4f, 0, 0, 0.5f}, {0.9f, 0, 0, 0.5f}}),
    [](const testing::TestParamInfo<CoverageBlendCase> &p) { return p.param.name; });

// Faults: smooth shapes in a pass of their own, drawn before or after the sprites whatever the
// call order, or their run not ended by a sprite's. A textured sprite, a smooth circle over it,
// a solid sprite over that, a smooth line over it all: each on top of the one before.
TEST_F(SmoothShapes, LayerInCallOrderWithSprites) {
    GLuint red = 0;
    const uint8_t texel[4] = {255, 0, 0, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &red);
    glTextureStorage2D(red, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(red, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{300, 300}, white);
    draw_circle(Vector2{400, 300}, 100, Vector4{0, 1, 0, 1});
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{80, 80}, Vector4{0, 0, 1, 1});
    draw_line(Vector2{380, 300}, Vector2{420, 300}, 10, Vector4{1, 1, 0, 1});
    draw_rounded_rect_outline(Vector2{400, 300}, Vector2{280, 280}, 20, 6, Vector4{1, 0, 1, 1});
    flush_batches();
    auto expect = [](int x, int y, int r, int g, int b) {
        std::vector<uint8_t> pixel = vt::read_pixel(x, y);
        EXPECT_TRUE(vt::near_rgba(pixel.data(), r, g, b, 2))
            << "at (" << x << ", " << y << "): " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
            << int(pixel[2]);
    };
    expect(270, 300, 255, 0, 0);   // the textured sprite
    expect(330, 300, 0, 255, 0);   // the circle over it
    expect(400, 320, 0, 0, 255);   // the solid sprite over the circle
    expect(400, 300, 255, 255, 0); // the line over the solid sprite
    expect(260, 300, 255, 0, 255); // the outline over the textured sprite
    glDeleteTextures(1, &red);
}

} // namespace

namespace {

struct SmoothCameraCase {
    const char *name;
    Camera2D camera;
};
void PrintTo(const SmoothCameraCase &c, std::ostream *out) {
    *out << c.name;
}

class SmoothUnderCamera : public SmoothShapes,
                          public testing::WithParamInterface<SmoothCameraCase> {
  protected:
    // Back to the window's identity camera, which is the test camera's view and projection.
    void TearDown() override {
        set_camera(Camera2D{});
        SmoothShapes::TearDown();
    }
};

// Shapes given on screen: a butt line, a square-capped and a round-capped stroke, a circle and a
// ring, drawn through `camera` at the world points that land there, their sizes over its zoom.
void draw_shapes_through(Camera2D camera) {
    auto world = [&](Vector2 screen) { return screen_to_world(camera, screen); };
    float zoom = camera.zoom;
    draw_line(world({120.3f, 140.6f}), world({610.2f, 230.1f}), 1.6f / zoom, white);
    const Vector2 square[] = {world({150.7f, 420.2f}), world({560.4f, 330.9f})};
    draw_stroke(square, 2, Stroke{7.0f / zoom, CAP_SQUARE, JOIN_MITER, 4}, white, false);
    const Vector2 round[] = {world({200.2f, 520.6f}), world({640.5f, 470.3f})};
    draw_stroke(round, 2, Stroke{5.0f / zoom, CAP_ROUND, JOIN_MITER, 4}, white, false);
    draw_circle(world({90.4f, 60.7f}), 23.3f / zoom, white);
    draw_circle_outline(world({300.6f, 60.2f}), 30.1f / zoom, 3.4f / zoom, white);
}

// Rounded boxes, which keep the world's axes, drawn as draw_shapes_through gives its shapes.
void draw_boxes_through(Camera2D camera) {
    auto world = [&](Vector2 screen) { return screen_to_world(camera, screen); };
    float zoom = camera.zoom;
    draw_rounded_rect(world({480.3f, 80.6f}), Vector2{90.2f / zoom, 50.7f / zoom}, 6.3f / zoom,
                      white);
    draw_rounded_rect_outline(world({650.7f, 90.2f}), Vector2{80.4f / zoom, 60.3f / zoom},
                              9.1f / zoom, 2.6f / zoom, white);
}

// Strokes of more than two points (a bevelled one with butt ends, a one-pixel polyline, a closed
// one of round joins), a triangle and a concave polygon, as draw_shapes_through gives its
// shapes: their slabs, joins, fringes and flat ends are measured in pixels too.
void draw_bent_strokes_through(Camera2D camera) {
    auto world = [&](Vector2 screen) { return screen_to_world(camera, screen); };
    float zoom = camera.zoom;
    const Vector2 bent[] = {world({20.4f, 200.3f}), world({90.8f, 250.6f}), world({30.2f, 290.1f})};
    draw_stroke(bent, 3, Stroke{4.2f / zoom, CAP_BUTT, JOIN_BEVEL, 4}, white, false);
    const Vector2 turns[] = {world({670.3f, 300.8f}), world({780.6f, 340.2f}),
                             world({690.9f, 420.4f}), world({770.1f, 560.7f})};
    draw_polyline(turns, 4, 1.0f / zoom, white, false);
    const Vector2 loop[] = {world({440.2f, 380.7f}), world({540.6f, 420.3f}),
                            world({470.9f, 470.2f})};
    draw_stroke(loop, 3, Stroke{6.3f / zoom, CAP_BUTT, JOIN_ROUND, 4}, white, true);
    draw_triangle(world({120.6f, 330.2f}), world({260.3f, 360.8f}), world({150.1f, 440.5f}),
                  white);
    const Vector2 notch[] = {world({300.4f, 200.2f}), world({420.8f, 250.6f}),
                             world({300.9f, 300.3f}), world({340.2f, 250.4f})};
    draw_polygon(notch, 4, white);
}

// How two frames differ: pixels further apart than 3/255, the worst, and the edge pixels (partly
// covered) of the first, so that a frame of nothing cannot pass.
struct FrameDifference {
    int over = 0, worst = 0, edges = 0;
};
FrameDifference compare_frames(const Frame &got, const Frame &expected) {
    FrameDifference d;
    for (size_t i = 0; i < got.value.size(); i++) {
        int e = expected.value[i], diff = std::abs(got.value[i] - e);
        d.over += diff > 3;
        d.worst = std::max(d.worst, diff);
        d.edges += e != 0 && e != 255;
    }
    return d;
}

// `shapes` drawn through `camera` against the same drawn on screen, the frame cleared between by
// `clear` (the fixture's SetUp); the window's own camera is set again after.
FrameDifference through_camera(Camera2D camera, void (*shapes)(Camera2D),
                               const std::function<void()> &clear) {
    Frame expected = render([&] { shapes(Camera2D{}); });
    clear();
    Frame got = render([&] {
        set_camera(camera);
        shapes(camera);
    });
    set_camera(Camera2D{});
    return compare_frames(got, expected);
}

// Faults: a segment or a disc measured in world units where pixels are due (a thickness, an end,
// a distance to the rim or an edge's footprint without the camera's zoom or rotation), or a
// margin that does not follow the zoom, so the quad clips the edge. Each shape covers the pixels
// it covers drawn on screen.
TEST_P(SmoothUnderCamera, ShapesCoverThePixelsTheyCoverOnScreen) {
    FrameDifference d =
        through_camera(GetParam().camera, draw_shapes_through, [this] { SetUp(); });
    EXPECT_GT(d.edges, 1500) << "the shapes' edge pixels";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 from the shapes drawn on screen, at worst "
                         << d.worst;
}

// Fault: a rounded corner's arc correction (how far an arc falls inside its tangent over a pixel)
// in the world's units, so that a zoom moves the corner's edge. Rounded boxes under a zoom cover
// the pixels they cover drawn on screen.
TEST_F(SmoothShapes, RoundedBoxesUnderAZoomCoverThePixelsTheyCoverOnScreen) {
    FrameDifference d = through_camera(Camera2D{{400, 300}, {100, 80}, 0.0f, 2.5f},
                                       draw_boxes_through, [this] { SetUp(); });
    EXPECT_GT(d.edges, 300) << "the boxes' edge pixels";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 from the boxes drawn on screen, at worst "
                         << d.worst;
}

// Fault: a join's or a fill's fringe, or a join's tolerance, half a pixel of the world, so that a
// zoomed camera widens or narrows it. The bent strokes, the triangle and the polygon cover the
// pixels they cover drawn on screen.
TEST_P(SmoothUnderCamera, BentStrokesAndFillsCoverThePixelsTheyCoverOnScreen) {
    FrameDifference d =
        through_camera(GetParam().camera, draw_bent_strokes_through, [this] { SetUp(); });
    EXPECT_GT(d.edges, 1000) << "the shapes' edge pixels";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 from the shapes drawn on screen, at worst "
                         << d.worst;
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SmoothUnderCamera,
    testing::Values(SmoothCameraCase{"Zoomed", Camera2D{{400, 300}, {100, 80}, 0.0f, 2.5f}},
                    SmoothCameraCase{"Rotated", Camera2D{{400, 300}, {0, 0}, 30.0f, 1.0f}},
                    SmoothCameraCase{"RotatedAndZoomedOut",
                                     Camera2D{{380, 310}, {-50, 20}, 200.0f, 0.6f}}),
    [](const testing::TestParamInfo<SmoothCameraCase> &p) { return p.param.name; });

// Fault: a stroke's side or flat end measured in world units, or with the footprint of its
// direction in the world rather than on screen. Turned by the camera, the bent strokes cover the
// pixels they cover drawn on screen.
TEST_F(SmoothShapes, BentStrokesTurnedByTheCameraCoverThePixelsTheyCoverOnScreen) {
    FrameDifference d = through_camera(Camera2D{{400, 300}, {0, 0}, 30.0f, 1.0f},
                                       draw_bent_strokes_through, [this] { SetUp(); });
    EXPECT_GT(d.edges, 400) << "the strokes' edge pixels";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 from the strokes drawn on screen, at worst "
                         << d.worst;
}

// Fault: a shape measured in pixels of the window's viewport while a target of another size is
// drawn into. The shapes in a 400x300 target cover its pixels as they cover the window's.
TEST_F(SmoothShapes, ShapesInARenderTargetCoverItsPixels) {
    Frame window = render([] {
        draw_shapes_through(Camera2D{});
        draw_bent_strokes_through(Camera2D{});
    });
    RenderTarget target = create_render_target(400, 300);
    begin_render_target(&target);
    draw_shapes_through(Camera2D{});
    draw_bent_strokes_through(Camera2D{});
    std::vector<uint8_t> rgba(400 * 300 * 4);
    read_pixels(0, 0, 400, 300, rgba.data());
    end_render_target();
    free_render_target(&target);
    Frame got{std::vector<uint8_t>(window.value.size())}, expected = got;
    for (int y = 0; y < 300; y++) {
        for (int x = 0; x < 400; x++) {
            got.value[static_cast<size_t>(y) * width + x] = rgba[(static_cast<size_t>(y) * 400 + x) * 4];
            expected.value[static_cast<size_t>(y) * width + x] = window.at(x, y);
        }
    }
    FrameDifference d = compare_frames(got, expected);
    EXPECT_GT(d.edges, 500) << "the shapes' edge pixels inside the target";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 from the window's, at worst " << d.worst;
}

// Faults: smooth strokes or text in a pass of their own, or a stroke's run not ended by a text
// run's. A textured sprite, a smooth polyline over it, text over the polyline, a smooth stroke
// over the text: where each lies, it is on top of the one before.
TEST_F(SmoothShapes, LayerInCallOrderWithSpritesAndText) {
    FontFace *font = load_font(TEST_FONT, 110.0f);
    GLuint red = 0;
    const uint8_t texel[4] = {255, 0, 0, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &red);
    glTextureStorage2D(red, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(red, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    const Vector2 band[] = {{150, 300}, {400, 290}, {650, 300}};
    const Vector2 over[] = {{380, 200}, {385, 400}, {390, 420}};
    const Vector2 text_at = {340, 215};
    // Where the text alone lights its pixels whole, inside the band and clear of the last stroke.
    render([&] { draw_text(font, "H", text_at, Vector4{0, 0, 1, 1}); });
    std::vector<uint8_t> alone(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, alone.data());
    SetUp();
    render([&] {
        draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{500, 300}, white);
        draw_polyline(band, 3, 60, Vector4{0, 1, 0, 1}, false);
        draw_text(font, "H", text_at, Vector4{0, 0, 1, 1});
        draw_stroke(over, 3, Stroke{6, CAP_ROUND, JOIN_ROUND, 4}, Vector4{1, 1, 0, 1}, false);
    });
    std::vector<uint8_t> both(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, both.data());
    auto at = [&](const std::vector<uint8_t> &rgba, int x, int y) {
        return &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    };
    auto expect = [&](int x, int y, int r, int g, int b) {
        const uint8_t *pixel = at(both, x, y);
        EXPECT_TRUE(vt::near_rgba(pixel, r, g, b, 2))
            << "at (" << x << ", " << y << "): " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
            << int(pixel[2]);
    };
    expect(200, 200, 255, 0, 0);   // the sprite
    expect(200, 300, 0, 255, 0);   // the polyline over it
    expect(382, 300, 255, 255, 0); // the last stroke over the text
    int glyph = 0;
    for (int y = 280; y <= 315; y++) {
        for (int x = 300; x < 500; x++) {
            if (at(alone, x, y)[2] == 255 && std::abs(x - 383) > 10) {
                glyph++;
                expect(x, y, 0, 0, 255); // the text over the polyline
            }
        }
    }
    EXPECT_GT(glyph, 200) << "the glyph's whole pixels inside the band";
    free_font(font);
    glDeleteTextures(1, &red);
}

} // namespace

namespace {

// Faults: a segment's one triangle (a run of segments alone) too small for its quad, clipping a
// corner or an end, or the quad of a mixed run measured unlike the triangle. Lines at several
// angles and thicknesses and a square-capped stroke cover the same pixels alone as in a run
// that a circle far from them makes one of mixed kinds.
TEST_F(SmoothShapes, SegmentsCoverTheSamePixelsAloneAndAmongOtherKinds) {
    auto segments = [] {
        for (int i = 0; i < 12; i++) {
            double a = i * 0.53;
            float thickness = 0.4f + 1.7f * static_cast<float>(i % 5);
            Vector2 centre = {150.3f + 100.0f * static_cast<float>(i % 6),
                              150.6f + 200.0f * static_cast<float>(i / 6)};
            Vector2 d = {40.0f * static_cast<float>(std::cos(a)),
                         40.0f * static_cast<float>(std::sin(a))};
            draw_line({centre.x - d.x, centre.y - d.y}, {centre.x + d.x, centre.y + d.y}, thickness,
                      white);
        }
        const Vector2 square[] = {{120.2f, 520.7f}, {690.6f, 470.1f}};
        draw_stroke(square, 2, Stroke{9.0f, CAP_SQUARE, JOIN_MITER, 4}, white, false);
    };
    Frame alone = render(segments);
    SetUp();
    Frame mixed = render([&] {
        draw_circle({780, 580}, 6, white);
        segments();
    });
    for (int y = 560; y < height; y++) {
        for (int x = 760; x < width; x++) {
            mixed.value[static_cast<size_t>(y) * width + x] = 0; // the circle
        }
    }
    FrameDifference d = compare_frames(alone, mixed);
    EXPECT_GT(d.edges, 2000) << "the segments' edge pixels";
    EXPECT_EQ(d.over, 0) << "pixels more than 3/255 apart, at worst " << d.worst;
}

} // namespace
