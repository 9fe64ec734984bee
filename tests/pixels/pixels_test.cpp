// Pixels a program makes and reads, on the real driver: what create_texture and update_texture
// store comes back byte for byte through a 1:1 nearest draw and read_pixels, in the window and in
// a render target; updates, sampling changes and frees keep call order; screenshots decode to
// read_pixels' bytes.
#include "canvas.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

// Opaque and different everywhere, so a row turned over or a texel moved shows; alpha 255,
// since the window keeps no alpha bits.
Pixels random_opaque(int width, int height, uint32_t seed) {
    std::mt19937 random(seed);
    Pixels pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = i % 4 == 3 ? 255 : uint8_t(random());
    }
    return pixels;
}

GLuint quiet_texture(int width, int height, const uint8_t *rgba) {
    testing::internal::CaptureStdout();
    GLuint texture = create_texture(width, height, rgba);
    testing::internal::GetCapturedStdout();
    set_texture_filter(texture, FILTER_NEAREST);
    return texture;
}

// The whole texture, texels on pixels one to one, its top-left corner at (x, y).
void draw_at(GLuint texture, int width, int height, int x, int y) {
    draw_sprite(texture, Rect{0, 0, float(width), float(height)},
                Vector2{x + width / 2.0f, y + height / 2.0f}, Vector2{float(width), float(height)},
                Vector4{1, 1, 1, 1});
}

Pixels read(int x, int y, int width, int height) {
    Pixels pixels(size_t(width) * height * 4);
    read_pixels(x, y, width, height, pixels.data());
    return pixels;
}

// Into the window, or into a render target begun for the test and ended after it.
enum class Surface { window, target };
const char *surface_name(Surface s) {
    return s == Surface::window ? "Window" : "Target";
}

class ReadBack : public canvas_test::Canvas, public testing::WithParamInterface<Surface> {
  protected:
    void SetUp() override {
        Canvas::SetUp();
        if (GetParam() == Surface::target) {
            target_ = canvas_test::quiet_target(64, 48);
            begin_render_target(&target_);
            set_camera(Camera2D{});
        }
    }
    void TearDown() override {
        if (GetParam() == Surface::target) {
            end_render_target();
            free_render_target(&target_);
        }
        for (GLuint texture : textures_) {
            free_texture(texture);
        }
    }
    // flush_batches, the frame's end, which a begun target may not span: it is ended for it and
    // begun again, its pixels kept.
    void end_frame() {
        if (GetParam() == Surface::target) {
            end_render_target();
            flush_batches();
            begin_render_target(&target_);
        } else {
            flush_batches();
        }
    }
    GLuint texture(int width, int height, const Pixels &pixels) {
        textures_.push_back(quiet_texture(width, height, pixels.data()));
        return textures_.back();
    }
    RenderTarget target_ = {};
    std::vector<GLuint> textures_;
};

// Faults: rows read back bottom first (the window's GL order), the target read through the
// window's flip or the window read from a target; texels stored in another order; queued sprites
// not drawn before the read.
TEST_P(ReadBack, CreatedPixelsComeBackByteForByte) {
    Pixels pixels = random_opaque(7, 5, 1);
    GLuint t = texture(7, 5, pixels);
    draw_at(t, 7, 5, 3, 9);
    EXPECT_EQ(read(3, 9, 7, 5), pixels);
    // A texture made transparent: nothing drawn shows, over the black the canvas cleared to.
    GLuint clear = texture(3, 2, Pixels(3 * 2 * 4, 0));
    GLuint made_clear = quiet_texture(3, 2, nullptr);
    textures_.push_back(made_clear);
    draw_at(clear, 3, 2, 20, 20);
    draw_at(made_clear, 3, 2, 30, 20);
    Pixels black = read(20, 20, 3, 2);
    EXPECT_EQ(read(30, 20, 3, 2), black);
    EXPECT_EQ(black[0] + black[1] + black[2], 0);
}

// Faults: the update reaching sprites queued before it (or the textured quads' units), or the
// draw after it showing the old texels; a break counted when nothing queued used the texture.
TEST_P(ReadBack, UpdateBetweenTwoDrawsInOneFrameShowsOldThenNew) {
    Pixels before = random_opaque(4, 4, 2), after = random_opaque(4, 4, 3);
    GLuint t = texture(4, 4, before);
    GLuint u = texture(4, 4, before);
    GLuint other = texture(4, 4, before);
    end_frame();
    // u only through the textured quads, t only as sprites.
    draw_texture(u, Vector2{12, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
    update_texture(u, 0, 0, 4, 4, after.data());
    draw_texture(u, Vector2{32, 2}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
    draw_at(t, 4, 4, 0, 0);
    update_texture(other, 0, 0, 4, 4, after.data()); // nothing queued uses it
    update_texture(t, 0, 0, 4, 4, after.data());
    draw_at(t, 4, 4, 20, 0);
    end_frame();
    EXPECT_EQ(read(0, 0, 4, 4), before);
    EXPECT_EQ(read(20, 0, 4, 4), after);
    EXPECT_EQ(read(10, 0, 4, 4), before);
    EXPECT_EQ(read(30, 0, 4, 4), after);
    // The quads before u's update; then the sprites before t's, and the quad batch before them.
    EXPECT_EQ(frame_stats().breaks.resource, 3u);
}

// Faults: a region placed from the bottom row or mirrored; an off-by-one at the last row or column.
TEST_P(ReadBack, UpdateOfOneTexelAtEachCorner) {
    const int corners[4][2] = {{0, 0}, {4, 0}, {0, 2}, {4, 2}};
    for (const auto &corner : corners) {
        Pixels pixels = random_opaque(5, 3, 4);
        GLuint t = texture(5, 3, pixels);
        const uint8_t texel[4] = {250, 5, 125, 255};
        update_texture(t, corner[0], corner[1], 1, 1, texel);
        std::copy(texel, texel + 4, &pixels[(size_t(corner[1]) * 5 + corner[0]) * 4]);
        draw_at(t, 5, 3, 40, 30);
        EXPECT_EQ(read(40, 30, 5, 3), pixels) << "corner " << corner[0] << ", " << corner[1];
    }
}

// Faults: a wrap mode not reaching the sampler, or reaching sprites queued before the change;
// mirror taken for repeat. A 2-texel row drawn 6 texels wide samples at u = 0.25, 0.75, ... 2.75.
TEST_P(ReadBack, WrapModesOverARegionWiderThanTheTexture) {
    Pixels row = {200, 0, 0, 255, 0, 0, 200, 255};
    GLuint t = texture(2, 1, row);
    struct Case { TextureWrap wrap; int texels[6]; };
    const Case cases[] = {{WRAP_CLAMP, {0, 1, 1, 1, 1, 1}},
                          {WRAP_REPEAT, {0, 1, 0, 1, 0, 1}},
                          {WRAP_MIRROR, {0, 1, 1, 0, 0, 1}}};
    for (int i = 0; i < 3; i++) {
        set_texture_wrap(t, cases[i].wrap);
        draw_sprite(t, Rect{0, 0, 6, 1}, Vector2{3, 40.5f + i}, Vector2{6, 1}, Vector4{1, 1, 1, 1});
    }
    for (int i = 0; i < 3; i++) {
        Pixels got = read(0, 40 + i, 6, 1);
        Pixels want;
        for (int texel : cases[i].texels) {
            want.insert(want.end(), &row[texel * 4], &row[texel * 4 + 4]);
        }
        EXPECT_EQ(got, want) << "wrap mode " << cases[i].wrap;
    }
}

// Faults: the PNG written upside down, with another channel order or lossy; the screenshot of a
// target taken of the window.
TEST_P(ReadBack, ScreenshotDecodesToReadPixels) {
    Pixels pixels = random_opaque(9, 6, 5);
    draw_at(texture(9, 6, pixels), 9, 6, 2, 1);
    std::string path = vt::make_temp_dir("screenshot") + "/shot.png";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(save_screenshot(path.c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    int width = 0, height = 0;
    if (GetParam() == Surface::target) {
        width = target_.width, height = target_.height;
    } else {
        glfwGetFramebufferSize(vt::test_window(), &width, &height);
    }
    EXPECT_EQ(out, "[Screenshot, " + path + "] Saved (" + std::to_string(width) + "x" +
                       std::to_string(height) + ")\n");
    vt::Image image = vt::load_png(path);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    EXPECT_EQ(image.rgba, read(0, 0, width, height));
    // And the drawing is where read_pixels put it.
    EXPECT_EQ(read(2, 1, 9, 6), pixels);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ReadBack, testing::Values(Surface::window, Surface::target),
                         [](const testing::TestParamInfo<Surface> &p) { return surface_name(p.param); });

using Lifetimes = canvas_test::Canvas;

// Faults: a freed name's queued sprites drawn from whatever the name holds at the flush (here a
// new texture that reused it), or from nothing; the free of a target or a font dropping the
// glyphs and sprites queued with it.
TEST_F(Lifetimes, FreesDrawWhatIsQueuedFirst) {
    Pixels first = random_opaque(4, 4, 6), second = random_opaque(4, 4, 7);
    GLuint t = quiet_texture(4, 4, first.data());
    draw_at(t, 4, 4, 0, 0);
    free_texture(t);
    GLuint reused = quiet_texture(4, 4, second.data());
    draw_at(reused, 4, 4, 10, 0);

    RenderTarget target = canvas_test::quiet_target(4, 4);
    begin_render_target(&target);
    canvas_test::solid_sprite(Vector2{2, 2}, Vector2{4, 4}, Vector4{0, 1, 0, 1});
    end_render_target();
    draw_at(target.texture, 4, 4, 20, 0);
    free_render_target(&target);
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_EQ(target.texture, 0u);

    std::vector<uint8_t> font_bytes;
    FILE *file = fopen(TEST_FONT, "rb");
    ASSERT_NE(file, nullptr);
    for (int c; (c = fgetc(file)) != EOF;) font_bytes.push_back(uint8_t(c));
    fclose(file);
    testing::internal::CaptureStdout();
    FontFace *font = load_font_memory(font_bytes.data(), font_bytes.size(), 24.0f, "DejaVu");
    std::string loaded = testing::internal::GetCapturedStdout();
    EXPECT_NE(loaded.find(", DejaVu] Loaded successfully (DejaVu Sans, 24 px)"), std::string::npos)
        << loaded;
    font_bytes.assign(font_bytes.size(), 0); // the library keeps its own copy
    draw_text(font, "#", Vector2{30, 0}, Vector4{1, 1, 1, 1});
    free_font(font);
    free_font(nullptr);
    free_texture(0);
    free_render_target(nullptr);
    flush_batches();

    EXPECT_EQ(read(0, 0, 4, 4), first);
    EXPECT_EQ(read(10, 0, 4, 4), second);
    Pixels green = read(20, 0, 4, 4);
    for (size_t i = 0; i < green.size(); i += 4) {
        EXPECT_EQ(green[i + 1], 255) << "texel " << i / 4;
    }
    int lit = 0;
    for (uint8_t value : read(30, 0, 20, 30)) lit += value > 128;
    EXPECT_GT(lit, 20) << "the '#' queued before free_font was not drawn";
    free_texture(reused);
}

// Faults: a sampling change to the value the texture has ending a run; a filter change not ending
// the run it applies after (the sprites before it then sampled nearest too).
TEST_F(Lifetimes, SamplingChangesEndARunOnlyWhenTheyChangeSomething) {
    Pixels pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    GLuint t = quiet_texture(2, 1, pixels.data()); // nearest
    flush_batches();
    // Two texels stretched over 8 pixels: linear filtering blends them in the middle.
    draw_sprite(t, Rect{0, 0, 2, 1}, Vector2{4, 50.5f}, Vector2{8, 1}, Vector4{1, 1, 1, 1});
    set_texture_filter(t, FILTER_NEAREST);
    set_texture_wrap(t, WRAP_CLAMP);
    set_texture_filter(t, FILTER_LINEAR);
    draw_sprite(t, Rect{0, 0, 2, 1}, Vector2{4, 52.5f}, Vector2{8, 1}, Vector4{1, 1, 1, 1});
    flush_batches();
    EXPECT_EQ(frame_stats().breaks.resource, 1u);
    Pixels nearest = read(0, 50, 8, 1), linear = read(0, 52, 8, 1);
    EXPECT_EQ(nearest[3 * 4], 255);     // still red at the fourth pixel
    EXPECT_EQ(nearest[4 * 4 + 2], 255); // blue from the fifth
    EXPECT_GT(linear[3 * 4 + 2], 40);   // blended
    EXPECT_LT(linear[3 * 4], 215);
    free_texture(t);
}

} // namespace
