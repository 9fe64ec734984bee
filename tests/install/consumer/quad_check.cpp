// A consumer's smoke program: one coloured and one textured quad drawn through an installed or
// embedded vantrel, read back with glReadPixels. Exits 0 only when every pixel is right, so a
// package that links but draws nothing (no shaders, wrong camera block) still fails.
// Run from a directory holding assets/ (the four shaders and cat.png).
#include "vantrel.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Camera {
    Matrix view;       // std140 offset 0
    Matrix projection; // std140 offset 64
};

struct Expected {
    const char *what;
    int x, y; // window coordinates, y down
    int r, g, b;
};

bool pixel_is(const Expected &e, int framebuffer_height) {
    unsigned char rgba[4] = {};
    glReadPixels(e.x, framebuffer_height - 1 - e.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    bool ok = abs(rgba[0] - e.r) <= 3 && abs(rgba[1] - e.g) <= 3 && abs(rgba[2] - e.b) <= 3;
    printf("%s %s at (%d, %d): %d %d %d, expected %d %d %d\n", ok ? "ok" : "WRONG", e.what, e.x,
           e.y, rgba[0], rgba[1], rgba[2], e.r, e.g, e.b);
    return ok;
}

} // namespace

int main() {
    GLFWwindow *window = create_window(800, 600, "vantrel consumer");
    setup_quads();
    setup_textures();
    GLuint cat = load_texture("assets/cat.png");

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    Camera camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                     MatrixTranspose(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_quad(Vector2{200.0f, 150.0f}, Vector2{100.0f, 100.0f}, Vector4{1.0f, 0.0f, 0.0f, 1.0f});
    // 32x32 texels at 4 pixels each: texel (15, 8) is orange fur, texel (0, 0) transparent.
    draw_texture(cat, Vector2{600.0f, 450.0f}, Vector2{128.0f, 128.0f},
                 Vector4{1.0f, 1.0f, 1.0f, 1.0f});
    flush_batches();
    glFinish();

    const Expected expected[] = {
        {"coloured quad", 200, 150, 255, 0, 0},
        {"clear colour", 400, 40, 51, 77, 77},
        {"cat's fur", 536 + 15 * 4 + 2, 386 + 8 * 4 + 2, 232, 142, 54},
        {"cat's transparent corner", 536 + 2, 386 + 2, 51, 77, 77},
    };
    bool all_ok = true;
    for (const Expected &e : expected) {
        all_ok = pixel_is(e, height) && all_ok;
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return all_ok ? 0 : 1;
}
