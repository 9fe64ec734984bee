// The vantrel peer of the floors benchmark (scenes in floors_scene.h): text with draw_text, one call
// a line; the particles as solid sprites (texture 0) under BLEND_ADD; the opaque fill from a
// GL_RGB8 texture (an opaque run, drawn unblended); the one-pixel sprites as regions of the sheet.
// --form library draws under set_camera(Camera2D{}), --form own under a camera block the program
// uploads itself (the same mapping). A frame is timed from the clear to glFinish after
// flush_batches, the swap outside the clock; the draw calls are frame_stats'.
#include "bench_support.h"
#include "floors_scene.h"
#include "text_scene.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// A program's own block: view translate(0, 0, -3) and an orthographic projection over the
// window, y down, as the demo uploads it.
GLuint own_camera_block(int width, int height) {
    Matrix camera[2] = {
        MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
        MatrixTranspose(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1000.0)),
    };
    GLuint block = 0;
    glCreateBuffers(1, &block);
    glNamedBufferStorage(block, sizeof camera, camera, 0);
    return block;
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = floors_scene::parse_options(argc, argv);
    if (options.form != "library" && options.form != "own") {
        std::fprintf(stderr, "--form must be library or own\n");
        return 2;
    }
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    auto [width, height] = floors_scene::window_size(options.scene);
    GLFWwindow *window = bench::open_scene_window(width, height, "vantrel-bench-floors");
    setup_sprites();
    GLuint own_block = own_camera_block(width, height);

    FontFace *font = nullptr;
    std::vector<floors_scene::Sprite> sprites;
    GLuint texture = 0;
    if (options.scene == "text-past-edge") {
        font = load_font(floors_scene::font_path, float(floors_scene::text_pixel_size));
    } else {
        sprites = floors_scene::sprites(options.scene);
    }
    if (options.scene == "opaque-rgb" || options.scene == "pixel-regions") {
        int side = 0;
        std::vector<uint8_t> rgba = floors_scene::texture_pixels(options.scene, &side);
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, options.scene == "opaque-rgb" ? GL_RGB8 : GL_RGBA8, side, side);
        glTextureSubImage2D(texture, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // SDL2 samples nearest by default; the peers filter alike.
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    text_scene::Options lines;
    lines.scene = "screen";
    long frame = 0;
    auto draw_frame = [&] {
        if (options.form == "library") {
            set_camera(Camera2D{});
        } else {
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, own_block);
        }
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (font != nullptr) {
            char line[128];
            for (int i = 0; i < floors_scene::text_lines; i++) {
                text_scene::make_line(lines, i, frame, line);
                Vector2 at = {floors_scene::text_left,
                              floors_scene::text_top + floors_scene::text_step * float(i)};
                draw_text(font, line, at, Vector4{1, 1, 1, 1});
            }
        } else if (options.scene == "solid-particles") {
            set_blend_mode(BLEND_ADD);
            for (const floors_scene::Sprite &s : sprites) {
                draw_sprite(0, Rect{}, Vector2{s.left + s.side / 2, s.top + s.side / 2},
                            Vector2{s.side, s.side},
                            Vector4{s.rgba[0] / 255.0f, s.rgba[1] / 255.0f, s.rgba[2] / 255.0f,
                                    s.rgba[3] / 255.0f});
            }
            set_blend_mode(BLEND_ALPHA);
        } else {
            const float cell = floors_scene::cell_side;
            for (const floors_scene::Sprite &s : sprites) {
                Rect region = options.scene == "opaque-rgb"
                                  ? Rect{0, 0, float(scene::texture_side), float(scene::texture_side)}
                                  : Rect{cell * float(s.cell % floors_scene::sheet_cells_across),
                                         cell * float(s.cell / floors_scene::sheet_cells_across),
                                         cell, cell};
                draw_sprite(texture, region, Vector2{s.left + s.side / 2, s.top + s.side / 2},
                            Vector2{s.side, s.side}, Vector4{1, 1, 1, 1});
            }
        }
        flush_batches();
        glFinish();
        frame++;
    };

    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        glfwSwapBuffers(window);
        glfwPollEvents();
    });
    // The sprites last drawn, as the window shows them after one more frame.
    draw_frame();
    uint32_t draws = frame_stats().draw_calls;
    std::vector<uint8_t> pixels;
    for (auto [x, y] : floors_scene::sample_points(sprites)) {
        uint8_t rgba[4];
        glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    scene::print_result("vantrel", options, frame_ms, draws, 0, pixels);
    glfwTerminate();
    return 0;
}
