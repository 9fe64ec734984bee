// The vantrel peer of the shape benchmark: one scene of shapes drawn for warm-up plus measured
// frames, each timed from the camera upload to glFinish (the swap outside the clock), then one
// more frame whose draw calls are counted and whose pixels are read back. Prints the circles'
// segment count (INFO segments=N) for the SDL2 peer to draw the same polygons. Shapes are smooth;
// --form hard draws them hard-edged (set_shape_antialias(false)), and --samples N asks for a
// multisampled window, to show what either anti-aliasing costs.
#include "bench_support.h"
#include "shapes_scene.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The scene in the library's terms, made once, as a program keeps its shapes.
struct Prepared {
    std::vector<Vector2> from, to, centres, plot;
    std::vector<float> radii;
    std::vector<Vector4> colours;
    Vector4 plot_colour;
};

Vector4 colour_of(const uint8_t rgba[4]) {
    return Vector4{rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

void draw_frame(const shapes_scene::Scene &s, const Prepared &p) {
    bench::upload_camera();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!s.lines.empty()) {
        for (size_t i = 0; i < p.from.size(); i++) {
            draw_line(p.from[i], p.to[i], s.thickness, p.colours[i]);
        }
    } else if (s.name == "circles" || s.name == "circles-4-60") {
        for (size_t i = 0; i < p.centres.size(); i++) {
            draw_circle(p.centres[i], p.radii[i], p.colours[i]);
        }
    } else if (s.name == "outlines") {
        for (size_t i = 0; i < p.centres.size(); i++) {
            draw_circle_outline(p.centres[i], shapes_scene::circle_radius,
                                shapes_scene::outline_thickness, p.colours[i]);
        }
    } else {
        draw_polyline(p.plot.data(), static_cast<uint32_t>(p.plot.size()), s.thickness,
                      p.plot_colour, false);
    }
    flush_batches();
    glFinish();
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    shapes_scene::Scene s = shapes_scene::scene_from_options(options);
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    if (options.samples > 0) {
        // A hint needs GLFW started; open_scene_window's own init_gl keeps it.
        init_gl(4, 6);
        glfwWindowHint(GLFW_SAMPLES, options.samples);
    }
    GLFWwindow *window =
        bench::open_scene_window(shapes_scene::width, shapes_scene::height, "vantrel-bench");
    setup_sprites();
    set_shape_antialias(options.form != "hard");
    printf("INFO gl_renderer=%s\nINFO gl_version=%s\n",
           reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
           reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    printf("INFO segments=%u\n",
           circle_segments(shapes_scene::circle_radius + 0.5f * shapes_scene::outline_thickness));
    printf("INFO fill_segments=%u\n", circle_segments(shapes_scene::circle_radius));

    Prepared p;
    for (const shapes_scene::Line &line : s.lines) {
        p.from.push_back(Vector2{line.x0, line.y0});
        p.to.push_back(Vector2{line.x1, line.y1});
        p.colours.push_back(colour_of(line.rgba));
    }
    for (const shapes_scene::Circle &circle : s.circles) {
        p.centres.push_back(Vector2{circle.x, circle.y});
        p.radii.push_back(circle.radius);
        p.colours.push_back(colour_of(circle.rgba));
    }
    for (size_t i = 0; i + 1 < s.plot.size(); i += 2) {
        p.plot.push_back(Vector2{s.plot[i], s.plot[i + 1]});
    }
    p.plot_colour = colour_of(s.plot_rgba);

    std::vector<double> frame_ms = scene::time_frames(
        options, [&] { draw_frame(s, p); },
        [&] {
            glfwSwapBuffers(window);
            glfwPollEvents();
        });

    bench::count_gl_calls();
    bench::gl_counts = {};
    draw_frame(s, p);
    std::vector<uint8_t> pixels(static_cast<size_t>(shapes_scene::width) * shapes_scene::height *
                                4);
    glReadPixels(0, 0, shapes_scene::width, shapes_scene::height, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    shapes_scene::print_result("vantrel", options, frame_ms, bench::gl_counts.draws,
                               shapes_scene::lit_pixels(pixels));
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
