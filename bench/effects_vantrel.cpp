// The vantrel peer of the effects benchmark: the frame benchmark's sprite scenes (scene.h) drawn
// with no effect (--form none) or through the identity effect (--form identity), and 10k sheet
// sprites whose run changes every 100 sprites, between two effects (--form switch-effects) or
// between two textures of the same pixels (--form switch-textures). A frame is timed from the
// camera to glFinish after flush_batches, the swap outside the clock; the draws and binds of one
// more frame are counted and its pixels read back, as the frame benchmark does.
#include "bench_support.h"
#include "scene.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Nearest, as SDL2 samples by default; RGBA8, as load_texture makes them.
GLuint texture_of(int side, const std::vector<uint8_t> &rgba) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, side, side);
    glTextureSubImage2D(texture, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

struct Prepared {
    Vector2 position, size;
    Vector4 colour;
    Rect region;
};

constexpr size_t sprites_per_switch = 100;

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    scene::Scene s = scene::scene_from_options(options);
    if (!s.sprites || (options.form != "none" && options.form != "identity" &&
                       options.form != "switch-effects" && options.form != "switch-textures")) {
        std::fprintf(stderr, "usage: a sprite scene and --form none|identity|switch-effects|switch-textures\n");
        return 2;
    }
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    GLFWwindow *window = bench::open_scene_window(scene::width, scene::height, "vantrel-bench-effects");
    setup_sprites();
    printf("INFO gl_renderer=%s\nINFO gl_version=%s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
           reinterpret_cast<const char *>(glGetString(GL_VERSION)));

    std::vector<uint8_t> pixels_of_texture;
    int side = scene::texture_side;
    if (s.sheet) {
        pixels_of_texture = scene::sheet_pixels();
        side = scene::sheet_side;
    } else {
        pixels_of_texture.resize(static_cast<size_t>(side) * side * 4);
        for (size_t p = 0; p < pixels_of_texture.size(); p += 4) {
            scene::texture_colour(0, &pixels_of_texture[p]);
        }
    }
    const GLuint textures[2] = {texture_of(side, pixels_of_texture), texture_of(side, pixels_of_texture)};
    SpriteEffect *effects[2] = {nullptr, nullptr};
    if (options.form != "none" && options.form != "switch-textures") {
        effects[0] = load_sprite_effect("bench/effects/identity.glsl");
        effects[1] = load_sprite_effect("bench/effects/identity_swapped.glsl");
    }

    std::vector<Prepared> quads;
    for (const scene::Quad &q : s.quads) {
        Rect region{0.0f, 0.0f, float(side), float(side)};
        if (q.cell >= 0) {
            int x = 0, y = 0;
            scene::sheet_cell_origin(q.cell, &x, &y);
            region = Rect{float(x), float(y), float(scene::sheet_cell), float(scene::sheet_cell)};
        }
        quads.push_back(Prepared{Vector2{q.left + q.side / 2, q.top + q.side / 2}, Vector2{q.side, q.side},
                                 Vector4{q.rgba[0] / 255.0f, q.rgba[1] / 255.0f, q.rgba[2] / 255.0f,
                                         q.rgba[3] / 255.0f},
                                 region});
    }

    const bool switch_effects = options.form == "switch-effects";
    const bool switch_textures = options.form == "switch-textures";
    auto draw_frame = [&] {
        bench::upload_camera();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        set_sprite_effect(effects[0]);
        for (size_t i = 0; i < quads.size(); i++) {
            size_t which = (i / sprites_per_switch) % 2;
            if (switch_effects && i % sprites_per_switch == 0) {
                set_sprite_effect(effects[which]);
            }
            const Prepared &q = quads[i];
            draw_sprite(textures[switch_textures ? which : 0], q.region, q.position, q.size, q.colour);
        }
        set_sprite_effect(nullptr);
        flush_batches();
        glFinish();
    };

    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        glfwSwapBuffers(window);
        glfwPollEvents();
    });

    bench::count_gl_calls();
    bench::gl_counts = {};
    draw_frame();
    std::vector<uint8_t> pixels;
    for (auto [x, y] : scene::sample_points(s)) {
        uint8_t rgba[4];
        glReadPixels(x, scene::height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    scene::print_result("vantrel", options, frame_ms, bench::gl_counts.draws, bench::gl_counts.binds, pixels);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
