// Coloured quads on screen through the demo's camera, read back with glReadPixels: placement to
// the pixel, colours, alpha blending, the camera position, a resize and the near depth boundary.
#include "demo_main.h"
#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

namespace {

struct Probe {
    int x, y;    // window pixel, y from the top
    int r, g, b; // expected colour
};

constexpr int teal[3] = {51, 77, 77}; // the demo's clear colour (0.2, 0.3, 0.3)

// The demo's per-frame camera steps: update from the window size, upload the whole record into a
// 128-byte buffer at uniform binding point 0.
void upload_demo_camera(Camera *camera) {
    static GLuint camera_ubo = 0;
    if (camera_ubo == 0) {
        glCreateBuffers(1, &camera_ubo);
        glNamedBufferStorage(camera_ubo, sizeof(Camera), nullptr, GL_DYNAMIC_STORAGE_BIT);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);
    }
    update_camera(camera, vt::test_window());
    glNamedBufferSubData(camera_ubo, 0, sizeof(Camera), camera);
}

void clear_to_teal() {
    glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void expect_probes(const std::vector<Probe> &probes) {
    for (const Probe &p : probes) {
        std::vector<uint8_t> pixel = vt::read_pixel(p.x, p.y);
        EXPECT_TRUE(vt::near_rgba(pixel.data(), p.r, p.g, p.b, 3))
            << "pixel (" << p.x << ", " << p.y << ") is " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
            << int(pixel[2]) << "; expected " << p.r << ", " << p.g << ", " << p.b;
    }
}

// Probes just inside the four corners of the pixel rectangle [x0, x1) x [y0, y1) and just outside
// its four edges.
std::vector<Probe> rectangle_probes(int x0, int y0, int x1, int y1, const int colour[3]) {
    std::vector<Probe> probes;
    for (int x : {x0, x1 - 1}) {
        for (int y : {y0, y1 - 1}) {
            probes.push_back({x, y, colour[0], colour[1], colour[2]});
        }
    }
    int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    for (Probe p : {Probe{x0 - 1, cy}, Probe{x1, cy}, Probe{cx, y0 - 1}, Probe{cx, y1}}) {
        probes.push_back({p.x, p.y, teal[0], teal[1], teal[2]});
    }
    return probes;
}

void setup_scene(Vector2 camera_position) {
    setup_quads();
    upload_demo_camera(create_camera(camera_position));
    clear_to_teal();
}

constexpr int red[3] = {255, 0, 0}, green[3] = {0, 255, 0};

// Catches a flipped y, a half-size or centre-off-by-one placement, or colours swapped between
// quads: each quad covers exactly the pixels of its rectangle in window coordinates.
TEST(QuadScreen, QuadsCoverExactlyTheirWindowRectanglesInTheirColours) {
    setup_scene({0, 0});
    draw_quad({100, 50}, {20, 10}, {1, 0, 0, 1});
    draw_quad({400, 300}, {100, 50}, {0, 1, 0, 1});
    draw_quad({795, 595}, {10, 10}, {1, 0, 0, 1}); // the bottom-right corner, half off-screen
    flush_batches();
    expect_probes(rectangle_probes(90, 45, 110, 55, red));
    expect_probes(rectangle_probes(350, 275, 450, 325, green));
    expect_probes({{790, 590, 255, 0, 0}, {799, 599, 255, 0, 0}, {789, 595, teal[0], teal[1], teal[2]}});
}

// Catches a blend function other than SRC_ALPHA / ONE_MINUS_SRC_ALPHA, a lost alpha, and quads of
// one batch drawn out of queue order.
TEST(QuadScreen, HalfTransparentQuadsBlendOverWhatIsBeneath) {
    setup_scene({0, 0});
    draw_quad({100, 100}, {40, 40}, {1, 0, 0, 0.5f});   // over the teal background
    draw_quad({300, 100}, {40, 40}, {0, 0, 1, 1});      // opaque blue ...
    draw_quad({300, 100}, {40, 40}, {1, 1, 1, 0.25f});  // ... then a quarter-white on top
    flush_batches();
    expect_probes({
        {100, 100, 153, 38, 38},   // 0.5 * (1, 0, 0) + 0.5 * (0.2, 0.3, 0.3)
        {300, 100, 64, 64, 255},   // 0.25 * (1, 1, 1) + 0.75 * (0, 0, 1)
        {200, 100, teal[0], teal[1], teal[2]},
    });
}

// Catches a view that subtracts the camera position or ignores it: the whole scene moves by
// (10, 20) to the right and down.
TEST(QuadScreen, CameraAt10And20ShiftsTheSceneBy10And20) {
    setup_scene({10, 20});
    draw_quad({100, 50}, {20, 10}, {1, 0, 0, 1});
    flush_batches();
    expect_probes(rectangle_probes(100, 65, 120, 75, red));
}

// Catches a projection left at the old size (the quad would stretch by 1.28) or anchored anywhere
// but the top-left corner: after the resize the quad covers the same pixels, and the newly
// visible area is addressable.
TEST(QuadScreen, AfterAResizeTo1024x768QuadsKeepTheirSizeAndTopLeftAnchor) {
    setup_quads();
    Camera *camera = create_camera({0, 0});
    upload_demo_camera(camera);
    ASSERT_TRUE(vt::resize_test_window(1024, 768));
    upload_demo_camera(camera);
    clear_to_teal();
    draw_quad({100, 50}, {20, 10}, {1, 0, 0, 1});
    draw_quad({1000, 740}, {20, 20}, {0, 1, 0, 1});
    flush_batches();
    expect_probes(rectangle_probes(90, 45, 110, 55, red));
    expect_probes(rectangle_probes(990, 730, 1010, 750, green));
}

// Catches a depth range shifted by the view's z: a quad at z 3 lies on the near plane and is
// drawn, one at z 3.01 lies in front of it and is clipped away.
TEST(QuadScreen, NearDepthBoundaryIsAtZ3) {
    setup_scene({0, 0});
    draw_quad_trans(MatrixMultiply(MatrixScale(20, 20, 1), MatrixTranslate(100, 100, 3.0f)), {1, 0, 0, 1});
    draw_quad_trans(MatrixMultiply(MatrixScale(20, 20, 1), MatrixTranslate(200, 100, 3.01f)), {1, 0, 0, 1});
    draw_quad_trans(MatrixMultiply(MatrixScale(20, 20, 1), MatrixTranslate(300, 100, -997.0f)), {0, 1, 0, 1});
    flush_batches();
    expect_probes({
        {100, 100, 255, 0, 0},
        {200, 100, teal[0], teal[1], teal[2]},
        {300, 100, 0, 255, 0},
    });
}

} // namespace
