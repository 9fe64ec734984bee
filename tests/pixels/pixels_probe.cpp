// A small program the pixel tests run, for what ends a process (refusals, assertions) and for
// long runs of making and freeing that are measured from the outside.
//   pixels_probe create W H [CEILING]   create_texture(W, H), max_image_pixels = CEILING if given
//   pixels_probe screenshot PATH        save_screenshot(PATH), then print what it returned
//   pixels_probe misuse CASE            one caller mistake (see misuses below), which must abort
//   pixels_probe msaa-read SAMPLES      a window of SAMPLES samples: a texture drawn 1:1, read
//                                       back, and whether read_pixels gave its texels
//   pixels_probe cycle KIND N           N make-draw-free cycles of KIND (texture: 256x256,
//                                       target: 512x512, font: DejaVu Sans from memory), printing
//                                       the resident memory and the live GL objects after N / 2
//                                       cycles and after N
#include "vantrel.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static long resident_kilobytes() {
    FILE *file = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (file == nullptr || fscanf(file, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    if (file != nullptr)
        fclose(file);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// GL objects by name: every texture and framebuffer name up to the highest handed out that
// still names one. Names GL does not reuse still count once each while they live.
static GLuint highest_name = 0;
static void saw(GLuint name) {
    highest_name = name > highest_name ? name : highest_name;
}
static void print_state(const char *when) {
    glFinish();
    long textures = 0, framebuffers = 0;
    for (GLuint name = 1; name <= highest_name; name++) {
        textures += glIsTexture(name) ? 1 : 0;
        framebuffers += glIsFramebuffer(name) ? 1 : 0;
    }
    log_printf("[probe] %s rss_kb=%ld textures=%ld framebuffers=%ld\n", when, resident_kilobytes(),
               textures, framebuffers);
}

static std::vector<uint8_t> file_bytes(const char *path) {
    std::vector<uint8_t> bytes;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        exit(3);
    for (int c; (c = fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
}

static void cycle(GLFWwindow *window, const char *kind, long count) {
    const Vector4 white = {1, 1, 1, 1};
    std::vector<uint8_t> pixels(256 * 256 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> font = file_bytes(TEST_FONT);
    for (long i = 1; i <= count; i++) {
        if (strcmp(kind, "texture") == 0) {
            GLuint texture = create_texture(256, 256, pixels.data());
            saw(texture);
            draw_sprite(texture, Rect{0, 0, 256, 256}, Vector2{32, 32}, Vector2{64, 64}, white);
            free_texture(texture);
        } else if (strcmp(kind, "target") == 0) {
            RenderTarget target = create_render_target(512, 512);
            saw(target.texture);
            saw(target.framebuffer);
            begin_render_target(&target);
            draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{256, 256}, Vector2{512, 512}, white);
            end_render_target();
            draw_sprite(target.texture, Rect{0, 0, 512, 512}, Vector2{32, 32}, Vector2{64, 64},
                        white);
            free_render_target(&target);
        } else {
            FontFace *face = load_font_memory(font.data(), font.size(), 16.0f, "DejaVu Sans");
            draw_text(face, "Memory stays flat", Vector2{0, 0}, white);
            flush_batches();
            // The atlas page's view, which the glyphs' run left bound, and the page made before it.
            GLint page = 0;
            glGetIntegeri_v(GL_TEXTURE_BINDING_2D, sprite_texture_unit, &page);
            saw(static_cast<GLuint>(page) + 1);
            draw_text(face, "Memory stays flat", Vector2{0, 20}, white);
            free_font(face);
        }
        flush_batches();
        // Swapped now and then: the frames' draws are what keep the driver's memory in use.
        if (i % 16 == 0)
            glfwSwapBuffers(window);
        if (i == count / 2)
            print_state("half");
    }
    print_state("end");
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: pixels_probe create W H [CEILING] | screenshot PATH | misuse CASE | "
                "cycle KIND N\n");
        return 2;
    }
    init_gl(4, 6);
    if (strcmp(argv[1], "msaa-read") == 0) {
        glfwWindowHint(GLFW_SAMPLES, atoi(argv[2]));
    }
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    GLFWwindow *window = create_window(64, 64, "pixels-probe");
    setup_sprites();
    set_camera(Camera2D{});
    const char *mode = argv[1], *what = argv[2];
    if (strcmp(mode, "create") == 0 && argc >= 4) {
        if (argc >= 5)
            max_image_pixels = strtoull(argv[4], nullptr, 10);
        GLuint texture = create_texture(atoi(argv[2]), atoi(argv[3]), nullptr);
        log_printf("[probe] created %u\n", texture);
        return 0;
    }
    if (strcmp(mode, "screenshot") == 0) {
        bool saved = save_screenshot(what);
        log_printf("[probe] saved %d\n", saved ? 1 : 0);
        return 0;
    }
    if (strcmp(mode, "msaa-read") == 0) {
        // Whole texels on whole pixels: every sample of a pixel is the same texel, so the
        // resolved pixel is that texel exactly.
        std::vector<uint8_t> texels(7 * 5 * 4);
        for (size_t i = 0; i < texels.size(); i++)
            texels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 37 + 11);
        GLuint texture = create_texture(7, 5, texels.data());
        set_texture_filter(texture, FILTER_NEAREST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_sprite(texture, Rect{0, 0, 7, 5}, Vector2{10 + 3.5f, 20 + 2.5f}, Vector2{7, 5},
                    Vector4{1, 1, 1, 1});
        // And a white square from x = 30.5 to 33.5: pixels 30 and 33 are half covered, grey once
        // resolved, where one unresolved sample would be black or white.
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{32, 22}, Vector2{3, 4}, Vector4{1, 1, 1, 1});
        std::vector<uint8_t> read(texels.size()), edge(4 * 4);
        read_pixels(10, 20, 7, 5, read.data());
        read_pixels(30, 21, 4, 1, edge.data());
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        log_printf("[probe] samples %d, read back %s, edge %u %u %u %u\n", samples,
                   read == texels ? "the texels" : "other bytes", edge[0], edge[4], edge[8],
                   edge[12]);
        return 0;
    }
    if (strcmp(mode, "cycle") == 0 && argc >= 4) {
        cycle(window, what, atol(argv[3]));
        return 0;
    }
    if (strcmp(mode, "misuse") != 0)
        return 2;

    uint8_t texel[4] = {};
    GLuint texture = create_texture(4, 4, nullptr);
    RenderTarget target = create_render_target(8, 8);
    if (strcmp(what, "update-outside") == 0) {
        update_texture(texture, 3, 0, 2, 1, texel);
    } else if (strcmp(what, "update-null") == 0) {
        update_texture(texture, 0, 0, 1, 1, nullptr);
    } else if (strcmp(what, "read-outside") == 0) {
        read_pixels(0, 60, 1, 5, texel);
    } else if (strcmp(what, "read-null") == 0) {
        read_pixels(0, 0, 1, 1, nullptr);
    } else if (strcmp(what, "free-target-texture") == 0) {
        free_texture(target.texture);
    } else if (strcmp(what, "free-begun-target") == 0) {
        begin_render_target(&target);
        RenderTarget copy = target;
        free_render_target(&copy);
    } else if (strcmp(what, "draw-freed-font") == 0 || strcmp(what, "free-font-twice") == 0) {
        FontFace *font = load_font(TEST_FONT, 16.0f);
        free_font(font);
        if (strcmp(what, "free-font-twice") == 0) {
            free_font(font);
        } else {
            draw_text(font, "freed", Vector2{0, 0}, Vector4{1, 1, 1, 1});
        }
    } else {
        return 2;
    }
    log_printf("[probe] misuse went unnoticed\n");
    return 0;
}
