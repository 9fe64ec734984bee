// Blend modes and clipping on the real driver: one pixel per mode, colour and alpha, against its
// formula (drawn into a target, whose alpha can be read back); the quads keeping their own
// blending unclipped; nothing outside a clip touched and all inside drawn, in the window and in a
// target; a clip that draws nothing; and a glClear after clipped sprites clearing everything.
#include "canvas.h"
#include "gl_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using canvas_test::Canvas;
using canvas_test::Rgba;
using canvas_test::window_pixel;

struct BlendCase {
    const char *name;
    BlendMode mode;
    // colour and alpha from src (the tint of a solid sprite) and dst (the target's clear colour)
    std::function<float(float s, float sa, float d, float da)> colour, alpha;
};
void PrintTo(const BlendCase &c, std::ostream *out) {
    *out << c.name;
}

class BlendModes : public Canvas, public testing::WithParamInterface<BlendCase> {};

// Faults: any mode's factors wrong, alpha blended with the colour's factors (BLEND_ALPHA's alpha
// a*a), BLEND_ADD or BLEND_MULTIPLY changing the coverage, BLEND_NONE still blending.
TEST_P(BlendModes, PixelFollowsTheFormula) {
    const BlendCase &c = GetParam();
    const float src[4] = {0.8f, 0.4f, 0.6f, 0.6f}, dst[4] = {0.2f, 0.5f, 0.7f, 0.5f};
    RenderTarget target = canvas_test::begun_target_at(dst);
    set_blend_mode(c.mode);
    canvas_test::solid_sprite(Vector2{4, 4}, Vector2{8, 8}, Vector4{src[0], src[1], src[2], src[3]});
    end_render_target();
    // The tint and the clear colour as the driver stores them, in bytes.
    auto byte = [](float v) { return std::round(v * 255.0f) / 255.0f; };
    int expected[4];
    for (int i = 0; i < 3; i++) {
        expected[i] = int(std::round(
            255.0f * std::clamp(c.colour(byte(src[i]), byte(src[3]), byte(dst[i]), byte(dst[3])), 0.0f, 1.0f)));
    }
    expected[3] = int(std::round(
        255.0f * std::clamp(c.alpha(byte(src[3]), byte(src[3]), byte(dst[3]), byte(dst[3])), 0.0f, 1.0f)));
    Rgba got = canvas_test::texels_of(target).at(4, 4);
    EXPECT_TRUE(canvas_test::near(got, Rgba{expected[0], expected[1], expected[2], expected[3]}, 1))
        << got << "; expected " << Rgba{expected[0], expected[1], expected[2], expected[3]};
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BlendModes,
    testing::Values(
        BlendCase{"Alpha", BLEND_ALPHA, [](float s, float sa, float d, float) { return s * sa + d * (1 - sa); },
                  [](float, float sa, float, float da) { return sa + da * (1 - sa); }},
        BlendCase{"Premultiplied", BLEND_PREMULTIPLIED,
                  [](float s, float sa, float d, float) { return s + d * (1 - sa); },
                  [](float, float sa, float, float da) { return sa + da * (1 - sa); }},
        BlendCase{"Add", BLEND_ADD, [](float s, float sa, float d, float) { return s * sa + d; },
                  [](float, float, float, float da) { return da; }},
        BlendCase{"Multiply", BLEND_MULTIPLY, [](float s, float, float d, float) { return s * d; },
                  [](float, float, float, float da) { return da; }},
        BlendCase{"None", BLEND_NONE, [](float s, float, float, float) { return s; },
                  [](float, float sa, float, float) { return sa; }}),
    [](const testing::TestParamInfo<BlendCase> &param) { return param.param.name; });

// Faults: the blend mode or the clip applied to the coloured or textured quads, whose blending
// and draw order stay as they always were.
TEST_F(Canvas, QuadsKeepTheirOwnBlendingAndAreNeverClipped) {
    GLuint texture = 0;
    const uint8_t white[4] = {255, 255, 255, 255};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
    glTextureSubImage2D(texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glClearColor(0.4f, 0.4f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    set_blend_mode(BLEND_ADD);
    set_clip(Vector2{0, 0}, Vector2{10, 10});
    draw_quad(Vector2{200, 300}, Vector2{40, 40}, Vector4{1, 0, 0, 0.5f});
    draw_texture(texture, Vector2{400, 300}, Vector2{40, 40}, Vector4{0, 0, 1, 0.5f});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(200, 300), Rgba{179, 51, 51, 255}, 2))
        << window_pixel(200, 300);
    EXPECT_TRUE(canvas_test::near(window_pixel(400, 300), Rgba{51, 51, 179, 255}, 2))
        << window_pixel(400, 300);
    glDeleteTextures(1, &texture);
}

struct ClipCase {
    const char *name;
    bool in_target;
    Vector2 position, size;
    int left, top, right, bottom; // the pixels expected drawn, from the top-left; empty if equal
};
void PrintTo(const ClipCase &c, std::ostream *out) {
    *out << c.name;
}

class Clips : public Canvas, public testing::WithParamInterface<ClipCase> {};

// Faults: the clip's y counted from GL's bottom row (the window's, or flipped in a target), an
// edge off by one, a size taken as the far corner, a zero, negative or NaN size drawing
// everywhere (a negative height with a positive width reaches GL as an invalid box, which then
// draws through the box before), or the clip outliving clear_clip. Every pixel of the surface is
// checked.
TEST_P(Clips, NothingOutsideIsTouchedAndEverythingInsideIsDrawn) {
    const ClipCase &c = GetParam();
    const int width = c.in_target ? 64 : 800, height = c.in_target ? 48 : 600;
    RenderTarget target = {};
    if (c.in_target) {
        target = canvas_test::quiet_target(width, height);
        begin_render_target(&target);
    }
    // A box GL refuses (a negative height) leaves the scissor of the draw before in place: make
    // that the whole surface, with an invisible sprite, so such a box shows.
    set_clip(Vector2{0, 0}, Vector2{float(width), float(height)});
    canvas_test::solid_sprite(Vector2{1, 1}, Vector2{2, 2}, Vector4{1, 1, 1, 0});
    set_clip(c.position, c.size);
    canvas_test::solid_sprite(Vector2{width / 2.0f, height / 2.0f}, Vector2{float(width), float(height)},
                              Vector4{1, 1, 0, 1});
    clear_clip();
    canvas_test::solid_sprite(Vector2{1, 1}, Vector2{2, 2}, Vector4{0, 0, 1, 1}); // unclipped again
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    if (c.in_target) {
        end_render_target();
        rgba = canvas_test::texels_of(target).rgba;
    } else {
        flush_batches();
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; y++) {
        for (int x = 0; x < width && wrong < 5; x++) {
            // The window reads bottom row first; the target's rows are already top first.
            int row = c.in_target ? y : height - 1 - y;
            const uint8_t *p = &rgba[(size_t(row) * width + x) * 4];
            bool corner = x < 2 && y < 2;
            bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
            int r = corner ? 0 : inside ? 255 : 0, b = corner ? 255 : 0;
            if (p[0] != r || p[2] != b) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[2])
                              << "; expected " << r << ", " << b;
                wrong++;
            }
        }
    }
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Boxes, Clips,
    testing::Values(ClipCase{"Window", false, {100, 50}, {30, 20}, 100, 50, 130, 70},
                    ClipCase{"WindowEdgesOnHalfPixels", false, {10.4f, 20.6f}, {5, 5}, 10, 21, 15, 26},
                    ClipCase{"WindowPartlyOutside", false, {780, -10}, {50, 30}, 780, 0, 800, 20},
                    ClipCase{"Target", true, {5, 7}, {11, 13}, 5, 7, 16, 20},
                    ClipCase{"ZeroSize", false, {100, 100}, {0, 50}, 0, 0, 0, 0},
                    ClipCase{"NegativeSize", true, {30, 30}, {-10, -10}, 0, 0, 0, 0},
                    ClipCase{"NegativeHeightOnly", false, {100, 100}, {50, -20}, 0, 0, 0, 0},
                    ClipCase{"NegativeWidthOnly", true, {30, 30}, {-10, 10}, 0, 0, 0, 0},
                    ClipCase{"NaNSize", false, {100, 100}, {nan, 50}, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<ClipCase> &param) { return param.param.name; });

// Fault: the clip kept in GL's bottom-left origin from the size the window had at set_clip, so
// after the window grows a top-left clip clips rows further down (150-199 for a 50x50 clip set at
// 200x150, once the window is 200x300).
TEST_F(Canvas, ClipStaysTopLeftAcrossAResize) {
    ASSERT_TRUE(vt::resize_test_window(200, 150));
    set_clip(Vector2{0, 0}, Vector2{50, 50});
    ASSERT_TRUE(vt::resize_test_window(200, 300));
    set_camera(Camera2D{}); // over the window's size now
    glClear(GL_COLOR_BUFFER_BIT);
    canvas_test::solid_sprite(Vector2{100, 150}, Vector2{200, 300}, Vector4{1, 1, 1, 1});
    flush_batches();
    std::vector<uint8_t> rgba(200 * 300 * 4);
    glFinish();
    glReadPixels(0, 0, 200, 300, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int wrong = 0;
    for (int y = 0; y < 300; y++) {
        for (int x = 0; x < 200; x++) {
            bool inside = x < 50 && y < 50;
            wrong += rgba[(size_t(299 - y) * 200 + x) * 4] != (inside ? 255 : 0);
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels against the 50x50 box at the top-left";
    EXPECT_EQ(window_pixel(10, 10).r, 255);
    EXPECT_EQ(window_pixel(10, 160).r, 0);
}

// Fault: the scissor of the last clipped sprites left on after the flush, so the program's next
// glClear clears only the clip's box.
TEST_F(Canvas, ClearAfterClippedSpritesClearsTheWholeWindow) {
    set_clip(Vector2{10, 10}, Vector2{20, 20});
    canvas_test::solid_sprite(Vector2{20, 20}, Vector2{40, 40}, Vector4{1, 1, 1, 1});
    flush_batches();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(canvas_test::near(window_pixel(400, 300), Rgba{0, 255, 0, 255}, 0));
    EXPECT_TRUE(canvas_test::near(window_pixel(15, 15), Rgba{0, 255, 0, 255}, 0));
}

} // namespace

namespace {

struct OpaqueRunCase {
    const char *name;
    GLenum format;      // of the sprite's texture; 0: texture 0, the white texel
    GLint alpha_swizzle;
    float tint_alpha;   // of the run's second sprite, the one read back
    BlendMode mode;
    bool unblended;     // the run drawn with blending off
};
void PrintTo(const OpaqueRunCase &c, std::ostream *out) {
    *out << c.name;
}

class OpaqueRuns : public Canvas, public testing::WithParamInterface<OpaqueRunCase> {};

// Faults: blending turned off for a run with one translucent tint, for a texture whose alpha may
// be below 1 (an RGBA format, or alpha swizzled from another channel), or under another mode than
// BLEND_ALPHA, each changing the pixel; or the rule never engaging for an opaque run. The texel
// is (0.6, 0.4, 0.2) with the alpha the format gives; the target starts at dst.
TEST_P(OpaqueRuns, OpaqueRunsDrawUnblendedWithTheSamePixels) {
    const OpaqueRunCase &c = GetParam();
    const float dst[4] = {0.2f, 0.4f, 0.6f, 0.5f};
    const uint8_t texel[4] = {153, 102, 51, 128};
    GLuint texture = 0;
    if (c.format != 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, c.format, 1, 1);
        glTextureSubImage2D(texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTextureParameteri(texture, GL_TEXTURE_SWIZZLE_A, c.alpha_swizzle);
    }
    RenderTarget target = canvas_test::begun_target_at(dst);
    set_blend_mode(c.mode);
    draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{4, 4}, Vector2{8, 8}, Vector4{1, 1, 1, 1});
    draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{2, 2}, Vector2{4, 4}, Vector4{1, 1, 1, c.tint_alpha});
    size_t disables = 0;
    {
        vt::GlCallRecorder recorder;
        end_render_target();
        for (const std::string &call : recorder.calls) {
            disables += call == "glDisable(" + std::to_string(GL_BLEND) + ")";
        }
    }
    EXPECT_EQ(disables, c.unblended ? 1u : 0u);

    // The expected texel at the second sprite, from the formulas, with the format's alpha.
    float s[4] = {0.6f, 0.4f, 0.2f, 1.0f};
    if (c.format == 0) {
        s[0] = s[1] = s[2] = 1.0f;
    } else if (c.alpha_swizzle == GL_RED) {
        s[3] = s[0];
    } else if (c.format == GL_RGBA8 && c.alpha_swizzle != GL_ONE) {
        s[3] = 128 / 255.0f;
    }
    // The first sprite (tint alpha 1), then the second over it.
    auto blend = [&](float *d, float sa) {
        for (int i = 0; i < 3; i++) {
            d[i] = c.mode == BLEND_ADD ? std::min(1.0f, s[i] * sa + d[i]) : s[i] * sa + d[i] * (1 - sa);
        }
        d[3] = c.mode == BLEND_ADD ? d[3] : sa + d[3] * (1 - sa);
    };
    float d[4] = {dst[0], dst[1], dst[2], dst[3]};
    blend(d, s[3]);
    blend(d, s[3] * c.tint_alpha);
    Rgba want{int(std::round(d[0] * 255)), int(std::round(d[1] * 255)), int(std::round(d[2] * 255)),
              int(std::round(d[3] * 255))};
    Rgba got = canvas_test::texels_of(target).at(1, 1);
    EXPECT_TRUE(canvas_test::near(got, want, 2)) << got << "; expected " << want;
    if (texture != 0) {
        glDeleteTextures(1, &texture);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OpaqueRuns,
    testing::Values(OpaqueRunCase{"RgbTextureOpaqueTints", GL_RGB8, GL_ALPHA, 1.0f, BLEND_ALPHA, true},
                    OpaqueRunCase{"WhiteTexelOpaqueTints", 0, GL_ALPHA, 1.0f, BLEND_ALPHA, true},
                    OpaqueRunCase{"AlphaSwizzledToOne", GL_RGBA8, GL_ONE, 1.0f, BLEND_ALPHA, true},
                    OpaqueRunCase{"OneTranslucentTint", GL_RGB8, GL_ALPHA, 0.5f, BLEND_ALPHA, false},
                    OpaqueRunCase{"RgbaTexture", GL_RGBA8, GL_ALPHA, 1.0f, BLEND_ALPHA, false},
                    OpaqueRunCase{"AlphaSwizzledFromRed", GL_RGB8, GL_RED, 1.0f, BLEND_ALPHA, false},
                    OpaqueRunCase{"AdditiveMode", GL_RGB8, GL_ALPHA, 1.0f, BLEND_ADD, false}),
    [](const testing::TestParamInfo<OpaqueRunCase> &param) { return param.param.name; });

} // namespace
