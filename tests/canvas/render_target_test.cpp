// Render targets on the real driver: what is drawn at a target's top-left shows at the top-left
// when the target is drawn as a sprite, whole or by region; the window's viewport, camera (the
// library's or the program's own block) and clip are back after end_render_target, after a
// resize too; a translucent sprite composited through a target matches the direct draw; misuse
// fails the assertions that name the fix.
#include "canvas.h"

#include <gtest/gtest.h>

namespace {

using canvas_test::Canvas;
using canvas_test::quiet_target;
using canvas_test::Rgba;
using canvas_test::window_pixel;

constexpr Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, black = {0, 0, 0, 255};

// A 40x30 target with a red 4x4 marker in its top-left corner and a green one in its
// bottom-right, over transparent.
RenderTarget marked_target() {
    RenderTarget target = quiet_target(40, 30);
    begin_render_target(&target);
    canvas_test::solid_sprite(Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 0, 0, 1});
    canvas_test::solid_sprite(Vector2{38, 28}, Vector2{4, 4}, Vector4{0, 1, 0, 1});
    end_render_target();
    return target;
}

// Faults: the target's projection left as the window's, so the drawing comes out upside down
// (the marker at the bottom-left), or its viewport left as the window's.
TEST_F(Canvas, MarkerAtATargetsTopLeftShowsAtTheTopLeftWhenDrawn) {
    RenderTarget target = marked_target();
    canvas_test::Texels texels = canvas_test::texels_of(target);
    EXPECT_TRUE(canvas_test::near(texels.at(1, 1), red, 0)) << texels.at(1, 1);
    EXPECT_TRUE(canvas_test::near(texels.at(38, 28), green, 0)) << texels.at(38, 28);
    EXPECT_EQ(texels.at(20, 15).a, 0) << "the rest stays transparent";

    // Whole, twice as large: the sprite's top-left quarter of the screen box holds the marker.
    draw_sprite(target.texture, Rect{0, 0, 40, 30}, Vector2{200, 200}, Vector2{80, 60},
                Vector4{1, 1, 1, 1});
    // By region: the top-left quarter of the texture, in texels, at three times.
    draw_sprite(target.texture, Rect{0, 0, 20, 15}, Vector2{500, 200}, Vector2{60, 45},
                Vector4{1, 1, 1, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(162, 172), red, 2)) << window_pixel(162, 172);
    EXPECT_TRUE(canvas_test::near(window_pixel(237, 227), green, 2)) << window_pixel(237, 227);
    EXPECT_TRUE(canvas_test::near(window_pixel(162, 227), black, 2)) << "bottom-left is empty";
    EXPECT_TRUE(canvas_test::near(window_pixel(473, 180), red, 2)) << window_pixel(473, 180);
    EXPECT_TRUE(canvas_test::near(window_pixel(473, 218), black, 2)) << window_pixel(473, 218);
}

// Faults: end_render_target leaving the target's viewport or camera in place (the one set inside), putting back the
// viewport the window had at create_window rather than its framebuffer's size now, or binding the
// library's block over the program's own.
TEST_F(Canvas, WindowViewportCameraAndClipAreBackAfterATarget) {
    ASSERT_TRUE(vt::resize_test_window(640, 480));
    Camera2D camera = {{100, 50}, {0, 0}};
    set_camera(camera);
    set_clip(Vector2{0, 0}, Vector2{640, 240}); // the top half
    RenderTarget target = quiet_target(32, 16);
    begin_render_target(&target);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);
    // The window's camera is current inside too; the target's own is set here, and the window's
    // is what end_render_target puts back.
    set_camera(Camera2D{});
    canvas_test::solid_sprite(Vector2{16, 8}, Vector2{32, 16}, Vector4{0, 0, 1, 1});
    end_render_target();
    EXPECT_TRUE(canvas_test::near(canvas_test::texels_of(target).at(16, 8), Rgba{0, 0, 255, 255}, 0))
        << "the window's clip does not apply inside the target";

    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    // The window's camera and clip again: (10, 10) lands at (110, 60); the bottom half is clipped.
    canvas_test::solid_sprite(Vector2{10, 10}, Vector2{8, 8}, Vector4{1, 0, 0, 1});
    canvas_test::solid_sprite(Vector2{10, 300}, Vector2{8, 8}, Vector4{1, 0, 0, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(110, 60), red, 2)) << window_pixel(110, 60);
    EXPECT_TRUE(canvas_test::near(window_pixel(110, 350), black, 2)) << window_pixel(110, 350);

    // A program's own block at binding 0 is bound again, not replaced by the library's.
    GLuint own = 0;
    glCreateBuffers(1, &own);
    glNamedBufferStorage(own, 256, nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, own, 0, 128);
    begin_render_target(&target);
    end_render_target();
    GLint bound = 0;
    GLint64 size = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &size);
    EXPECT_EQ(GLuint(bound), own);
    EXPECT_EQ(size, 128);
    glDeleteBuffers(1, &own);
}

// Faults: a window resize during a target setting the window's viewport over the target's, and
// end_render_target keeping the old viewport, or the camera made for the window's old size.
TEST_F(Canvas, ResizeWhileDrawingIntoATargetKeepsItsViewport) {
    set_camera(Camera2D{}); // made for 800x600
    RenderTarget target = quiet_target(50, 20);
    begin_render_target(&target);
    glfwSetWindowSize(vt::test_window(), 700, 500);
    int width = 0, height = 0;
    for (double deadline = glfwGetTime() + 60; glfwGetTime() < deadline;) {
        glfwWaitEventsTimeout(0.05);
        glfwGetFramebufferSize(vt::test_window(), &width, &height);
        if (width == 700 && height == 500) break;
    }
    ASSERT_EQ(width, 700);
    glfwPollEvents(); // the framebuffer-size callback has run by now
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 50);
    EXPECT_EQ(viewport[3], 20);
    end_render_target();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 700);
    EXPECT_EQ(viewport[3], 500);
    // Mesa picks up the new drawable size at a swap; then a marker lands where it is drawn, one
    // unit a pixel, which the 800x600 camera would put at (525, 333).
    glfwSwapBuffers(vt::test_window());
    glClear(GL_COLOR_BUFFER_BIT);
    canvas_test::solid_sprite(Vector2{600, 400}, Vector2{6, 6}, Vector4{1, 0, 0, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(600, 400), red, 2)) << window_pixel(600, 400);
    ASSERT_TRUE(vt::resize_test_window(800, 600));
}

// Fault: colour and alpha blended with the same factors into the target (alpha a*a), so the
// premultiplied composite lets too much of the background through and darkens the sprite.
TEST_F(Canvas, TranslucentSpriteThroughATargetMatchesTheDirectDraw) {
    glClearColor(0.1f, 0.5f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Vector4 tint = {0.9f, 0.6f, 0.2f, 0.45f};
    RenderTarget target = quiet_target(20, 20);
    begin_render_target(&target);
    canvas_test::solid_sprite(Vector2{10, 10}, Vector2{20, 20}, tint);
    canvas_test::solid_sprite(Vector2{10, 10}, Vector2{10, 10}, tint); // over itself
    end_render_target();
    set_blend_mode(BLEND_PREMULTIPLIED);
    draw_sprite(target.texture, Rect{0, 0, 20, 20}, Vector2{600, 300}, Vector2{20, 20},
                Vector4{1, 1, 1, 1});
    set_blend_mode(BLEND_ALPHA);
    canvas_test::solid_sprite(Vector2{200, 300}, Vector2{20, 20}, tint);
    canvas_test::solid_sprite(Vector2{200, 300}, Vector2{10, 10}, tint);
    flush_batches();
    for (Vector2 at : {Vector2{192, 292}, Vector2{200, 300}}) {
        Rgba direct = window_pixel(int(at.x), int(at.y));
        Rgba composited = window_pixel(int(at.x) + 400, int(at.y));
        EXPECT_TRUE(canvas_test::near(direct, composited, 1))
            << "direct " << direct << ", through the target " << composited;
    }
}

// Faults: begin_render_target(nullptr) dereferenced, targets nesting silently, or
// end_render_target without a begin binding the window over nothing; each fails an assertion
// that says what to do.
TEST_F(Canvas, TargetMisuseFailsTheAssertionsThatNameTheFix) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(begin_render_target(nullptr),
                 "src/render_target.cpp:[0-9]+: .*begin_render_target.*target is null, pass the "
                 "RenderTarget create_render_target\\(\\) made");
    EXPECT_DEATH(end_render_target(),
                 "end_render_target\\(\\) without a target, call begin_render_target\\(\\) first");
    EXPECT_DEATH(
        {
            RenderTarget target = quiet_target(4, 4);
            begin_render_target(&target);
            begin_render_target(&target);
        },
        "a render target is already begun, call end_render_target\\(\\) first");
}

// Faults: a target's texture drawn while that target is begun (a feedback loop whose pixels GL
// leaves undefined) drawing silently; and a frame ending with a target begun, which draws the
// whole frame into it and shows the window's clear colour, asserted only at the next begin.
TEST_F(Canvas, TargetFeedbackAndAFrameEndingInsideATargetFailAssertions) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            RenderTarget target = quiet_target(4, 4);
            begin_render_target(&target);
            draw_sprite(target.texture, Rect{0, 0, 4, 4}, Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
        },
        "src/sprites.cpp:[0-9]+: .*render target's texture is drawn into itself, call "
        "end_render_target\\(\\) first");
    EXPECT_DEATH(
        {
            RenderTarget target = quiet_target(4, 4);
            begin_render_target(&target);
            canvas_test::solid_sprite(Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
            flush_batches();
        },
        "src/batch.cpp:[0-9]+: .*render target begun, call end_render_target\\(\\) before "
        "flush_batches\\(\\)");
    // Another target's texture may be drawn into a target, and a target's own after its end.
    RenderTarget first = quiet_target(4, 4), second = quiet_target(4, 4);
    begin_render_target(&first);
    canvas_test::solid_sprite(Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 0, 0, 1});
    end_render_target();
    begin_render_target(&second);
    draw_sprite(first.texture, Rect{0, 0, 4, 4}, Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
    end_render_target();
    draw_sprite(second.texture, Rect{0, 0, 4, 4}, Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(canvas_test::texels_of(second).at(1, 1), red, 0));
    EXPECT_TRUE(canvas_test::near(window_pixel(1, 1), red, 0)) << window_pixel(1, 1);
}

} // namespace
