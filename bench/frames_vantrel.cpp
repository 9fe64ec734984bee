// The vantrel peer of the frame benchmark: one scene drawn for warm-up plus measured frames, each
// timed from the camera upload to glFinish (the swap outside the clock), then one more frame
// whose draw calls and texture binds are counted and whose pixels are read back. --one-batch 1
// is an experiment, not the library as shipped: coloured quads go into a batch that holds the
// whole scene, to show what drawing 416 quads per draw call costs on this driver.
#include "bench_support.h"
#include "scene.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An image of side x side RGBA pixels (rows top to bottom) as an uncompressed 24-bit TGA file,
// which load_texture reads like any image (the build leaves stb's PNM decoder out).
GLuint load_tga(const std::string &path, int side, const std::vector<uint8_t> &rgba) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    const uint8_t s = static_cast<uint8_t>(side);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, s, 0, s, 0, 24, 0x20};
    fwrite(header, 1, sizeof header, file);
    for (size_t p = 0; p < rgba.size(); p += 4) {
        const uint8_t bgr[3] = {rgba[p + 2], rgba[p + 1], rgba[p]};
        fwrite(bgr, 1, 3, file);
    }
    fclose(file);
    GLuint texture = load_texture(path.c_str());
    unlink(path.c_str());
    return texture;
}

// Solid-colour 16x16 textures, or the one sprite sheet.
std::vector<GLuint> load_scene_textures(int count, bool sheet) {
    char dir[] = "/tmp/vantrel-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    std::vector<GLuint> textures;
    if (sheet) {
        textures.push_back(load_tga(std::string(dir) + "/sheet.tga", scene::sheet_side, scene::sheet_pixels()));
    }
    for (int t = 0; t < count && !sheet; t++) {
        std::vector<uint8_t> rgba(scene::texture_side * scene::texture_side * 4);
        for (size_t p = 0; p < rgba.size(); p += 4) {
            scene::texture_colour(t, &rgba[p]);
        }
        textures.push_back(load_tga(std::string(dir) + "/t" + std::to_string(t) + ".tga", scene::texture_side, rgba));
    }
    rmdir(dir);
    return textures;
}

struct Prepared {
    Vector2 position, size;
    Vector4 colour;
    GLuint texture;
    Rect region; // sprites: the texels shown
};

void draw_frame(const std::vector<Prepared> &quads, bool textured, bool sprites) {
    bench::upload_camera();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (sprites) {
        for (const Prepared &q : quads) {
            draw_sprite(q.texture, q.region, q.position, q.size, q.colour);
        }
    } else if (textured) {
        for (const Prepared &q : quads) {
            draw_texture(q.texture, q.position, q.size, q.colour);
        }
    } else {
        for (const Prepared &q : quads) {
            draw_quad(q.position, q.size, q.colour);
        }
    }
    flush_batches();
    glFinish();
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    scene::Scene s = scene::scene_from_options(options);
    std::string root = options.root.empty() ? VANTREL_SOURCE_DIR : options.root;
    if (chdir(root.c_str()) != 0) {
        perror(root.c_str());
        return 1;
    }
    GLFWwindow *window = bench::open_scene_window(scene::width, scene::height, "vantrel-bench");
    std::vector<GLuint> textures = load_scene_textures(s.textured ? scene::max_textures : 0, s.sheet);
    if (s.sprites) {
        // SDL2 samples nearest unless told otherwise; the sprite scenes filter alike.
        setup_sprites();
        for (GLuint texture : textures) {
            glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    printf("INFO gl_renderer=%s\nINFO gl_version=%s\n", reinterpret_cast<const char *>(glGetString(GL_RENDERER)),
           reinterpret_cast<const char *>(glGetString(GL_VERSION)));

    // The scene in the library's terms, made once: a program keeps its sprites like this.
    std::vector<Prepared> quads;
    for (const scene::Quad &q : s.quads) {
        Rect region{0.0f, 0.0f, float(scene::texture_side), float(scene::texture_side)};
        if (q.cell >= 0) {
            int x = 0, y = 0;
            scene::sheet_cell_origin(q.cell, &x, &y);
            region = Rect{float(x), float(y), float(scene::sheet_cell), float(scene::sheet_cell)};
        }
        quads.push_back(Prepared{
            Vector2{q.left + q.side / 2, q.top + q.side / 2}, Vector2{q.side, q.side},
            Vector4{q.rgba[0] / 255.0f, q.rgba[1] / 255.0f, q.rgba[2] / 255.0f, q.rgba[3] / 255.0f},
            q.texture >= 0 ? textures[static_cast<size_t>(q.texture)] : 0, region});
    }

    if (options.one_batch != 0 && !s.textured) {
        // Built like create_quad_batch, with the program it already linked.
        Batch *batch = new_batch(sizeof(QuadVertex), static_cast<uint32_t>(quads.size() * 6 + 6));
        batch->program = quad_batch->program;
        for (VertexAttribute attribute : quad_vertex_attributes) {
            batch_push_attribute(batch, attribute);
        }
        batch_build_layout(batch);
        quad_batch = batch;
    }

    std::vector<double> frame_ms = scene::time_frames(
        options, [&] { draw_frame(quads, s.textured, s.sprites); },
        [&] {
            glfwSwapBuffers(window);
            glfwPollEvents();
        });

    bench::count_gl_calls();
    bench::gl_counts = {};
    draw_frame(quads, s.textured, s.sprites);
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
