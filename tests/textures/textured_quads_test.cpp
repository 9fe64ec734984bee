// Textured quads against the driver: the vertices and texture units a queued quad takes, when the
// batch flushes for want of units, and what the frame shows (orientation, per-unit sampling,
// flush order over coloured quads, the tint).
#include "gl.h"
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Tests here change max_textures and the renderers' batches; vt::GlStateTest puts them back.
class TexturedQuads : public vt::GlStateTest {
  protected:
    // Once per process: the batches set up here are part of what each test starts from.
    static void SetUpTestSuite() {
        if (texture_quad_batch == nullptr) {
            setup_quads();
            setup_textures();
        }
    }
    void SetUp() override {
        flush_batches(); // every test starts on an empty batch at unit 0
        vt::upload_test_camera();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // A texture made through load_texture from a PNG written for the test.
    GLuint texture_of(int width, int height, const std::vector<uint8_t> &rgba) {
        static const std::string dir = vt::make_temp_dir("textured-quads");
        std::string path = dir + "/" + std::to_string(images_++) + ".png";
        vt::write_file(path, vt::png_file(width, height, vt::png_rgba, rgba));
        testing::internal::CaptureStdout();
        GLuint texture = load_texture(path.c_str());
        testing::internal::GetCapturedStdout();
        return texture;
    }
    GLuint solid(uint8_t r, uint8_t g, uint8_t b) { return texture_of(1, 1, {r, g, b, 255}); }

    static const TextureQuadVertex &queued(uint32_t index) {
        return reinterpret_cast<const TextureQuadVertex *>(texture_quad_batch->vertices)[index];
    }
    static float next_texture_slot() { return *static_cast<const float *>(texture_quad_batch->user_data); }
    static GLuint bound_to(GLuint unit) {
        GLint texture = -1;
        glGetIntegeri_v(GL_TEXTURE_BINDING_2D, unit, &texture);
        return static_cast<GLuint>(texture);
    }

    int images_ = 0;
};

constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

// Faults: the model matrix composed in the wrong order, texcoords not paired with the unit quad's
// vertices, the slot or colour not written, the texture bound at flush time or to another unit.
TEST_F(TexturedQuads, FirstQuadAfterAFlushTakesUnitZeroWithTheUnitQuadsVertices) {
    GLuint texture = solid(10, 20, 30);
    Vector4 tint = {0.25f, 0.5f, 0.75f, 1.0f};
    draw_texture(texture, Vector2{50.0f, 50.0f}, Vector2{100.0f, 100.0f}, tint);

    ASSERT_EQ(texture_quad_batch->vertex_count, 6u);
    const float positions[6][3] = {{0, 100, 0}, {0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 0, 0}, {100, 100, 0}};
    const float texcoords[6][2] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (uint32_t i = 0; i < 6; i++) {
        const TextureQuadVertex &vertex = queued(i);
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_EQ(vertex.position.x, positions[i][0]);
        EXPECT_EQ(vertex.position.y, positions[i][1]);
        EXPECT_EQ(vertex.position.z, positions[i][2]);
        EXPECT_EQ(vertex.texcoord.x, texcoords[i][0]);
        EXPECT_EQ(vertex.texcoord.y, texcoords[i][1]);
        EXPECT_EQ(vertex.colour.x, tint.x);
        EXPECT_EQ(vertex.colour.y, tint.y);
        EXPECT_EQ(vertex.colour.z, tint.z);
        EXPECT_EQ(vertex.colour.w, tint.w);
        EXPECT_EQ(vertex.slot, 0.0f);
    }
    EXPECT_EQ(bound_to(0), texture);
    EXPECT_EQ(next_texture_slot(), 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Fault: reusing the unit of a texture already bound in the batch (each quad takes a new unit).
TEST_F(TexturedQuads, SameTextureTwiceTakesUnitsZeroAndOne) {
    GLuint texture = solid(1, 2, 3);
    draw_texture(texture, Vector2{50.0f, 50.0f}, Vector2{10.0f, 10.0f}, white);
    draw_texture(texture, Vector2{80.0f, 50.0f}, Vector2{10.0f, 10.0f}, white);
    ASSERT_EQ(texture_quad_batch->vertex_count, 12u);
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(queued(i).slot, i < 6 ? 0.0f : 1.0f) << "vertex " << i;
    EXPECT_EQ(bound_to(0), texture);
    EXPECT_EQ(bound_to(1), texture);
    EXPECT_EQ(next_texture_slot(), 2.0f);
}

// What the driver reports as GL_MAX_TEXTURE_IMAGE_UNITS while reporting_units stands in for
// glad's glGetIntegerv; every other query goes to the driver.
GLint reported_units = 0;
PFNGLGETINTEGERVPROC driver_get_integerv = nullptr;
void GLAD_API_PTR reporting_units(GLenum name, GLint *data) {
    if (name == GL_MAX_TEXTURE_IMAGE_UNITS) {
        *data = reported_units;
        return;
    }
    driver_get_integerv(name, data);
}

// Fault: a clamp that is missing, has another threshold, or touches a count of 32 or fewer.
// llvmpipe reports exactly 32 units, so the driver's report is the test's input here.
TEST_F(TexturedQuads, MaxTexturesIsTheDriversUnitCountAtMost32) {
    const std::pair<GLint, int32_t> cases[] = {{16, 16}, {33, 32}, {192, 32}};
    for (auto [reported, expected] : cases) {
        reported_units = reported;
        driver_get_integerv = glad_glGetIntegerv;
        glad_glGetIntegerv = reporting_units;
        setup_textures();
        glad_glGetIntegerv = driver_get_integerv;
        EXPECT_EQ(max_textures, expected) << "driver reporting " << reported << " units";
    }
}

class TextureUnitLimit : public TexturedQuads, public testing::WithParamInterface<int32_t> {};

// Faults: flushing one quad late (> instead of >=) or early, flushing more or fewer vertices than
// the queued quads, the quad that caused the flush not starting again at unit 0.
TEST_P(TextureUnitLimit, QuadBeyondTheLimitFlushesTheQueuedOnesInOneDraw) {
    int32_t limit = GetParam();
    ASSERT_LE(limit, max_textures) << "the driver offers fewer units than the case needs";
    max_textures = limit; // as a driver reporting this many would leave it
    GLuint first = solid(50, 60, 70);
    GLuint last = solid(80, 90, 100);

    uint32_t draw_calls = texture_quad_batch->draw_calls;
    uint32_t vertices_drawn = texture_quad_batch->vertices_drawn;
    GLuint64 while_filling = vt::primitives_generated([&] {
        for (int32_t i = 0; i < limit; i++) {
            draw_texture(first, Vector2{100.0f + i, 100.0f}, Vector2{20.0f, 20.0f}, white);
        }
    });
    EXPECT_EQ(while_filling, 0u);
    EXPECT_EQ(texture_quad_batch->vertex_count, static_cast<uint32_t>(6 * limit));
    EXPECT_EQ(next_texture_slot(), static_cast<float>(limit));
    EXPECT_EQ(queued(6 * limit - 1).slot, static_cast<float>(limit - 1));

    GLuint64 on_the_extra_quad = vt::primitives_generated(
        [&] { draw_texture(last, Vector2{300.0f, 300.0f}, Vector2{20.0f, 20.0f}, white); });
    EXPECT_EQ(on_the_extra_quad, static_cast<GLuint64>(2 * limit));
    EXPECT_EQ(texture_quad_batch->draw_calls, draw_calls + 1);
    EXPECT_EQ(texture_quad_batch->vertices_drawn, vertices_drawn + 6 * limit);
    EXPECT_EQ(texture_quad_batch->vertex_count, 6u);
    EXPECT_EQ(queued(0).slot, 0.0f);
    EXPECT_EQ(queued(0).position.x, 290.0f);
    EXPECT_EQ(bound_to(0), last);
    EXPECT_EQ(next_texture_slot(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Limits, TextureUnitLimit, testing::Values(32, 16),
                         [](const testing::TestParamInfo<int32_t> &param) {
                             return std::to_string(param.param) + "Units";
                         });

// Fault: the end-of-frame flush not freeing the units, so the next frame would start mid-range.
TEST_F(TexturedQuads, FlushBatchesStartsTheNextFrameAtUnitZero) {
    GLuint texture = solid(5, 5, 5);
    for (int i = 0; i < 3; i++) draw_texture(texture, Vector2{50.0f, 50.0f}, Vector2{10.0f, 10.0f}, white);
    EXPECT_EQ(next_texture_slot(), 3.0f);
    flush_batches();
    EXPECT_EQ(next_texture_slot(), 0.0f);
    EXPECT_EQ(texture_quad_batch->draw_calls, 1u);
    EXPECT_EQ(texture_quad_batch->vertices_drawn, 18u);
    draw_texture(texture, Vector2{50.0f, 50.0f}, Vector2{10.0f, 10.0f}, white);
    EXPECT_EQ(queued(0).slot, 0.0f);
}

void expect_pixel(int x, int y, int r, int g, int b, int tolerance = 4) {
    std::vector<uint8_t> pixel = vt::read_pixel(x, y);
    EXPECT_TRUE(vt::near_rgba(pixel.data(), r, g, b, tolerance))
        << "at (" << x << ", " << y << "): " << int(pixel[0]) << ", " << int(pixel[1]) << ", "
        << int(pixel[2]) << "; expected " << r << ", " << g << ", " << b;
}

// Faults: the image drawn upside down or mirrored (texcoords, row order or camera disagreeing).
TEST_F(TexturedQuads, ImageIsDrawnUprightNotMirrored) {
    GLuint texture = texture_of(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    draw_texture(texture, Vector2{200.0f, 200.0f}, Vector2{100.0f, 100.0f}, white);
    flush_batches();
    // Sampled between each texel's centre and the quad's edge, where clamping keeps it pure.
    expect_pixel(165, 165, 255, 0, 0);     // top left
    expect_pixel(235, 165, 0, 255, 0);     // top right
    expect_pixel(165, 235, 0, 0, 255);     // bottom left
    expect_pixel(235, 235, 255, 255, 255); // bottom right
    expect_pixel(140, 200, 0, 0, 0);       // outside the quad
}

// Faults: the fragment shader sampling one unit for every quad, or the wrong unit for some slot:
// each of 32 quads in one draw call shows its own texture.
TEST_F(TexturedQuads, EachQuadOfOneDrawCallSamplesItsOwnUnit) {
    ASSERT_EQ(max_textures, 32) << "this case fills all 32 sampler slots";
    auto colour = [](int i) {
        return std::vector<int>{8 * i, 255 - 8 * i, (37 * i) % 256};
    };
    for (int i = 0; i < 32; i++) {
        std::vector<int> c = colour(i);
        GLuint texture = solid(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]));
        draw_texture(texture, Vector2{50.0f + 100.0f * (i % 8), 50.0f + 100.0f * (i / 8)},
                     Vector2{60.0f, 60.0f}, white);
    }
    GLuint64 primitives = vt::primitives_generated([] { flush_batches(); });
    EXPECT_EQ(primitives, 64u);
    EXPECT_EQ(texture_quad_batch->draw_calls, 1u);
    EXPECT_EQ(texture_quad_batch->vertices_drawn, 192u);
    for (int i = 0; i < 32; i++) {
        SCOPED_TRACE("slot " + std::to_string(i));
        std::vector<int> c = colour(i);
        expect_pixel(50 + 100 * (i % 8), 50 + 100 * (i / 8), c[0], c[1], c[2], 2);
    }
}

// Fault: drawing in call order; the coloured batch, registered first, is flushed first, so a
// textured quad covers a coloured quad queued after it.
TEST_F(TexturedQuads, TexturedQuadsCoverColouredQuadsQueuedAfterThem) {
    GLuint red = solid(255, 0, 0);
    draw_texture(red, Vector2{400.0f, 300.0f}, Vector2{100.0f, 100.0f}, white);
    draw_quad(Vector2{400.0f, 300.0f}, Vector2{200.0f, 200.0f}, Vector4{0.0f, 1.0f, 0.0f, 1.0f});
    flush_batches();
    expect_pixel(400, 300, 255, 0, 0);
    expect_pixel(310, 300, 0, 255, 0); // the coloured quad's rim, outside the texture
}

struct TintCase {
    const char *name;
    Vector4 tint;
    int r, g, b; // over the black clear colour, texel (200, 100, 255)
};

void PrintTo(const TintCase &tint, std::ostream *out) { *out << tint.name; }

class TextureTint : public TexturedQuads, public testing::WithParamInterface<TintCase> {};

// Faults: the tint ignored, added instead of multiplied, or its alpha not reaching the blending.
TEST_P(TextureTint, TintMultipliesTheTexel) {
    const TintCase &c = GetParam();
    GLuint texture = solid(200, 100, 255);
    draw_texture(texture, Vector2{400.0f, 300.0f}, Vector2{50.0f, 50.0f}, c.tint);
    flush_batches();
    expect_pixel(400, 300, c.r, c.g, c.b);
}

INSTANTIATE_TEST_SUITE_P(Tints, TextureTint,
                         testing::Values(TintCase{"White", {1.0f, 1.0f, 1.0f, 1.0f}, 200, 100, 255},
                                         TintCase{"PerChannel", {0.5f, 1.0f, 0.25f, 1.0f}, 100, 100, 64},
                                         TintCase{"HalfAlpha", {1.0f, 1.0f, 1.0f, 0.5f}, 100, 50, 128}),
                         [](const testing::TestParamInfo<TintCase> &param) { return param.param.name; });

} // namespace
