// The demo: assets/cat.png as a 100x100 quad in the top-left corner of an 800x600 window, over
// dark teal, until Escape or a close; and the camera, the only transform the shaders apply.
#include "vantrel.h"

#include <cassert>

// Both matrices stored transposed: 128 bytes, a std140 block of two column-major mat4s.
struct Camera { Matrix view; Matrix projection; };

// Recomputes the projection from the window size: one unit per screen coordinate, y down.
void update_camera(Camera *camera, GLFWwindow *window) {
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    assert(camera != NULL);
    // A minimised window reports 0: keep the last projection rather than divide by zero.
    if (width <= 0 || height <= 0) {
        return;
    }
    camera->projection = MatrixTranspose(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1000.0));
}

static_assert(sizeof(Camera) == 128, "the camera is uploaded as one 128-byte uniform block");

// The view moves content at window coordinate (0, 0) to the position; the projection stays zero
// until the first update_camera.
Camera *create_camera(Vector2 position) {
    Camera *camera = static_cast<Camera *>(calloc(1, sizeof(Camera)));
    if (camera == nullptr) {
        fail_out_of_memory("the camera", sizeof(Camera));
    }
    camera->view = MatrixTranspose(MatrixTranslate(position.x, position.y, -3.0f));
    return camera;
}

// Moves the unit quad's corner to the origin, scales it to 100x100 and lifts it to z = 1: the
// cat's square in the top-left corner.
Matrix cat_model_matrix() {
    Matrix model = MatrixMultiply(MatrixScale(100.0f, 100.0f, 1.0f), MatrixIdentity());
    model = MatrixMultiply(model, MatrixTranslate(0.0f, 0.0f, 1.0f));
    model = MatrixMultiply(MatrixTranslate(0.5f, 0.5f, 0.0f), model);
    return model;
}

void process_input(GLFWwindow *window) {
    if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
}

int main() {
    GLFWwindow *window = create_window(800, 600, "vantrel");
    glfwSwapInterval(0);

    enable_debug_output();
    setup_quads();
    setup_textures();
    Camera *camera = create_camera(Vector2{0.0f, 0.0f});
    GLuint texture = load_texture("assets/cat.png");
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof(Camera), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    // The close flag is read only here, so a frame once begun is always drawn, swapped and polled.
    while (!glfwWindowShouldClose(window)) {
        process_input(window);

        update_camera(camera, window);
        glNamedBufferSubData(camera_ubo, 0, sizeof(Camera), camera);

        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        draw_texture_trans(texture, cat_model_matrix(), Vector4{1.0f, 1.0f, 1.0f, 1.0f});
        flush_batches();

        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
