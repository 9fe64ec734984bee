// The soak's second program: the demo's picture (assets/cat.png 100x100 in the top-left corner
// of an 800x600 window over dark teal, drawn here as a sprite) with, around it, everything else
// the library draws each frame: a coloured quad, text that changes every frame and text turned,
// shapes under three blend modes, a clipped sprite, and a render target drawn into and then
// drawn as a sprite. Until Escape or a close, like the demo; the soak and memcheck run it.
//   vantrel_soak_scene FONT
#include "vantrel.h"

#include <cmath>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vantrel_soak_scene FONT\n");
        return 2;
    }
    GLFWwindow *window = create_window(800, 600, "vantrel-soak-scene");
    glfwSwapInterval(0);
    enable_debug_output();
    setup_quads();
    setup_sprites();
    GLuint cat = load_texture("assets/cat.png");
    FontFace *font = load_font(argv[1], 20.0f);
    RenderTarget target = create_render_target(128, 128);
    const Vector4 white = {1, 1, 1, 1};

    // What the soak checks stays clear: the cat's square and the demo's clear points (150, 50),
    // (50, 150), (101, 101), (400, 300) and (799, 599); everything else is drawn around them.
    for (unsigned frame = 0; !glfwWindowShouldClose(window); frame++) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        set_camera(Camera2D{});
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        char counter[32];
        snprintf(counter, sizeof counter, "%u", frame);
        begin_render_target(&target);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_circle_outline(Vector2{64, 64}, 30.0f + static_cast<float>(frame % 24), 5.0f,
                            Vector4{1.0f, 0.8f, 0.2f, 1.0f});
        draw_text(font, counter, Vector2{8, 8}, white);
        end_render_target();

        draw_sprite(cat, Rect{0, 0, 32, 32}, Vector2{50, 50}, Vector2{100, 100}, white);
        draw_quad(Vector2{300, 560}, Vector2{80, 40}, Vector4{0.9f, 0.1f, 0.1f, 1.0f});
        char label[64];
        snprintf(label, sizeof label, "frame %s\nsteady line\ttab", counter);
        draw_text(font, label, Vector2{200, 20}, white);
        float turn = static_cast<float>(frame % 360) * 3.14159265f / 180.0f;
        Matrix turned = MatrixIdentity();
        turned.m0 = std::cos(turn), turned.m4 = -std::sin(turn);
        turned.m1 = std::sin(turn), turned.m5 = std::cos(turn);
        turned.m12 = 260.0f, turned.m13 = 180.0f;
        draw_text_trans(font, "turned", turned, Vector4{0.6f, 1.0f, 0.6f, 1.0f});

        set_blend_mode(BLEND_ADD);
        draw_circle(Vector2{250, 450}, 60.0f, Vector4{0.3f, 0.1f, 0.6f, 1.0f});
        set_blend_mode(BLEND_MULTIPLY);
        draw_ellipse(Vector2{550, 450}, Vector2{110, 50}, Vector4{1.0f, 0.5f, 0.5f, 1.0f});
        set_blend_mode(BLEND_ALPHA);
        const Vector2 zigzag[] = {{200, 360}, {320, 380}, {480, 350}, {700, 390}};
        draw_polyline(zigzag, 4, 4.0f, Vector4{0.2f, 0.9f, 1.0f, 0.7f}, false);

        // A sprite larger than its clip: only the clip's rectangle shows.
        set_clip(Vector2{460, 250}, Vector2{160, 60});
        draw_sprite(0, Rect{}, Vector2{540, 280}, Vector2{300, 200},
                    Vector4{1.0f, 1.0f, 0.0f, 0.5f});
        clear_clip();

        draw_sprite(target.texture, Rect{0, 0, 128, 128}, Vector2{700, 150}, Vector2{128, 128},
                    white);
        flush_batches();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
