// The vantrel peer of the paragraph benchmark: paragraph_scene.h's paragraph drawn with
// draw_paragraph at 400 px, changing every frame, timed from the clear to glFinish after
// flush_batches (the swap outside the clock). Forms: empty draws nothing (the frame's floor);
// measure-paragraph lays the paragraph out with measure_paragraph and draws nothing (breaking,
// bidi and shaping: the layout's CPU share); measure-text lays the same glyphs out as one line
// with measure_text (shaping alone, too long for the line cache), the per-glyph cost a paragraph
// is held against.
#include "paragraph_scene.h"
#include "vantrel.h"

#include <chrono>
#include <unistd.h>

int main(int argc, char **argv) {
    text_scene::Options options = text_scene::parse_options(argc, argv);
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window =
        create_window(paragraph_scene::width, paragraph_scene::height, "vantrel-bench-paragraph");
    glfwSwapInterval(0);
    setup_sprites();
    FontFace *font = load_font(text_scene::font_path, float(paragraph_scene::pixel_size));
    const TextBox box = {paragraph_scene::wrap_width, ALIGN_LEFT, 0.0f};
    std::vector<double> frame_ms;
    unsigned long long glyphs = 0;
    volatile float measured = 0.0f; // what the measuring forms compute, kept
    for (int frame = 0; frame < options.warmup + options.frames + 1; frame++) {
        std::string text = paragraph_scene::make_paragraph(frame);
        auto start = std::chrono::steady_clock::now();
        set_camera(Camera2D{});
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (options.form == "measure-paragraph") {
            measured = measured + measure_paragraph(font, text.c_str(), box).size.y;
        } else if (options.form == "measure-text") {
            measured = measured + measure_text(font, text.c_str()).x;
        } else if (options.form != "empty") {
            draw_paragraph(font, text.c_str(), Vector2{paragraph_scene::left, paragraph_scene::top},
                           box, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
        }
        glyphs = text.size();
        flush_batches();
        glFinish();
        auto end = std::chrono::steady_clock::now();
        if (frame >= options.warmup && frame < options.warmup + options.frames) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    text_scene::print_result("vantrel", options, frame_ms, frame_stats().draw_calls, glyphs);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
