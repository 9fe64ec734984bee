// Sprite effects: a 320x180 pixel-art scene of cats drawn into a render target, each cat flashing
// white when it is hit (assets/effects/hit_flash.glsl, its amount set between the cats, so one
// draw call shows every step of the fade), the selected cat outlined (outline.glsl), and the
// whole target shown through a CRT screen (crt.glsl) at the largest whole scale that fits.
// Edit any of the three files while it runs: a file saved is reloaded within a quarter of a
// second, and one that does not compile prints the driver's log and keeps the effect it had.
// Run it from the repository root; --frames N stops after N frames.
#include "vantrel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

static constexpr int scene_width = 320, scene_height = 180;
static constexpr int cats = 7, selected = 3;

// An effect and its file's modification time, which the watch compares.
struct WatchedEffect {
    const char *path;
    SpriteEffect *effect;
    struct timespec changed;
    off_t size;
};

static void stat_of(const char *path, struct timespec *changed, off_t *size) {
    struct stat info = {};
    if (stat(path, &info) == 0) {
        *changed = info.st_mtim;
        *size = info.st_size;
    }
}

static WatchedEffect load_watched(const char *path) {
    WatchedEffect watched = {path, load_sprite_effect(path), {}, 0};
    stat_of(path, &watched.changed, &watched.size);
    return watched;
}

// A file whose time or size moved is read again; an editor that saves by renaming may leave it
// missing for a moment, which reload_sprite_effect reports and survives like a bad file.
static void reload_if_changed(WatchedEffect *watched) {
    struct timespec changed = watched->changed;
    off_t size = watched->size;
    stat_of(watched->path, &changed, &size);
    if (changed.tv_sec == watched->changed.tv_sec && changed.tv_nsec == watched->changed.tv_nsec &&
        size == watched->size) {
        return;
    }
    watched->changed = changed;
    watched->size = size;
    if (reload_sprite_effect(watched->effect)) {
        log_printf("[effects] Reloaded %s\n", watched->path);
    } else {
        log_printf("[effects] %s kept its previous program\n", watched->path);
    }
}

static void solid(float x, float y, float width, float height, Vector4 colour) {
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{x + width / 2, y + height / 2}, Vector2{width, height},
                colour);
}

// The flash of a cat hit every 1.4 seconds, each cat a fifth of a second after the one before:
// full at the hit, gone 0.6 seconds later.
static float flash_amount(int cat, double time) {
    double since = std::fmod(time - 0.2 * cat + 10.0, 1.4);
    return static_cast<float>(std::max(0.0, 1.0 - since / 0.6));
}

static void draw_scene(GLuint cat, const WatchedEffect &flash, const WatchedEffect &outline,
                       double time) {
    for (int band = 0; band < 12; band++) {
        float t = band / 11.0f;
        solid(0, band * 12.0f, scene_width, 12, Vector4{0.12f + 0.25f * t, 0.10f + 0.12f * t, 0.28f, 1});
    }
    solid(0, 150, scene_width, 30, Vector4{0.22f, 0.17f, 0.12f, 1});
    for (int x = 0; x < scene_width; x += 16) {
        solid(static_cast<float>(x), 150, 8, 2, Vector4{0.32f, 0.26f, 0.18f, 1});
    }

    // Each cat's flash is its own value of one uniform: every change ends the run, so the
    // sprites queued before it keep the amount they were queued with.
    const float white[3] = {1, 1, 1};
    set_effect_uniform(flash.effect, "flash_colour", white, 3);
    set_sprite_effect(flash.effect);
    for (int i = 0; i < cats; i++) {
        if (i == selected) {
            continue;
        }
        float amount = flash_amount(i, time);
        set_effect_uniform(flash.effect, "amount", &amount, 1);
        float hop = std::floor(static_cast<float>(std::fabs(std::sin(time * 3.0 + i))) * 6.0f);
        draw_sprite(cat, Rect{0, 0, 32, 32}, Vector2{24.0f + 45 * i, 134 - hop}, Vector2{32, 32},
                    Vector4{1, 1, 1, 1});
    }
    // The selected cat, a texel larger on every side so that the outline has room.
    const float yellow[4] = {1.0f, 0.85f, 0.2f, 1.0f};
    set_effect_uniform(outline.effect, "outline_colour", yellow, 4);
    set_sprite_effect(outline.effect);
    draw_sprite(cat, Rect{-1, -1, 34, 34}, Vector2{24.0f + 45 * selected, 134}, Vector2{34, 34},
                Vector4{1, 1, 1, 1});
    set_sprite_effect(nullptr);
    solid(24.0f + 45 * selected - 3, 112, 6, 4, Vector4{1.0f, 0.85f, 0.2f, 1});
}

int main(int argc, char **argv) {
    long frames = 0; // 0: until the window closes
    if (argc == 3 && strcmp(argv[1], "--frames") == 0) {
        frames = strtol(argv[2], nullptr, 10);
    }
    if (argc != 1 && (argc != 3 || frames <= 0)) {
        fprintf(stderr, "usage: vantrel-effects [--frames N]\n");
        return 2;
    }

    GLFWwindow *window = create_window(960, 540, "vantrel effects");
    glfwSwapInterval(0);
    enable_debug_output();
    setup_sprites();
    GLuint cat = load_texture("assets/cat.png");
    glTextureParameteri(cat, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(cat, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    RenderTarget scene = create_render_target(scene_width, scene_height);
    glTextureParameteri(scene.texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(scene.texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    WatchedEffect effects[3] = {load_watched("assets/effects/hit_flash.glsl"),
                                load_watched("assets/effects/outline.glsl"),
                                load_watched("assets/effects/crt.glsl")};
    const WatchedEffect &flash = effects[0], &outline = effects[1], &crt = effects[2];
    log_printf("[effects] Watching assets/effects/\n");

    double title_time = glfwGetTime(), watch_time = title_time;
    for (long frame = 0; !glfwWindowShouldClose(window) && (frames == 0 || frame < frames); frame++) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        double time = glfwGetTime();
        if (time - watch_time >= 0.25) {
            for (WatchedEffect &watched : effects) {
                reload_if_changed(&watched);
            }
            watch_time = time;
        }

        begin_render_target(&scene);
        set_camera(Camera2D{});
        glClearColor(0.05f, 0.05f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_scene(cat, flash, outline, time);
        end_render_target();

        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);
        set_camera(Camera2D{});
        glClearColor(0.0f, 0.0f, 0.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        int scale = std::max(1, std::min(width / scene_width, height / scene_height));
        const float curvature = 0.08f, scanlines = 0.6f;
        set_effect_uniform(crt.effect, "curvature", &curvature, 1);
        set_effect_uniform(crt.effect, "scanlines", &scanlines, 1);
        set_sprite_effect(crt.effect);
        draw_sprite(scene.texture, Rect{0, 0, scene_width, scene_height},
                    Vector2{std::floor(width / 2.0f), std::floor(height / 2.0f)},
                    Vector2{float(scene_width * scale), float(scene_height * scale)}, Vector4{1, 1, 1, 1});
        set_sprite_effect(nullptr);
        flush_batches();

        if (time - title_time >= 0.5) {
            FrameStats stats = frame_stats();
            char title[160];
            snprintf(title, sizeof title, "vantrel effects: x%d, %u draw calls (effect %u, target %u)",
                     scale, stats.draw_calls, stats.breaks.effect, stats.breaks.target);
            glfwSetWindowTitle(window, title);
            title_time = time;
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    for (WatchedEffect &watched : effects) {
        free_sprite_effect(watched.effect);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
