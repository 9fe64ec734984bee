// The demo's camera, in-process on the real window: the record create_camera builds, the clip
// coordinates its two stored matrices give when read the way GLSL reads them, the projection
// following a resize, a zero window size, the null-camera assertion and a failed allocation.
#include "demo_main.h"
#include "gl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>

namespace {

struct Vec4 {
    float x, y, z, w;
};

// A std140 column-major mat4 as GLSL reads it: element (r, c) is float 4c + r.
Vec4 mat4_times(const Matrix &stored, Vec4 v) {
    float f[16];
    std::memcpy(f, &stored, sizeof f);
    float in[4] = {v.x, v.y, v.z, v.w}, out[4] = {};
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r] += f[4 * c + r] * in[c];
        }
    }
    return {out[0], out[1], out[2], out[3]};
}

// projection * view * (p, 1), as the vertex shaders compute gl_Position.
Vec4 clip(const Camera &camera, float x, float y, float z) {
    return mat4_times(camera.projection, mat4_times(camera.view, {x, y, z, 1.0f}));
}

bool inside_clip_volume(Vec4 c) {
    return -c.w <= c.x && c.x <= c.w && -c.w <= c.y && c.y <= c.w && -c.w <= c.z && c.z <= c.w;
}

struct ClipCase {
    float x, y, z;
    Vec4 expected;
    bool visible;
};

void expect_clip(const Camera &camera, const ClipCase &c) {
    Vec4 got = clip(camera, c.x, c.y, c.z);
    SCOPED_TRACE(testing::Message() << "vertex (" << c.x << ", " << c.y << ", " << c.z << ")");
    EXPECT_NEAR(got.x, c.expected.x, 1e-4);
    EXPECT_NEAR(got.y, c.expected.y, 1e-4);
    EXPECT_NEAR(got.z, c.expected.z, 1e-4);
    EXPECT_NEAR(got.w, c.expected.w, 1e-6);
    EXPECT_EQ(inside_clip_volume(got), c.visible);
}

void expect_all_finite(const Matrix &m) {
    float f[16];
    std::memcpy(f, &m, sizeof f);
    for (float v : f) {
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
}

// One test resizes the window, the others expect 800x600: the fixture puts the size back.
using DemoCamera = vt::GlStateTest;

// Catches a negated or untransposed view, or a projection that is not left zero.
TEST_F(DemoCamera, CreateStoresTheTransposedTranslationAndAZeroProjection) {
    Camera *camera = create_camera(Vector2{10.0f, 20.0f});
    ASSERT_NE(camera, nullptr);
    float view[16], projection[16];
    std::memcpy(view, &camera->view, sizeof view);
    std::memcpy(projection, &camera->projection, sizeof projection);
    // Column-major translate(10, 20, -3): the translation is the last four floats.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, -3, 1};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(view[i], expected[i]) << "view float " << i;
        EXPECT_EQ(projection[i], 0.0f) << "projection float " << i;
    }
}

// Catches a wrong ortho argument order (y up, or near and far swapped), an untransposed
// projection, and a depth range that is off by the view's -3.
TEST_F(DemoCamera, ClipCoordinatesOnThe800x600Window) {
    Camera *camera = create_camera(Vector2{0.0f, 0.0f});
    update_camera(camera, vt::test_window());
    const ClipCase cases[] = {
        {0, 0, 1, {-1, 1, -0.996f, 1}, true},             // top-left corner
        {800, 600, 1, {1, -1, -0.996f, 1}, true},         // bottom-right corner
        {100, 100, 1, {-0.75f, 0.6667f, -0.996f, 1}, true},
        {400, 300, 3, {0, 0, -1, 1}, true},               // exactly on the near boundary
        {400, 300, 3.01f, {0, 0, -1.00002f, 1}, false},   // just in front of it
        {400, 300, -997, {0, 0, 1, 1}, true},             // exactly on the far boundary
        {400, 300, -997.5f, {0, 0, 1.001f, 1}, false},
        {801, 300, 1, {1.0025f, 0, -0.996f, 1}, false},   // right of the window
    };
    for (const ClipCase &c : cases) {
        expect_clip(*camera, c);
    }
}

// Catches a view that subtracts the position: content at (0, 0) must appear at (10, 20).
TEST_F(DemoCamera, PositionMovesContentRightAndDown) {
    Camera *camera = create_camera(Vector2{10.0f, 20.0f});
    update_camera(camera, vt::test_window());
    const ClipCase cases[] = {
        {0, 0, 1, {10.0f / 400 - 1, 1 - 20.0f / 300, -0.996f, 1}, true},
        {790, 580, 1, {1, -1, -0.996f, 1}, true},
        {390, 280, 3, {0, 0, -1, 1}, true}, // the depth range does not depend on the position
    };
    for (const ClipCase &c : cases) {
        expect_clip(*camera, c);
    }
}

// Catches a projection computed once (or from the framebuffer at creation): after the resize the
// next update maps the new size onto the clip square.
TEST_F(DemoCamera, ProjectionFollowsAResizeTo1024x768) {
    Camera *camera = create_camera(Vector2{0.0f, 0.0f});
    update_camera(camera, vt::test_window());
    ASSERT_TRUE(vt::resize_test_window(1024, 768));
    update_camera(camera, vt::test_window());
    const ClipCase cases[] = {
        {1024, 768, 1, {1, -1, -0.996f, 1}, true},
        {100, 100, 1, {100.0f / 512 - 1, 1 - 100.0f / 384, -0.996f, 1}, true},
        {800, 600, 1, {800.0f / 512 - 1, 1 - 600.0f / 384, -0.996f, 1}, true},
    };
    for (const ClipCase &c : cases) {
        expect_clip(*camera, c);
    }
}

// Catches non-finite matrices from a minimised window: a zero width or height keeps the last
// projection (still zero before the first real size).
TEST_F(DemoCamera, ZeroWindowSizeKeepsThePreviousProjection) {
    Camera *camera = create_camera(Vector2{0.0f, 0.0f});
    const int zero_sizes[][2] = {{0, 0}, {0, 600}, {800, 0}};
    for (const auto &size : zero_sizes) {
        vt::window_size_override[0] = size[0];
        vt::window_size_override[1] = size[1];
        update_camera(camera, vt::test_window());
        Camera zero{};
        EXPECT_EQ(std::memcmp(&camera->projection, &zero.projection, sizeof(Matrix)), 0)
            << size[0] << "x" << size[1] << " before any real size";
    }
    vt::window_size_override[0] = -1;
    update_camera(camera, vt::test_window());
    Camera before = *camera;
    for (const auto &size : zero_sizes) {
        vt::window_size_override[0] = size[0];
        vt::window_size_override[1] = size[1];
        update_camera(camera, vt::test_window());
        expect_all_finite(camera->projection);
        EXPECT_EQ(std::memcmp(camera, &before, sizeof(Camera)), 0) << size[0] << "x" << size[1];
    }
    vt::window_size_override[0] = -1;
}

// The null-camera mistake must stop the program with the standard report, which names the
// expression, main.cpp, line 14 and the function (glibc prints C++ functions with their
// signature, which contains the name).
TEST(CameraDeathTest, UpdateWithNullCameraAbortsWithTheAssertionReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(update_camera(nullptr, vt::test_window()), testing::KilledBySignal(SIGABRT),
                "main\\.cpp:14: [^\n]*update_camera[^\n]*: Assertion `camera != NULL' failed");
}

// A failed camera allocation ends the process with one line, exit status -1, before anything
// writes through the null pointer.
TEST(CameraDeathTest, FailedAllocationPrintsOneLineAndExitsWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            vt::fail_camera_allocation = true;
            create_camera(Vector2{0.0f, 0.0f});
        },
        testing::ExitedWithCode(255), "^Error: out of memory allocating the camera \\(128 bytes\\)\n$");
}

} // namespace
