// hello.cpp: a window, a camera, two quads and a texture, drawn until the window is closed.
#include "vantrel.h"

// What the shaders read: a std140 block at binding 0, view at offset 0, projection at 64.
struct Camera {
    Matrix view;
    Matrix projection;
};

int main() {
    GLFWwindow *window = create_window(800, 600, "hello vantrel");
    setup_quads();    // coloured quads: assets/quad.vert, assets/quad.frag
    setup_textures(); // textured quads: assets/texture.vert, assets/texture.frag
    GLuint cat = load_texture("assets/cat.png");

    // One unit per pixel, y down; transposed because GLSL reads the block column by column.
    Camera camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                     MatrixTranspose(MatrixOrtho(0.0, 800.0, 600.0, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    while (!glfwWindowShouldClose(window)) {
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_quad({200, 150}, {100, 100}, {1, 0, 0, 1});         // centred on (200, 150)
        draw_quad({400, 300}, {200, 50}, {0, 1, 0, 0.5f});       // blended over the clear colour
        draw_texture(cat, {600, 450}, {128, 128}, {1, 1, 1, 1}); // the tint multiplies the texels
        flush_batches(); // one draw call per batch: coloured quads first, then textured ones
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glfwTerminate();
}
