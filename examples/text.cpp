// Text on one screen: DejaVu Sans from 10 to 64 px, kerning ("AV", "To", "Wa"), a ligature,
// Greek and Cyrillic, a code point the font lacks (drawn as its .notdef box), a tab stop, a
// rotated line, and text layered between sprites. Run it from the repository root; the font is
// Debian's fonts-dejavu-core. Escape closes it.
#include "vantrel.h"

#include <cmath>
#include <cstdio>

static const char font_path[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int main() {
    // Window: 800x600, vsync on (the text does not move fast), one unit per pixel, y down.
    GLFWwindow *window = create_window(800, 600, "vantrel text");
    enable_debug_output();
    setup_sprites();

    // One face per size: a FontFace is a face at one pixel size, with its own glyph atlas.
    const float sizes[] = {10, 14, 20, 32, 48, 64};
    FontFace *fonts[6];
    for (int i = 0; i < 6; i++) {
        fonts[i] = load_font(font_path, sizes[i]);
    }
    FontFace *body = fonts[2];

    struct Camera {
        Matrix view, projection;
    } camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                MatrixTranspose(MatrixOrtho(0.0, 800.0, 600.0, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    const Vector4 ink = {0.1f, 0.1f, 0.12f, 1.0f}, accent = {0.75f, 0.2f, 0.1f, 1.0f};
    const Vector4 paper = {0.96f, 0.95f, 0.9f, 1.0f}, box = {0.8f, 0.87f, 0.95f, 1.0f};
    double start = glfwGetTime();
    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        glClearColor(paper.x, paper.y, paper.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        // Sizes, each line one font_metrics line height below the last.
        float y = 10.0f;
        for (int i = 0; i < 6; i++) {
            char line[64];
            snprintf(line, sizeof line, "%g px Wave", static_cast<double>(sizes[i]));
            draw_text(fonts[i], line, Vector2{16.0f, y}, ink);
            y += font_metrics(fonts[i]).line_height;
        }

        // A paragraph in a box measure_text sized: a solid sprite under it, then the text on top,
        // in call order.
        const char paragraph[] = "Kerning: AV To Wa Yo Te LT\n"
                                 "Ligature: fi fl office\n"
                                 "Greek: Καλημέρα κόσμε\n"
                                 "Cyrillic: Съешь же ещё этих булок\n"
                                 "Missing: \xe6\xbc\xa2 (U+6F22) shows a box\n"
                                 "Tab:\tstop at four spaces";
        Vector2 size = measure_text(body, paragraph);
        Vector2 at = {370.0f, 20.0f};
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{at.x + size.x / 2, at.y + size.y / 2}, size, box);
        draw_text(body, paragraph, at, ink);

        // A rotated line through draw_text_trans: about its box's centre, turning slowly.
        const char turning[] = "Rotated through draw_text_trans";
        Vector2 extent = measure_text(fonts[3], turning);
        float angle = 0.2f * std::sin(static_cast<float>(glfwGetTime() - start) * 0.8f) - 0.25f;
        Matrix transform = MatrixMultiply(MatrixTranslate(-extent.x / 2, -extent.y / 2, 0.0f),
                                          MatrixRotateZ(angle));
        transform = MatrixMultiply(transform, MatrixTranslate(470.0f, 400.0f, 0.0f));
        draw_text_trans(fonts[3], turning, transform, accent);

        // Figures from the library's own counters.
        char stats[64];
        snprintf(stats, sizeof stats, "%u draw calls last frame", frame_stats().draw_calls);
        draw_text(fonts[1], stats, Vector2{16.0f, 570.0f}, ink);

        flush_batches();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
