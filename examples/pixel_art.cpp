// Pixel art at any window size: a 320x180 scene drawn into a render target, then scaled by the
// largest whole number that fits the window and centred, so every scene pixel stays a sharp
// square. The scene has additive glows (BLEND_ADD) and a panel whose list scrolls inside a clip
// (set_clip, in the target's pixels). The title shows the draw calls and what broke them, from
// frame_stats. Run it from the repository root; --frames N stops after N frames.
#include "vantrel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr int scene_width = 320, scene_height = 180;

// A soft round spot, white with its alpha falling off from the centre: what a glow adds.
static GLuint make_glow_texture() {
    const int side = 16;
    uint8_t texels[side * side * 4];
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
            float fall = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            uint8_t *t = &texels[(y * side + x) * 4];
            t[0] = t[1] = t[2] = 255;
            t[3] = static_cast<uint8_t>(255.0f * fall * fall);
        }
    }
    return create_texture(side, side, texels); // linear filtering, like load_texture's
}

static void solid(float x, float y, float width, float height, Vector4 colour) {
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{x + width / 2, y + height / 2},
                Vector2{width, height}, colour);
}

// The scene in its own 320x180 pixels, top-left origin: sky, hills, the cat walking, glows over
// it all, and the panel.
static void draw_scene(GLuint cat, GLuint glow, double time) {
    for (int band = 0; band < 18; band++) {
        float t = band / 17.0f;
        solid(0, band * 10.0f, scene_width, 10, Vector4{0.10f + 0.2f * t, 0.08f + 0.1f * t, 0.25f, 1});
    }
    for (int hill = 0; hill < 5; hill++) {
        float x = hill * 80.0f - 20, height = 30.0f + 12.0f * (hill % 3);
        solid(x, scene_height - height, 100, height, Vector4{0.12f, 0.30f + 0.05f * hill, 0.18f, 1});
    }
    solid(0, 160, scene_width, 20, Vector4{0.20f, 0.16f, 0.12f, 1});

    float walk = static_cast<float>(std::fmod(time * 30.0, scene_width + 32.0)) - 16;
    draw_sprite(cat, Rect{0, 0, 32, 32}, Vector2{std::floor(walk), 144}, Vector2{32, 32},
                Vector4{1, 1, 1, 1});

    // Lanterns and their glow, added over whatever is beneath.
    set_blend_mode(BLEND_ADD);
    for (int i = 0; i < 6; i++) {
        float pulse = 0.6f + 0.4f * static_cast<float>(std::sin(time * 2.0 + i));
        Vector4 warm = {1.0f, 0.6f + 0.06f * i, 0.25f, pulse};
        draw_sprite(glow, Rect{0, 0, 16, 16}, Vector2{30.0f + 50 * i, 120}, Vector2{40, 40}, warm);
    }
    set_blend_mode(BLEND_ALPHA);
    for (int i = 0; i < 6; i++) {
        solid(28.0f + 50 * i, 118, 4, 4, Vector4{1, 0.9f, 0.6f, 1});
    }

    // The panel: a frame, and a list that scrolls through the box inside it, clipped to that box.
    const float px = 220, py = 12, pw = 88, ph = 70;
    solid(px - 2, py - 2, pw + 4, ph + 4, Vector4{0.9f, 0.85f, 0.7f, 1});
    solid(px, py, pw, ph, Vector4{0.08f, 0.08f, 0.12f, 0.9f});
    set_clip(Vector2{px, py}, Vector2{pw, ph});
    float scroll = static_cast<float>(std::fmod(time * 12.0, 12 * 10.0));
    for (int row = 0; row < 24; row++) {
        float y = py + 4 + row * 10.0f - scroll;
        float hue = (row % 12) / 12.0f;
        solid(px + 4, y, 10 + 60 * hue, 6, Vector4{0.4f + 0.6f * hue, 0.9f - 0.5f * hue, 0.5f, 1});
    }
    clear_clip();
}

int main(int argc, char **argv) {
    long frames = 0; // 0: until the window closes
    if (argc == 3 && strcmp(argv[1], "--frames") == 0) {
        frames = strtol(argv[2], nullptr, 10);
    }
    if (argc != 1 && (argc != 3 || frames <= 0)) {
        fprintf(stderr, "usage: vantrel-pixel_art [--frames N]\n");
        return 2;
    }

    GLFWwindow *window = create_window(960, 540, "vantrel pixel art");
    glfwSwapInterval(0);
    enable_debug_output();
    setup_sprites();
    GLuint cat = load_texture("assets/cat.png");
    set_texture_filter(cat, FILTER_NEAREST);
    GLuint glow = make_glow_texture();
    // Nearest, so that scaled up each scene pixel is a square of whole window pixels.
    RenderTarget scene = create_render_target(scene_width, scene_height);
    set_texture_filter(scene.texture, FILTER_NEAREST);

    double title_time = glfwGetTime();
    for (long frame = 0; !glfwWindowShouldClose(window) && (frames == 0 || frame < frames); frame++) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        double time = glfwGetTime();

        begin_render_target(&scene);
        set_camera(Camera2D{});
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_scene(cat, glow, time);
        end_render_target();

        // The window: the camera over its size now, and the scene at the largest whole scale
        // that fits, centred. The target holds premultiplied colour, so it is composited so.
        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);
        set_camera(Camera2D{});
        glClearColor(0.02f, 0.02f, 0.03f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        int scale = std::max(1, std::min(width / scene_width, height / scene_height));
        set_blend_mode(BLEND_PREMULTIPLIED);
        draw_sprite(scene.texture, Rect{0, 0, scene_width, scene_height},
                    Vector2{std::floor(width / 2.0f), std::floor(height / 2.0f)},
                    Vector2{float(scene_width * scale), float(scene_height * scale)}, Vector4{1, 1, 1, 1});
        set_blend_mode(BLEND_ALPHA);
        flush_batches();

        if (time - title_time >= 0.5) {
            FrameStats stats = frame_stats();
            char title[160];
            snprintf(title, sizeof title,
                     "vantrel pixel art: x%d, %u draw calls (texture %u, blend %u, clip %u, target %u, camera %u)",
                     scale, stats.draw_calls, stats.breaks.texture, stats.breaks.blend, stats.breaks.clip,
                     stats.breaks.target, stats.breaks.camera);
            glfwSetWindowTitle(window, title);
            title_time = time;
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
