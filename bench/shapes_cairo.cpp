// The cairo peer of the shape benchmark: the same scenes drawn anti-aliased (cairo's default) into
// an 800x600 image surface on the CPU, what a program without a GPU would pick. Each frame is
// timed from the clear to cairo_surface_flush; the pixels of the last frame are counted as the
// other peers count theirs. No window and no GL: draws=0.
#include "shapes_scene.h"

#include <cairo.h>

#include <cstdio>
#include <vector>

namespace {

// Bytes become the 0 to 1 doubles cairo takes, so 51 gives 0.2.
void set_colour(cairo_t *cr, const uint8_t rgba[4]) {
    cairo_set_source_rgba(cr, rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0);
}

// The context and surface outlive the frame, so each frame starts by painting over the last one,
// and each stroking branch sets its own line width.
void draw_frame(cairo_t *cr, cairo_surface_t *surface, const shapes_scene::Scene &s) {
    // SOURCE replaces the old pixels with opaque black outright; OVER must be back before the
    // shapes, so that their anti-aliased edges blend with what lies below.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (!s.lines.empty()) {
        cairo_set_line_width(cr, s.thickness);
        for (const shapes_scene::Line &line : s.lines) {
            set_colour(cr, line.rgba);
            cairo_move_to(cr, line.x0, line.y0);
            cairo_line_to(cr, line.x1, line.y1);
            // Stroking also empties the path, so the next line starts afresh with its own colour.
            cairo_stroke(cr);
        }
    } else if (s.name == "outlines") {
        // This scene fills s.circles too, so it is tested by name before the filled circles. The
        // stroke is centred on the path: radius 20 and thickness 2 cover 19 to 21.
        cairo_set_line_width(cr, shapes_scene::outline_thickness);
        for (const shapes_scene::Circle &c : s.circles) {
            set_colour(cr, c.rgba);
            cairo_new_sub_path(cr);
            cairo_arc(cr, c.x, c.y, c.radius, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
    } else if (!s.circles.empty()) {
        for (const shapes_scene::Circle &c : s.circles) {
            set_colour(cr, c.rgba);
            cairo_new_sub_path(cr);
            cairo_arc(cr, c.x, c.y, c.radius, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    } else {
        // Only the plot scene gets here, and its plot holds points, which the reads of plot[0] and
        // plot[1] need.
        cairo_set_line_width(cr, s.thickness);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        // A join whose miter would pass 4 times the line width, at angles under about 29 degrees,
        // is bevelled, so the plot's sharp turns grow no long spikes.
        cairo_set_miter_limit(cr, 4);
        set_colour(cr, s.plot_rgba);
        cairo_move_to(cr, s.plot[0], s.plot[1]);
        for (size_t i = 2; i + 1 < s.plot.size(); i += 2) {
            cairo_line_to(cr, s.plot[i], s.plot[i + 1]);
        }
        cairo_stroke(cr);
    }
    // Part of the timed work: drawing cairo still holds back must reach the pixels before the
    // clock stops.
    cairo_surface_flush(surface);
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    shapes_scene::Scene s = shapes_scene::scene_from_options(options);
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, shapes_scene::width, shapes_scene::height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    std::vector<double> frame_ms =
        scene::time_frames(options, [&] { draw_frame(cr, surface, s); }, [] {});
    const uint8_t *data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> rgba(static_cast<size_t>(shapes_scene::width) * shapes_scene::height * 4);
    for (int y = 0; y < shapes_scene::height; y++) {
        for (int x = 0; x < shapes_scene::width; x++) {
            for (int c = 0; c < 3; c++) {
                // Rows are stride bytes apart in the surface but tightly packed in rgba. The
                // channels keep cairo's byte order, which does not matter here: lit_pixels only
                // asks whether one of the three is nonzero.
                rgba[(static_cast<size_t>(y) * shapes_scene::width + x) * 4 + c] =
                    data[y * stride + x * 4 + c];
            }
        }
    }
    shapes_scene::print_result("cairo", options, frame_ms, 0, shapes_scene::lit_pixels(rgba));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
