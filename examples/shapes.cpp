// Shapes: every shape vantrel draws, thin and thick, opaque and translucent where they overlap,
// smooth as vantrel draws them by default; --samples N instead draws them hard-edged
// (set_shape_antialias(false)) in a window multisampled with N samples, to compare. The title
// shows the samples, the frame rate and the draw calls of the last frame; Escape closes the
// window. --frames N closes it after N frames. Run it from the repository root: it reads its
// shaders from assets/.
#include "vantrel.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char usage[] = "usage: vantrel-shapes [--samples 0-16] [--frames N]";

[[noreturn]] static void fail_usage(const char *problem, const char *argument) {
    fprintf(stderr, "vantrel-shapes: %s '%s'\n%s\n", problem, argument, usage);
    exit(2);
}

// A whole number from 0 to max, digits only.
static long parse_number(const char *name, const char *text, long max) {
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || value > max) {
        fail_usage(name, text);
    }
    return value;
}

int main(int argc, char **argv) {
    long samples = 0, frames = 0;
    for (int i = 1; i < argc; i++) {
        bool known = strcmp(argv[i], "--samples") == 0 || strcmp(argv[i], "--frames") == 0;
        if (!known) {
            fail_usage("unknown argument", argv[i]);
        }
        if (i + 1 == argc) {
            fail_usage("missing value after", argv[i]);
        }
        if (strcmp(argv[i], "--samples") == 0) {
            samples = parse_number("--samples needs 0 to 16, not", argv[i + 1], 16);
        } else {
            frames = parse_number("--frames needs a whole number, not", argv[i + 1], 100000000);
        }
        i++;
    }

    // Window: the sample count is a window hint, so it goes between init_gl (which starts GLFW)
    // and create_window (which keeps the hints it finds). It smooths shapes, sprites and text.
    init_gl(4, 6);
    if (samples > 0) {
        glfwWindowHint(GLFW_SAMPLES, static_cast<int>(samples));
    }
    GLFWwindow *window = create_window(800, 600, "vantrel shapes");
    glfwSwapInterval(1);
    enable_debug_output();
    GLint window_samples = 0;
    glGetIntegerv(GL_SAMPLES, &window_samples);

    // Set-up: shapes draw on the sprite batch, so the sprite renderer is all they need; smooth
    // unless the window is multisampled. Camera: one unit per pixel, y down.
    setup_sprites();
    set_shape_antialias(samples == 0);
    struct Camera {
        Matrix view, projection; // transposed for GLSL's column-major std140 mat4s
    } camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                MatrixTranspose(MatrixOrtho(0.0, 800.0, 600.0, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    const Vector4 ink = {0.95f, 0.93f, 0.85f, 1.0f};
    const Vector4 red = {0.9f, 0.2f, 0.2f, 0.6f}, green = {0.2f, 0.85f, 0.3f, 0.6f},
                  blue = {0.25f, 0.4f, 1.0f, 0.6f}, gold = {1.0f, 0.75f, 0.1f, 0.55f};
    const Vector2 zigzag[] = {{40, 300}, {120, 220}, {135, 300}, {150, 220}, {260, 290}};
    const Vector2 hexagon[] = {{640, 420}, {700, 450}, {700, 510},
                               {640, 540}, {580, 510}, {580, 450}};
    Vector2 star[10];
    for (int k = 0; k < 10; k++) {
        float angle = -1.5707964f + k * 0.62831855f, r = k % 2 == 0 ? 70.0f : 30.0f;
        star[k] = Vector2{460 + r * std::cos(angle), 480 + r * std::sin(angle)};
    }
    Vector2 plot[200];

    uint64_t frame = 0, title_frames = 0;
    double title_time = glfwGetTime();
    while (!glfwWindowShouldClose(window) &&
           (frames == 0 || frame < static_cast<uint64_t>(frames))) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        glClearColor(0.08f, 0.09f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        // Lines: 1, 2, 4 and 8 pixels thick, fanned out from one corner; butt ends.
        for (int k = 0; k < 12; k++) {
            float angle = k * 0.13f, thickness = static_cast<float>(1 << (k % 4));
            draw_line(Vector2{30, 30},
                      Vector2{30 + 230 * std::cos(angle), 30 + 230 * std::sin(angle)}, thickness,
                      ink);
        }
        // Polylines: a plot that moves, a thick translucent zigzag whose sharp turns bevel, and a
        // closed star (concave, which a polyline may be); a stroke with round caps and joins.
        for (int k = 0; k < 200; k++) {
            float x = 300 + 2.4f * k;
            plot[k] =
                Vector2{x, 110 + 60 * std::sin(0.05f * k + 0.03f * static_cast<float>(frame)) *
                                     std::cos(0.013f * k)};
        }
        draw_polyline(plot, 200, 2, Vector4{0.4f, 0.9f, 1.0f, 1.0f}, false);
        draw_polyline(zigzag, 5, 18, gold, false);
        draw_polyline(star, 10, 6, green, true);
        const Vector2 wave[] = {{40, 360}, {90, 330}, {140, 380}, {190, 330}, {240, 370}};
        draw_stroke(wave, 5, Stroke{10, CAP_ROUND, JOIN_ROUND, 4}, blue, false);
        const Vector2 tick[] = {{250, 200}, {270, 220}, {310, 185}};
        draw_stroke(tick, 3, Stroke{8, CAP_SQUARE, JOIN_BEVEL, 4}, ink, false);

        // Rectangle outlines, thin and thick, overlapping translucently; centred like draw_quad.
        draw_rect_outline(Vector2{380, 290}, Vector2{140, 90}, 1, ink);
        draw_rect_outline(Vector2{420, 310}, Vector2{140, 90}, 12, red);
        draw_rect_outline(Vector2{460, 330}, Vector2{140, 90}, 24, blue);

        // Circles: three translucent discs overlapping, outlines of several thicknesses, an
        // ellipse, and a circle small enough that its segment count is the minimum.
        draw_circle(Vector2{640, 260}, 60, red);
        draw_circle(Vector2{690, 320}, 60, green);
        draw_circle(Vector2{600, 330}, 60, blue);
        for (int k = 0; k < 4; k++) {
            draw_circle_outline(Vector2{120, 480}, 20.0f + 22 * k, static_cast<float>(1 << k), ink);
        }
        draw_ellipse(Vector2{300, 480}, Vector2{70, 35}, gold);
        draw_circle(Vector2{300, 480}, 3, ink);

        // Rounded rectangles: a filled card, and outlines whose corners grow outside and shrink
        // inside by half the thickness.
        draw_rounded_rect(Vector2{700, 60}, Vector2{160, 80}, 18, Vector4{0.3f, 0.3f, 0.4f, 1});
        draw_rounded_rect_outline(Vector2{700, 60}, Vector2{160, 80}, 18, 3, ink);
        draw_rounded_rect_outline(Vector2{700, 160}, Vector2{150, 60}, 30, 8, gold);

        // Fills: triangles in both windings, a convex polygon, a concave star filled by the
        // non-zero rule, all translucent over each other.
        draw_triangle(Vector2{560, 560}, Vector2{620, 400}, Vector2{680, 560}, green);
        draw_triangle(Vector2{740, 400}, Vector2{680, 560}, Vector2{790, 540}, red);
        draw_polygon(hexagon, 6, blue);
        draw_polygon(star, 10, gold);

        flush_batches();
        title_frames++;
        double now = glfwGetTime();
        if (now - title_time >= 0.25) {
            char title[128];
            snprintf(title, sizeof title,
                     "vantrel shapes: %d samples, %.0f fps, %" PRIu32 " draw calls", window_samples,
                     title_frames / (now - title_time), frame_stats().draw_calls);
            glfwSetWindowTitle(window, title);
            title_frames = 0;
            title_time = now;
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
        frame++;
    }

    // Teardown: the window and GLFW; the batches and buffers end with the process.
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
