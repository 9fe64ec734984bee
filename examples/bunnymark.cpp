// The bunnymark: bouncing bunnies drawn with draw_sprite from one sprite sheet, the classic stress
// test of a 2D batch renderer. Windowed, the title shows the count, the frame rate and the draw
// calls, and holding the space bar or the left mouse button adds 100 bunnies a frame. With
// --frames F it times F frames and prints one line instead. Run it from the repository root: it
// reads its shaders and assets/bunnies.png from assets/.
#include "bunnies.h"
#include "vantrel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

static const char usage[] = "usage: vantrel-bunnymark [--bunnies N] [--frames F] [--seed S]";

// A whole decimal number from 0 to max, digits only; false for anything else.
static bool parse_count(const char *text, uint64_t max, uint64_t *value) {
    uint64_t result = 0;
    if (*text == '\0') {
        return false;
    }
    for (const char *c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9' || result > (max - static_cast<uint64_t>(*c - '0')) / 10) {
            return false;
        }
        result = result * 10 + static_cast<uint64_t>(*c - '0');
    }
    *value = result;
    return true;
}

[[noreturn]] static void fail_usage(const char *problem, const char *argument) {
    fprintf(stderr, "vantrel-bunnymark: %s '%s'\n%s\n", problem, argument, usage);
    exit(2);
}

// Room for `more` bunnies beyond those alive, reserved ahead: the storage at least doubles when it
// grows, so holding the space bar reallocates a handful of times, not once per bunny.
static void reserve_bunnies(GrowList<bunnies::Bunny> *list, uint64_t more) {
    if (list->count + more <= list->capacity) {
        return;
    }
    uint64_t capacity = std::max(list->count + more, 2 * list->capacity);
    if (capacity > SIZE_MAX / sizeof(bunnies::Bunny)) {
        fail_out_of_memory("bunnies", UINT64_MAX);
    }
    void *items = realloc(list->items, capacity * sizeof(bunnies::Bunny));
    if (items == nullptr) {
        fail_out_of_memory("bunnies", capacity * sizeof(bunnies::Bunny));
    }
    list->items = static_cast<bunnies::Bunny *>(items);
    list->capacity = capacity;
}

static void add_bunnies(GrowList<bunnies::Bunny> *list, uint64_t count, bunnies::Random *random) {
    reserve_bunnies(list, count);
    for (uint64_t i = 0; i < count; i++) {
        list->items[list->count++] = bunnies::spawn(random);
    }
}

int main(int argc, char **argv) {
    // Arguments: every one is checked before the window opens, so a mistake costs no start-up.
    uint64_t bunny_count = 1000, frames = 0, seed = bunnies::default_seed;
    for (int i = 1; i < argc; i++) {
        const char *name = argv[i];
        uint64_t *value = strcmp(name, "--bunnies") == 0  ? &bunny_count
                          : strcmp(name, "--frames") == 0 ? &frames
                          : strcmp(name, "--seed") == 0   ? &seed
                                                          : nullptr;
        if (value == nullptr) {
            fail_usage("unknown argument", name);
        }
        if (i + 1 == argc) {
            fail_usage("missing value after", name);
        }
        // Frames are timed into an array, so their count stays modest; a seed is 32 bits.
        uint64_t max = value == &seed ? UINT32_MAX : value == &frames ? 100000000 : UINT64_MAX;
        if (!parse_count(argv[i + 1], max, value) || (value == &frames && *value == 0)) {
            fail_usage(value == &frames ? "--frames needs a whole number from 1 to 100000000, not"
                       : value == &seed ? "--seed needs a whole number from 0 to 4294967295, not"
                                        : "--bunnies needs a whole number, not",
                       argv[i + 1]);
        }
        i++;
    }
    const bool measured = frames > 0;
    const int warmup_frames = 10;

    // The world first: a count too large for memory ends here, with one line and status 255.
    bunnies::Random random = bunnies::Random::seeded(static_cast<uint32_t>(seed));
    GrowList<bunnies::Bunny> bunny_list = {};
    add_bunnies(&bunny_list, bunny_count, &random);
    double *frame_ms = nullptr;
    if (measured) {
        frame_ms = static_cast<double *>(calloc(frames, sizeof(double)));
        if (frame_ms == nullptr) {
            fail_out_of_memory("frame times", frames * sizeof(double));
        }
    }

    // Window: 800x600, vsync off, so the frame rate is the renderer's and not the display's. No
    // depth or stencil buffer, which a 2D scene never uses: llvmpipe rasterises a sprite's two
    // triangles as one rectangle only into a framebuffer without them. init_gl first, because
    // hints need GLFW running; create_window then keeps them.
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window = create_window(800, 600, "vantrel bunnymark");
    glfwSwapInterval(0);
    enable_debug_output();

    // Set-up: the sprite renderer alone (every frame is its draw calls), the sheet with nearest
    // filtering because it is pixel art drawn at 1:1, and the camera.
    setup_sprites();
    // The window shows the title's figures in its corner too; a timed run draws bunnies only.
    const char *font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    FontFace *font = measured ? nullptr : load_font(font_path, 16.0f);
    GLuint sheet = load_texture("assets/bunnies.png");
    set_texture_filter(sheet, FILTER_NEAREST);
    Rect frame_regions[bunnies::frame_count];
    for (int f = 0; f < bunnies::frame_count; f++) {
        frame_regions[f] = Rect{bunnies::bunny_side * static_cast<float>(f), 0.0f,
                                bunnies::bunny_side, bunnies::bunny_side};
    }
    // The library's camera: one unit per window pixel, y down, over the 800x600 world.
    set_camera(Camera2D{});

    // The loop. A frame's time runs from the physics to glFinish after flush_batches, so it holds
    // the whole of the work and none of the swap; the title shows the figures four times a second.
    const Vector2 half{bunnies::bunny_side / 2, bunnies::bunny_side / 2};
    const Vector2 size{bunnies::bunny_side, bunnies::bunny_side};
    uint64_t frame = 0, measured_frames = 0, title_frames = 0;
    double title_time = glfwGetTime();
    char title[128] = "";
    while (!glfwWindowShouldClose(window) && (!measured || measured_frames < frames)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        // Only the window adds bunnies: a timed run keeps the count it was given.
        if (!measured && (glfwGetKey(window, GLFW_KEY_SPACE) == GLFW_PRESS ||
                          glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS)) {
            add_bunnies(&bunny_list, 100, &random);
        }

        double start = glfwGetTime();
        bunnies::move(bunny_list.items, bunny_list.count, &random);
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (uint64_t i = 0; i < bunny_list.count; i++) {
            const bunnies::Bunny &b = bunny_list.items[i];
            Vector4 tint{b.tint[0] / 255.0f, b.tint[1] / 255.0f, b.tint[2] / 255.0f,
                         b.tint[3] / 255.0f};
            draw_sprite(sheet, frame_regions[i % bunnies::frame_count],
                        Vector2{b.x + half.x, b.y + half.y}, size, tint);
        }
        if (font != nullptr) {
            draw_text(font, title, Vector2{8.0f, 8.0f}, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
        }
        flush_batches();
        glFinish();
        double end = glfwGetTime();
        if (measured && frame >= warmup_frames) {
            frame_ms[measured_frames++] = (end - start) * 1000.0;
        }
        frame++;

        title_frames++;
        if (end - title_time >= 0.25) {
            snprintf(title, sizeof title,
                     "vantrel bunnymark: %" PRIu64 " bunnies, %.0f fps, %" PRIu32 " draw calls",
                     bunny_list.count, title_frames / (end - title_time), frame_stats().draw_calls);
            glfwSetWindowTitle(window, title);
            title_frames = 0;
            title_time = end;
        }

        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    // The summary of a timed run: median and 95th percentile (nearest rank) of the measured frames.
    if (measured && measured_frames > 0) {
        std::sort(frame_ms, frame_ms + measured_frames);
        double median =
            measured_frames % 2 == 1
                ? frame_ms[measured_frames / 2]
                : (frame_ms[measured_frames / 2 - 1] + frame_ms[measured_frames / 2]) / 2;
        // Nearest rank: the ceil(0.95 n)-th time, the smallest that 95% of the frames stay within.
        double p95 = frame_ms[(95 * measured_frames + 99) / 100 - 1];
        log_printf("bunnymark: %" PRIu64 " bunnies, %" PRIu64
                   " frames, median %.2f ms, p95 %.2f ms, %" PRIu32 " draw calls\n",
                   bunny_list.count, measured_frames, median, p95, frame_stats().draw_calls);
    }

    // Teardown: the window and GLFW; the batches, textures and buffers end with the process.
    glfwDestroyWindow(window);
    glfwTerminate();
    free(frame_ms);
    free(bunny_list.items);
    return 0;
}
