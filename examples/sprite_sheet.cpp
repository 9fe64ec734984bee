// Sprite sheets: a walk cycle animated from the eight 32x32 frames of assets/walk.png, over a
// background tiled and scrolled from the 32x32 tiles of assets/tiles.png (both drawn by
// scripts/make_walk.py). The walker faces right on the sheet; a region with a negative width
// mirrors it to walk left. Every sprite comes from one of the two sheets, sampled nearest, so a
// frame is three draw calls. Escape or closing the window ends it. Run it from the repository root.
#include "vantrel.h"

#include <cmath>

// The sheets' layouts, as scripts/make_walk.py draws them.
static constexpr float cell = 32.0f;  // every frame and tile is 32x32 texels
static constexpr int walk_frames = 8; // 4 a row, 2 rows
static constexpr Rect grass_tile = {0 * cell, 0, cell, cell};
static constexpr Rect earth_tile = {1 * cell, 0, cell, cell};
static constexpr Rect bush_tile = {2 * cell, 0, cell, cell};
static constexpr Rect cloud_tile = {3 * cell, 0, cell, cell};

static constexpr float window_width = 800.0f, window_height = 600.0f;
static constexpr float ground_top = 456.0f; // where the row of grass tiles starts, y down

// The region of walk frame f, mirrored left to right when facing left.
static Rect walk_region(int frame, float facing) {
    Rect region = {cell * static_cast<float>(frame % 4), cell * static_cast<float>(frame / 4), cell,
                   cell};
    if (facing < 0.0f) {
        region.width = -region.width;
    }
    return region;
}

// x modulo span, in [0, span) for negative x too.
static float wrap(float x, float span) {
    float r = std::fmod(x, span);
    return r < 0.0f ? r + span : r;
}

// A walk back and forth along [0, span] at speed, starting at 0 facing right: where the walker
// is at time t and which way it faces.
static float back_and_forth(double t, double speed, double span, float *facing) {
    double lap = std::fmod(t * speed, 2.0 * span);
    *facing = lap < span ? 1.0f : -1.0f;
    return static_cast<float>(lap < span ? lap : 2.0 * span - lap);
}

// The walk frame for a distance walked: one frame every `stride` pixels, so the feet keep pace
// with the ground whatever the frame rate.
static int walk_frame(double distance, double stride) {
    return static_cast<int>(distance / stride) % walk_frames;
}

// A row of tiles `size` wide across the window, scrolled left by offset.
static void draw_tile_row(GLuint tiles, Rect tile, float y, float size, float offset) {
    float first = -wrap(offset, size);
    for (float x = first; x < window_width; x += size) {
        draw_sprite(tiles, tile, Vector2{x + size / 2, y + size / 2}, Vector2{size, size},
                    Vector4{1, 1, 1, 1});
    }
}

// `count` copies of a tile spaced `spacing` apart, scrolled left by offset and wrapped around the
// window, each at its own height.
static void draw_scattered(GLuint tiles, Rect tile, const float *heights, int count, float spacing,
                           float size, float offset) {
    float span = spacing * static_cast<float>(count);
    for (int i = 0; i < count; i++) {
        float x = wrap(spacing * static_cast<float>(i) - offset, span) - size;
        draw_sprite(tiles, tile, Vector2{x + size / 2, heights[i]}, Vector2{size, size},
                    Vector4{1, 1, 1, 1});
    }
}

int main() {
    // Window: no depth or stencil buffer, which a 2D scene never uses and which lets llvmpipe
    // draw each sprite as one rectangle. init_gl first, because hints need GLFW running.
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window = create_window(static_cast<int>(window_width),
                                       static_cast<int>(window_height), "vantrel sprite sheet");
    glfwSwapInterval(1);
    enable_debug_output();

    // Set-up: the sprite renderer and the two sheets. Pixel art scaled up stays sharp only with
    // nearest filtering, which is the texture's own sampler state.
    setup_sprites();
    GLuint walk = load_texture("assets/walk.png");
    GLuint tiles = load_texture("assets/tiles.png");
    const GLuint sheets[] = {walk, tiles};
    for (GLuint sheet : sheets) {
        set_texture_filter(sheet, FILTER_NEAREST);
    }
    // The camera: one unit per pixel, y down, transposed for GLSL's column-major std140 mat4s.
    struct Camera {
        Matrix view, projection;
    } camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                MatrixTranspose(MatrixOrtho(0.0, window_width, window_height, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    // The loop. Everything on screen is a function of the time since the start, so the scene
    // moves at the same pace at any frame rate.
    const double start = glfwGetTime();
    const float cloud_heights[] = {110.0f, 190.0f, 70.0f};
    const float bush_heights[] = {ground_top - 20.0f, ground_top - 20.0f, ground_top - 20.0f};
    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        double t = glfwGetTime() - start;

        // The walker stays in the middle of the window and the world scrolls under it: 100
        // pixels a second, turning round every 8 seconds. A neighbour, half the size and
        // further back, walks its own way at half the speed.
        float facing = 1.0f;
        float walked = back_and_forth(t, 100.0, 800.0, &facing);
        float neighbour_facing = 1.0f;
        float neighbour = back_and_forth(t + 6.0, 50.0, 300.0, &neighbour_facing);

        glClearColor(0.45f, 0.68f, 0.92f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Back to front, since call order is layering: the clouds drift on their own and
        // scroll at a third of the ground's pace; the bushes and the ground scroll with the walk.
        draw_scattered(tiles, cloud_tile, cloud_heights, 3, 300.0f, 96.0f,
                       static_cast<float>(15.0 * t) + walked / 3);
        draw_scattered(tiles, bush_tile, bush_heights, 3, 350.0f, 64.0f, walked);
        draw_tile_row(tiles, grass_tile, ground_top, 64.0f, walked);
        draw_tile_row(tiles, earth_tile, ground_top + 64.0f, 64.0f, walked);
        draw_tile_row(tiles, earth_tile, ground_top + 128.0f, 64.0f, walked);

        // A solid shadow (texture 0) under the walker, then the two walkers from the walk sheet.
        draw_sprite(0, Rect{}, Vector2{400.0f, ground_top + 14.0f}, Vector2{72.0f, 8.0f},
                    Vector4{0.0f, 0.0f, 0.0f, 0.25f});
        float neighbour_x = 500.0f + neighbour - walked;
        draw_sprite(walk, walk_region(walk_frame(50.0 * t, 5.0), neighbour_facing),
                    Vector2{wrap(neighbour_x, 1000.0f) - 100.0f, ground_top - 22.0f},
                    Vector2{64.0f, 64.0f}, Vector4{0.75f, 0.8f, 0.95f, 1.0f});
        draw_sprite(walk, walk_region(walk_frame(100.0 * t, 10.0), facing),
                    Vector2{400.0f, ground_top - 50.0f}, Vector2{128.0f, 128.0f},
                    Vector4{1, 1, 1, 1});
        flush_batches();

        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    // Teardown: the window and GLFW; the batches, textures and buffers end with the process.
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
