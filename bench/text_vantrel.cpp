// The vantrel peer of the text benchmark: the scene of text_scene.h drawn with draw_text, one
// call a line, each frame timed from the clear to glFinish after flush_batches (the swap outside
// the clock), in a window with the sprite renderer alone. --form empty draws nothing (the
// frame's floor); --form shape-only lays the lines out with measure_text and draws nothing, which
// is the shaping's share.
#include "text_scene.h"
#include "vantrel.h"

#include <chrono>
#include <unistd.h>

// A text program's window: the sprite renderer alone (text needs no other), no depth or stencil
// buffer as the SDL peer's window, and the camera, one unit per pixel, y down.
static GLFWwindow *open_text_window() {
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window = create_window(text_scene::width, text_scene::height, "vantrel-bench-text");
    glfwSwapInterval(0);
    setup_sprites();
    Matrix camera[2] = {
        MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
        MatrixTranspose(MatrixOrtho(0.0, text_scene::width, text_scene::height, 0.0, 0.0, 1000.0)),
    };
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);
    return window;
}

int main(int argc, char **argv) {
    text_scene::Options options = text_scene::parse_options(argc, argv);
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    GLFWwindow *window = open_text_window();
    FontFace *font = load_font(text_scene::font_path, float(text_scene::pixel_size));
    float line_height = font_metrics(font).line_height;
    const int lines = text_scene::lines_of(options);
    std::vector<double> frame_ms;
    char line[128];
    unsigned long long glyphs = 0;
    volatile float shaped_width = 0.0f; // what shape-only computes, kept
    for (int frame = 0; frame < options.warmup + options.frames + 1; frame++) {
        auto start = std::chrono::steady_clock::now();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glyphs = 0;
        for (int i = 0; i < lines && options.form != "empty"; i++) {
            text_scene::make_line(options, i, frame, line);
            Vector2 at = {text_scene::left, text_scene::top + float(i) * line_height};
            if (options.form == "shape-only") {
                shaped_width = shaped_width + measure_text(font, line).x;
            } else {
                draw_text(font, line, at, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
            }
            glyphs += strlen(line);
        }
        flush_batches();
        glFinish();
        auto end = std::chrono::steady_clock::now();
        if (frame >= options.warmup && frame < options.warmup + options.frames) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    // The last frame's draw calls, by the library's own count.
    text_scene::print_result("vantrel", options, frame_ms, frame_stats().draw_calls, glyphs);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
