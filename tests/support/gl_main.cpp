// The main of in-process GL tests: one window and context per test process, opened only when
// tests actually run (test discovery lists them without a display).
#include "gl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace vt {

static GLFWwindow *window = nullptr;
static GLuint camera_ubo = 0;

GLFWwindow *test_window() { return window; }

void upload_test_camera(float x, float y) {
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    Matrix camera[2] = {
        MatrixTranspose(MatrixTranslate(x, y, -3.0f)),
        MatrixTranspose(MatrixOrtho(0.0, width, height, 0.0, 0.0, 1000.0)),
    };
    if (camera_ubo == 0) {
        glCreateBuffers(1, &camera_ubo);
        glNamedBufferStorage(camera_ubo, sizeof camera, nullptr, GL_DYNAMIC_STORAGE_BIT);
    }
    glNamedBufferSubData(camera_ubo, 0, sizeof camera, camera);
    // Bound at every upload: an earlier test of the process may have left the library's camera
    // or a block of its own at the binding.
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);
}

bool resize_test_window(int width, int height, double timeout_seconds) {
    glfwSetWindowSize(window, width, height);
    double deadline = glfwGetTime() + timeout_seconds;
    for (;;) {
        // GLFW reports the new size as soon as the server has it, but the viewport follows only
        // when the configure event has been polled and the framebuffer-size callback has run.
        glfwPollEvents();
        int w = 0, h = 0, fw = 0, fh = 0;
        GLint viewport[4] = {};
        glfwGetWindowSize(window, &w, &h);
        glfwGetFramebufferSize(window, &fw, &fh);
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (w == width && h == height && fw == width && fh == height && viewport[2] == width &&
            viewport[3] == height) {
            // Mesa's software driver picks up the new drawable size at a buffer swap.
            glfwSwapBuffers(window);
            return true;
        }
        if (glfwGetTime() > deadline) {
            return false;
        }
        glfwWaitEventsTimeout(0.05);
    }
}

std::vector<uint8_t> read_pixel(int x, int y) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    std::vector<uint8_t> rgba(4);
    glFinish();
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Saved in the constructor and put back in the destructor rather than in SetUp and TearDown, so
// a derived fixture's own SetUp and TearDown need not call these.
GlStateTest::GlStateTest()
    : batch_count_(batches.count), quad_batch_(quad_batch), texture_quad_batch_(texture_quad_batch),
      max_textures_(max_textures), width_(0), height_(0), viewport_{},
      should_close_(glfwWindowShouldClose(window)) {
    glfwGetWindowSize(window, &width_, &height_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
}

GlStateTest::~GlStateTest() {
    batches.count = batch_count_;
    quad_batch = quad_batch_;
    texture_quad_batch = texture_quad_batch_;
    max_textures = max_textures_;
    glfwMakeContextCurrent(window);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    if ((width != width_ || height != height_) && !resize_test_window(width_, height_)) {
        ADD_FAILURE() << "the test window did not return to " << width_ << "x" << height_;
    }
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glfwSetWindowShouldClose(window, should_close_);
}

} // namespace vt

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!testing::GTEST_FLAG(list_tests)) {
        if (chdir(VANTREL_SOURCE_DIR) != 0) {
            perror("chdir to the repository");
            return 1;
        }
        // Unfocused, so that opening it does not release keys that process tests running in
        // parallel hold down in their windows (GLFW drops pressed keys when focus leaves).
        init_gl(4, 6);
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
        vt::window = create_window(800, 600, "vantrel-test");
        glfwSwapInterval(0);
    }
    return RUN_ALL_TESTS();
}
