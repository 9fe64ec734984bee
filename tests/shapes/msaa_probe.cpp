// Opens a window multisampled as docs/shapes.md tells a program to (--samples N: the GLFW_SAMPLES
// hint between init_gl and create_window; 0 leaves the hint alone), prints "samples=S" with what
// the window got, then draws opaque white shapes on black every frame until the window closes;
// hard-edged, so that only the samples can smooth them.
// Run from the repository root.
#include "vantrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    int samples = argc == 3 && strcmp(argv[1], "--samples") == 0 ? atoi(argv[2]) : -1;
    if (samples < 0) {
        fprintf(stderr, "usage: vantrel_msaa_probe --samples N\n");
        return 2;
    }
    const int width = 400, height = 300;
    init_gl(4, 6);
    if (samples > 0) {
        glfwWindowHint(GLFW_SAMPLES, samples);
    }
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    GLFWwindow *window = create_window(width, height, "vantrel-msaa-probe");
    glfwSwapInterval(0);
    setup_sprites();
    set_shape_antialias(false);
    Matrix camera[2] = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                        MatrixTranspose(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);
    GLint window_samples = 0;
    glGetIntegerv(GL_SAMPLES, &window_samples);
    printf("samples=%d\n", window_samples);
    fflush(stdout);

    const Vector4 white = {1, 1, 1, 1};
    while (!glfwWindowShouldClose(window)) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_line(Vector2{20, 30}, Vector2{380, 270}, 6, white);
        draw_circle(Vector2{120, 200}, 60, white);
        draw_circle_outline(Vector2{300, 90}, 50, 4, white);
        flush_batches();
        glfwSwapBuffers(window);
        glfwWaitEventsTimeout(0.05);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
