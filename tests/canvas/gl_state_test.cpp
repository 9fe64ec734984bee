// What the library leaves in GL between its calls, and in what order early draws layer: after
// every kind of early sprite draw GL holds create_window's blend and no scissor, so the program's
// glClear clears everything; a batch registered after the sprite batch that fills up is still
// drawn over the sprites queued before it.
#include "canvas.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using canvas_test::Canvas;
using canvas_test::Rgba;
using canvas_test::window_pixel;

struct EarlyDrawCase {
    const char *name;
    // Makes the white window-sized sprite queued under the clip draw before flush_batches;
    // texture is a white texel of the test's own.
    std::function<void(GLuint texture)> draw_early;
};
void PrintTo(const EarlyDrawCase &c, std::ostream *out) {
    *out << c.name;
}

class EarlyDraws : public Canvas, public testing::WithParamInterface<EarlyDrawCase> {};

// Faults: the sprites' scissor or blend state left on after a draw that flush_batches did not
// make (another texture, a full batch, a blend or clip change with sprites queued), so the
// program's glClear clears only the clip's box and its own draws get the sprites' blending.
TEST_P(EarlyDraws, LeaveGlAsCreateWindowSetIt) {
    GLuint texture = 0;
    const uint8_t white[4] = {255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    set_blend_mode(BLEND_NONE);
    set_clip(Vector2{0, 0}, Vector2{50, 50});
    canvas_test::solid_sprite(Vector2{400, 300}, Vector2{800, 600}, Vector4{1, 1, 1, 1});
    GetParam().draw_early(texture);
    ASSERT_TRUE(canvas_test::near(window_pixel(10, 10), Rgba{255, 255, 255, 255}, 0))
        << "the sprite was not drawn early: " << window_pixel(10, 10);
    ASSERT_TRUE(canvas_test::near(window_pixel(100, 100), Rgba{0, 0, 0, 255}, 0))
        << "the sprite was not clipped: " << window_pixel(100, 100);

    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    GLint factors[4] = {};
    glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &factors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &factors[3]);
    EXPECT_EQ(factors[0], GL_SRC_ALPHA);
    EXPECT_EQ(factors[1], GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(factors[2], GL_SRC_ALPHA);
    EXPECT_EQ(factors[3], GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(canvas_test::near(window_pixel(400, 300), Rgba{0, 255, 0, 255}, 0))
        << window_pixel(400, 300);
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EarlyDraws,
    testing::Values(
        EarlyDrawCase{"AnotherTexture",
                      [](GLuint texture) {
                          draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{10, 10}, Vector2{2, 2},
                                      Vector4{1, 1, 1, 1});
                      }},
        EarlyDrawCase{"FullBatch",
                      [](GLuint) {
                          for (uint32_t i = 0; i < sprites_per_draw; i++) {
                              canvas_test::solid_sprite(Vector2{10, 10}, Vector2{2, 2}, Vector4{1, 1, 1, 1});
                          }
                      }},
        EarlyDrawCase{"BlendChange", [](GLuint) { set_blend_mode(BLEND_ADD); }},
        EarlyDrawCase{"ClipChange", [](GLuint) { set_clip(Vector2{0, 0}, Vector2{20, 20}); }},
        EarlyDrawCase{"Camera", [](GLuint) { set_camera(Camera2D{}); }}),
    [](const testing::TestParamInfo<EarlyDrawCase> &param) { return param.param.name; });

// Fault: a batch registered after the sprite batch drawing its own full batch alone, before the
// sprites queued ahead of it, so 416 of 417 quads land beneath a sprite they were queued over.
TEST_F(Canvas, QuadsSetUpAfterSpritesStayOverThemWhenTheirBatchFills) {
    setup_quads(); // a second coloured-quad batch, registered after the sprite batch
    canvas_test::solid_sprite(Vector2{400, 300}, Vector2{800, 600}, Vector4{0, 0, 1, 1});
    constexpr int quads = 417; // one more than a batch takes
    for (int i = 0; i < quads; i++) {
        draw_quad(Vector2{float(i % 40) * 20 + 10.5f, float(i / 40) * 20 + 10.5f}, Vector2{1, 1},
                  Vector4{1, 0, 0, 1});
    }
    flush_batches();
    int beneath = 0;
    for (int i = 0; i < quads; i++) {
        beneath += window_pixel(i % 40 * 20 + 10, i / 40 * 20 + 10).r != 255;
    }
    EXPECT_EQ(beneath, 0) << "of " << quads << " quads";
}

} // namespace
