// The 2D camera on the real driver: a sprite drawn at a world point shows where world_to_screen
// puts it, for offset, target, rotation and zoom; screen_to_world takes it back; Camera2D{} is the
// hand-built camera the README used to show; bad zooms are refused.
#include "canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using canvas_test::Canvas;
using canvas_test::Rgba;

struct CameraCase {
    const char *name;
    Camera2D camera;
    Vector2 world; // where the marker is drawn
};
void PrintTo(const CameraCase &c, std::ostream *out) {
    *out << c.name;
}

class CameraPlacement : public Canvas, public testing::WithParamInterface<CameraCase> {};

// Faults: the target added instead of subtracted, the zoom applied after the offset, the
// rotation turning one way on screen and the other in world_to_screen, or screen_to_world not
// undoing the rotation or the zoom. The marker is small, so a point a few pixels off misses it.
TEST_P(CameraPlacement, SpriteShowsWhereWorldToScreenSaysAndScreenToWorldTakesItBack) {
    const CameraCase &c = GetParam();
    set_camera(c.camera);
    canvas_test::solid_sprite(c.world, Vector2{6, 6}, Vector4{1, 0, 0, 1});
    flush_batches();
    Vector2 screen = world_to_screen(c.camera, c.world);
    ASSERT_TRUE(screen.x > 20 && screen.x < 780 && screen.y > 20 && screen.y < 580) << "off screen";
    int x = static_cast<int>(std::floor(screen.x)), y = static_cast<int>(std::floor(screen.y));
    EXPECT_TRUE(canvas_test::near(canvas_test::window_pixel(x, y), Rgba{255, 0, 0, 255}, 2))
        << "no marker at " << screen.x << ", " << screen.y;
    // The marker is at most 6 zoomed pixels wide: 15 pixels away in each direction is background.
    float reach = 3.0f * std::abs(c.camera.zoom) * 1.5f + 2.0f;
    for (Vector2 d : {Vector2{reach, 0}, Vector2{-reach, 0}, Vector2{0, reach}, Vector2{0, -reach}}) {
        EXPECT_EQ(canvas_test::window_pixel(int(screen.x + d.x), int(screen.y + d.y)).r, 0)
            << "marker spills to " << screen.x + d.x << ", " << screen.y + d.y;
    }
    Vector2 back = screen_to_world(c.camera, screen);
    EXPECT_NEAR(back.x, c.world.x, 1e-3f);
    EXPECT_NEAR(back.y, c.world.y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraPlacement,
    testing::Values(
        CameraCase{"Identity", Camera2D{}, {123, 321}},
        CameraCase{"Offset", Camera2D{{300, 200}, {0, 0}}, {50, 70}},
        CameraCase{"Target", Camera2D{{0, 0}, {100, 50}}, {400, 300}},
        CameraCase{"Zoom", Camera2D{{400, 300}, {10, 20}, 0.0f, 3.0f}, {60, 40}},
        CameraCase{"ZoomOut", Camera2D{{400, 300}, {0, 0}, 0.0f, 0.25f}, {-800, 600}},
        CameraCase{"QuarterTurn", Camera2D{{400, 300}, {0, 0}, 90.0f, 1.0f}, {100, 0}},
        CameraCase{"Everything", Camera2D{{400, 300}, {-50, 80}, 30.0f, 2.0f}, {20, 10}},
        CameraCase{"NegativeZoom", Camera2D{{400, 300}, {0, 0}, 0.0f, -2.0f}, {80, 30}}),
    [](const testing::TestParamInfo<CameraCase> &param) { return param.param.name; });

// Fault: a quarter turn that turns counter-clockwise on screen; the camera's rotation is
// clockwise with y down, so a point to the world's right lands below the offset.
TEST_F(Canvas, RotationIsClockwiseOnScreen) {
    Vector2 screen = world_to_screen(Camera2D{{400, 300}, {0, 0}, 90.0f, 1.0f}, Vector2{100, 0});
    EXPECT_NEAR(screen.x, 400.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 400.0f, 1e-3f);
}

// Fault: the default camera not being what a program built by hand at binding 0: the view
// translate(0, 0, -3) and ortho(0, width, height, 0, 0, 1000), both transposed.
TEST_F(Canvas, DefaultCameraIsTheHandBuiltOne) {
    set_camera(Camera2D{});
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    ASSERT_NE(buffer, 0);
    Matrix block[2];
    glGetNamedBufferSubData(GLuint(buffer), 0, sizeof block, block);
    Matrix expected[2] = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                          MatrixTranspose(MatrixOrtho(0.0, 800.0, 600.0, 0.0, 0.0, 1000.0))};
    const float *got = &block[0].m0, *want = &expected[0].m0;
    for (int i = 0; i < 32; i++) {
        EXPECT_NEAR(got[i], want[i], 1e-6f) << "float " << i;
    }
}

// Faults: a zoom of 0 or NaN accepted, whose view makes every sprite vanish or spread NaNs.
TEST_F(Canvas, SetCameraRefusesAZoomOfZeroOrNaN) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    for (float zoom : {0.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        EXPECT_DEATH(set_camera(Camera2D{{0, 0}, {0, 0}, 0.0f, zoom}),
                     "src/camera.cpp:[0-9]+: .*set_camera.*finite, non-zero zoom");
    }
}

// Faults: a NaN or infinite rotation, offset or target accepted (only the zoom checked), which
// turns every vertex to NaN: a blank frame and no message.
TEST_F(Canvas, SetCameraRefusesANonFiniteRotationOffsetOrTarget) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        Camera2D camera;
        const char *message;
    };
    const Case cases[] = {
        {"NaN rotation", {{0, 0}, {0, 0}, nan, 1.0f}, "finite rotation"},
        {"infinite rotation", {{0, 0}, {0, 0}, -inf, 1.0f}, "finite rotation"},
        {"NaN offset", {{nan, 0}, {0, 0}, 0.0f, 1.0f}, "finite offset and target"},
        {"infinite offset", {{0, inf}, {0, 0}, 0.0f, 1.0f}, "finite offset and target"},
        {"NaN target", {{0, 0}, {0, nan}, 0.0f, 1.0f}, "finite offset and target"},
        {"infinite target", {{0, 0}, {-inf, 0}, 0.0f, 1.0f}, "finite offset and target"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(set_camera(c.camera),
                     std::string("src/camera.cpp:[0-9]+: .*set_camera\\(\\) needs a ") + c.message);
    }
}

// Fault: sprites drawn with nothing at uniform binding 0, every vertex at the origin: a black
// window and no message. The program's own block counts as a camera.
TEST_F(Canvas, SpritesWithNoCameraBlockFailAnAssertionNamingSetCamera) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
            canvas_test::solid_sprite(Vector2{10, 10}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
            flush_batches();
        },
        "src/camera.cpp:[0-9]+: .*no camera block at uniform binding 0: call set_camera\\(\\)");
    vt::upload_test_camera();
    canvas_test::solid_sprite(Vector2{10, 10}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
    flush_batches();
    EXPECT_EQ(canvas_test::window_pixel(10, 10).r, 255) << "drawn under the program's own block";
}

} // namespace
