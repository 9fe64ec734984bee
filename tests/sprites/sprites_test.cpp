// Sprites on the real driver: what a region, a mirror, texture 0, call order, a transform, a
// tint and an all-white run put on screen (nearest filtering on a small sheet, pixels read back);
// which program draws a run under which camera; how many draw calls runs of one texture take and
// what frame_stats reports for them; layering over the other batches when a run is drawn early;
// textured quads keeping their units across sprite flushes; texture names deleted and handed out
// again; bad input; and the assertions.
#include "gl.h"
#include "gl_calls.h"
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

// Whether this run of the suite forces the choices a GPU gets (VANTREL_DRIVER=hardware, as the
// hardware.* tests run); otherwise llvmpipe gets the software rasteriser's.
bool hardware_forced() {
    const char *driver = std::getenv("VANTREL_DRIVER");
    return driver != nullptr && std::strcmp(driver, "hardware") == 0;
}

struct Rgb {
    int r, g, b;
};
std::ostream &operator<<(std::ostream &out, Rgb c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The sheet: 4x2 texels, two cells of 2x2. Cell 0 (x 0..2) and cell 1 (x 2..4), each texel its
// own colour, rows top to bottom.
const Rgb sheet_texels[2][4] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 255, 255}, {255, 0, 255}},
    {{0, 0, 255}, {255, 255, 255}, {255, 255, 0}, {128, 64, 32}},
};
Rgb cell_texel(int cell, int column, int row) {
    return sheet_texels[row][2 * cell + column];
}
std::vector<uint8_t> sheet_rgba() {
    std::vector<uint8_t> rgba;
    for (const auto &row : sheet_texels) {
        for (Rgb c : row) {
            rgba.insert(rgba.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
        }
    }
    return rgba;
}

// Every test sets the renderers up afresh, as a program does once, and vt::GlStateTest puts the
// registry back afterwards; sprite_batch, this file's own global, is put back here.
class Sprites : public vt::GlStateTest {
  protected:
    Sprites() : sprite_batch_(sprite_batch) {
        setup_quads();
        setup_textures();
        setup_sprites();
        vt::upload_test_camera();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~Sprites() override { sprite_batch = sprite_batch_; }

    // A texture made through load_texture from a PNG written for the test, filtered nearest so
    // every texel shows as its own block.
    GLuint texture_of(int width, int height, const std::vector<uint8_t> &rgba) {
        static const std::string dir = vt::make_temp_dir("sprites");
        static int images = 0;
        std::string path = dir + "/" + std::to_string(images++) + ".png";
        vt::write_file(path, vt::png_file(width, height, vt::png_rgba, rgba));
        testing::internal::CaptureStdout();
        GLuint texture = load_texture(path.c_str());
        testing::internal::GetCapturedStdout();
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }
    GLuint sheet() { return texture_of(4, 2, sheet_rgba()); }
    GLuint solid(uint8_t r, uint8_t g, uint8_t b) { return texture_of(1, 1, {r, g, b, 255}); }

  private:
    Batch *sprite_batch_;
};

void expect_pixel(int x, int y, Rgb expected, int tolerance = 2) {
    std::vector<uint8_t> pixel = vt::read_pixel(x, y);
    EXPECT_TRUE(vt::near_rgba(pixel.data(), expected.r, expected.g, expected.b, tolerance))
        << "at (" << x << ", " << y << "): " << Rgb{pixel[0], pixel[1], pixel[2]} << "; expected "
        << expected;
}

// The four texel blocks of a 2x2 cell drawn as a 100x100 sprite centred on (cx, cy): `at(column,
// row)` names which texel of the cell each screen quadrant must show.
template <typename F>
void expect_quadrants(int cx, int cy, F &&at) {
    for (int row = 0; row < 2; row++) {
        for (int column = 0; column < 2; column++) {
            SCOPED_TRACE("quadrant column " + std::to_string(column) + " row " +
                         std::to_string(row));
            expect_pixel(cx - 25 + 50 * column, cy - 25 + 50 * row, at(column, row));
        }
    }
}

struct RegionCase {
    const char *name;
    Rect region;
    int cell;
    bool mirror_x, mirror_y;
};
void PrintTo(const RegionCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteRegion : public Sprites, public testing::WithParamInterface<RegionCase> {};

// Faults: texels read as coordinates without dividing by the texture's size, the region's y
// counted from the bottom, the image upside down, a negative extent moving the region to
// x - |width| instead of mirroring it in place, or mirroring the wrong axis.
TEST_P(SpriteRegion, DrawsItsCellUprightOrMirrored) {
    const RegionCase &c = GetParam();
    draw_sprite(sheet(), c.region, Vector2{200.0f, 200.0f}, Vector2{100.0f, 100.0f}, white);
    flush_batches();
    expect_quadrants(200, 200, [&](int column, int row) {
        return cell_texel(c.cell, c.mirror_x ? 1 - column : column, c.mirror_y ? 1 - row : row);
    });
    expect_pixel(140, 200, Rgb{0, 0, 0}); // outside the sprite
}

INSTANTIATE_TEST_SUITE_P(
    Regions, SpriteRegion,
    testing::Values(RegionCase{"FirstCell", {0, 0, 2, 2}, 0, false, false},
                    RegionCase{"SecondCell", {2, 0, 2, 2}, 1, false, false},
                    RegionCase{"NegativeWidth", {2, 0, -2, 2}, 1, true, false},
                    RegionCase{"NegativeHeight", {0, 0, 2, -2}, 0, false, true},
                    RegionCase{"BothNegative", {2, 0, -2, -2}, 1, true, true}),
    [](const testing::TestParamInfo<RegionCase> &param) { return param.param.name; });

// Faults: the transform form ignoring the matrix's rotation, or applying it to the texture
// coordinates instead of the corners. Each texel's centre in the unit quad (+-0.25), taken
// through the same matrix, must show that texel.
TEST_F(Sprites, TransformFormAppliesTheMatrixToTheRegion) {
    const float angle = 1.5707964f; // a quarter turn
    Matrix rotation = MatrixIdentity();
    rotation.m0 = std::cos(angle);
    rotation.m4 = -std::sin(angle);
    rotation.m1 = std::sin(angle);
    rotation.m5 = std::cos(angle);
    Matrix transform = MatrixMultiply(MatrixMultiply(MatrixScale(120.0f, 80.0f, 1.0f), rotation),
                                      MatrixTranslate(300.0f, 250.0f, 0.0f));
    draw_sprite_trans(sheet(), Rect{2, 0, 2, 2}, transform, white);
    flush_batches();
    for (int row = 0; row < 2; row++) {
        for (int column = 0; column < 2; column++) {
            Vector3 centre = Vector3Transform(
                Vector3{-0.25f + 0.5f * column, -0.25f + 0.5f * row, 0}, transform);
            SCOPED_TRACE("texel column " + std::to_string(column) + " row " + std::to_string(row));
            expect_pixel(static_cast<int>(centre.x), static_cast<int>(centre.y),
                         cell_texel(1, column, row));
        }
    }
}

// Faults: texture 0 sampling whatever the unit last held instead of drawing the tint, and solid
// sprites drawn out of call order (as a separate batch or run sorted apart would be).
TEST_F(Sprites, TextureZeroIsSolidAndLaterSpritesAreDrawnOnTop) {
    GLuint red = solid(255, 0, 0);
    draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{200, 200}, white);
    draw_sprite(0, Rect{123, 45, 6, 7}, Vector2{400, 300}, Vector2{100, 100}, Vector4{0, 0, 1, 1});
    draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{20, 20}, Vector4{0.5f, 1, 1, 1});
    flush_batches();
    expect_pixel(310, 300, Rgb{255, 0, 0}); // the first sprite's rim
    expect_pixel(360, 300, Rgb{0, 0, 255}); // the solid sprite over it
    expect_pixel(400, 300, Rgb{128, 0, 0}); // the last, tinted, on top
}

struct TintCase {
    const char *name;
    Vector4 tint;
    Rgb expected; // texel (200, 100, 255) over the black clear colour
};
void PrintTo(const TintCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteTint : public Sprites, public testing::WithParamInterface<TintCase> {};

// Faults: the tint ignored, its bytes read unscaled or in the wrong order, its alpha not reaching
// the blending, or an out-of-range, infinite or NaN channel wrapping round in the byte conversion.
TEST_P(SpriteTint, TintMultipliesTheTexel) {
    const TintCase &c = GetParam();
    draw_sprite(solid(200, 100, 255), Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{50, 50}, c.tint);
    flush_batches();
    expect_pixel(400, 300, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tints, SpriteTint,
    testing::Values(
        TintCase{"White", {1, 1, 1, 1}, {200, 100, 255}},
        TintCase{"PerChannel", {0.5f, 1, 0.25f, 1}, {100, 100, 64}},
        TintCase{"HalfAlpha", {1, 1, 1, 0.5f}, {100, 50, 128}},
        // Out of range: clamped; NaN: 0.
        TintCase{"Clamped", {2, 1, -1, 1}, {200, 100, 0}},
        TintCase{"NaNIsZero", {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1}, {0, 100, 255}},
        // Beyond any integer: still clamped to 1 and to 0, not wrapped by the conversion.
        TintCase{"InfinitiesClamped",
                 {std::numeric_limits<float>::infinity(), 1e30f, -std::numeric_limits<float>::infinity(), 1},
                 {200, 100, 0}}),
    [](const testing::TestParamInfo<TintCase> &param) { return param.param.name; });

struct WhiteRunCase {
    const char *name;
    Vector4 last_tint;  // the third of three sprites; the first two are white
    bool untinted;      // the run is drawn without the tint
    Rgb last_expected;  // texel (200, 100, 255) under that tint, over the black clear colour
};
void PrintTo(const WhiteRunCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteWhiteRun : public Sprites, public testing::WithParamInterface<WhiteRunCase> {};

// The program the frame's sprite draw was made with: the last one used before the sprite batch's
// glMultiDrawArrays (no other batch draws that way).
GLuint sprite_draw_program(const vt::GlCallRecorder &recorder) {
    GLuint program = 0;
    for (const std::string &call : recorder.calls) {
        if (call.rfind("glUseProgram(", 0) == 0) {
            program = static_cast<GLuint>(std::stoul(call.substr(13)));
        }
        if (call.rfind("glMultiDrawArrays(", 0) == 0) {
            return program;
        }
    }
    ADD_FAILURE() << "no sprite draw recorded";
    return 0;
}

// Faults: a run holding one tinted sprite drawn without the tint (that sprite shows the bare
// texel), a tint that only clamps to white or an alpha just below one judged by the float rather
// than the byte drawn, an all-white run drawn through the tint on llvmpipe (the same pixels, a
// tenth more fill), or drawn without it where the hardware choices are forced (a program change
// a GPU does not need).
TEST_P(SpriteWhiteRun, AllWhiteRunsDrawWithoutTheTint) {
    const WhiteRunCase &c = GetParam();
    GLuint texture = solid(200, 100, 255);
    vt::GlCallRecorder recorder;
    draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{200, 300}, Vector2{50, 50}, white);
    draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{400, 300}, Vector2{50, 50}, white);
    draw_sprite(texture, Rect{0, 0, 1, 1}, Vector2{600, 300}, Vector2{50, 50}, c.last_tint);
    flush_batches();
    GLuint program = sprite_draw_program(recorder);
    if (c.untinted && !hardware_forced()) {
        EXPECT_NE(program, sprite_batch->program);
        EXPECT_NE(program, 0u);
    } else {
        EXPECT_EQ(program, sprite_batch->program);
    }
    expect_pixel(200, 300, {200, 100, 255});
    expect_pixel(400, 300, {200, 100, 255});
    expect_pixel(600, 300, c.last_expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tints, SpriteWhiteRun,
    testing::Values(WhiteRunCase{"AllWhite", {1, 1, 1, 1}, true, {200, 100, 255}},
                    WhiteRunCase{"ClampedToWhite", {2, 5, 1e30f, 1}, true, {200, 100, 255}},
                    WhiteRunCase{"OneTinted", {1, 0.5f, 1, 1}, false, {200, 50, 255}},
                    // 0.999 packs to 255 and draws white; 0.99 packs to 252.
                    WhiteRunCase{"AlphaRoundingToOne", {1, 1, 1, 0.999f}, true, {200, 100, 255}},
                    WhiteRunCase{"AlphaBelowOne", {1, 1, 1, 0.99f}, false, {198, 99, 252}}),
    [](const testing::TestParamInfo<WhiteRunCase> &param) { return param.param.name; });

class SpriteCamera : public Sprites, public testing::WithParamInterface<Vector4> {};

// Faults: draws under a program's own block interpolated without perspective (that block may
// hold any projection: the texture would warp along each triangle's diagonal), the library's
// camera not recognised once the program's block was bound in between, or the affine programs
// drawing other pixels than the perspective ones where w is 1; and, with the hardware choices
// forced, the library's camera still drawn with a second program.
TEST_P(SpriteCamera, OnlyTheLibrarysCameraDrawsWithoutPerspective) {
    const Vector4 tint = GetParam();
    GLuint texture = texture_of(2, 1, {250, 0, 0, 255, 0, 0, 250, 255});
    // One sprite of the texture's two texels, 100 wide: which program drew it, and its pixels.
    auto draw = [&](const char *camera) {
        SCOPED_TRACE(camera);
        vt::GlCallRecorder recorder;
        glClear(GL_COLOR_BUFFER_BIT);
        draw_sprite(texture, Rect{0, 0, 2, 1}, Vector2{400, 300}, Vector2{100, 40}, tint);
        flush_batches();
        expect_pixel(375, 300, {int(250 * tint.x), 0, 0});
        expect_pixel(425, 300, {0, 0, int(250 * tint.z)});
        return sprite_draw_program(recorder);
    };
    GLint own_block = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &own_block);
    GLuint raw = draw("the program's own block");
    set_camera(Camera2D{}); // the same mapping: one unit per pixel, y down
    GLuint library = draw("the library's camera");
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, static_cast<GLuint>(own_block));
    GLuint again = draw("the program's own block again");
    if (hardware_forced()) {
        EXPECT_EQ(library, raw) << "hardware choices: every camera draws with perspective";
    } else {
        EXPECT_NE(library, raw) << "llvmpipe: the library's camera draws without perspective";
    }
    EXPECT_EQ(again, raw) << "the program's own block keeps perspective";
}

INSTANTIATE_TEST_SUITE_P(Tints, SpriteCamera,
                         testing::Values(Vector4{1, 1, 1, 1}, Vector4{0.5f, 1, 0.5f, 1}),
                         [](const testing::TestParamInfo<Vector4> &param) {
                             return param.param.x == 1.0f ? std::string("White")
                                                          : std::string("Tinted");
                         });

// The draw calls every batch registered before the sprite batch adds to a frame: one each, empty.
uint32_t other_batches() {
    return static_cast<uint32_t>(batches.count - 1);
}

// The recorded binds of a texture to the sprites' unit.
size_t sprite_unit_binds(const vt::GlCallRecorder &recorder) {
    std::string prefix = "glBindTextureUnit(" + std::to_string(sprite_texture_unit) + ", ";
    size_t n = 0;
    for (const std::string &call : recorder.calls) {
        n += call.compare(0, prefix.size(), prefix) == 0;
    }
    return n;
}

struct RunCase {
    const char *name;
    int sprites;
    int textures;        // used in turn, one sprite each
    bool alternate_tint; // every other sprite tinted, the rest white
    uint32_t sprite_draws;
};
void PrintTo(const RunCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteRuns : public Sprites, public testing::WithParamInterface<RunCase> {};

// Faults: a flush per sprite or per few hundred (the textured quads' limits), a texture change
// that does not end the run, a run ending without one (a tint change, say), frame_stats missing
// the early flushes or the other batches' empty ones, or not agreeing with the draws the driver
// received; a run's bind to unit 32 skipped because the unit held that name before (the name may
// have been deleted and handed out again since), or a bind for an empty flush.
TEST_P(SpriteRuns, OneDrawCallPerRunOfOneTexture) {
    const RunCase &c = GetParam();
    std::vector<GLuint> textures;
    for (int t = 0; t < c.textures; t++) {
        textures.push_back(solid(uint8_t(40 * t), 100, 200));
    }
    vt::GlCallRecorder recorder;
    GLuint64 triangles = vt::primitives_generated([&] {
        for (int i = 0; i < c.sprites; i++) {
            Vector4 tint = c.alternate_tint && i % 2 == 1 ? Vector4{1, 1, 1, 0.5f} : white;
            draw_sprite(textures[i % c.textures], Rect{0, 0, 1, 1},
                        Vector2{float(i % 700) + 50, float(i % 500) + 50}, Vector2{2, 2}, tint);
        }
        flush_batches();
    });
    EXPECT_EQ(triangles, static_cast<GLuint64>(2 * c.sprites));
    size_t draws = recorder.count("glMultiDrawArrays") + recorder.count("glDrawArrays");
    EXPECT_EQ(draws, other_batches() + c.sprite_draws);
    FrameStats stats = frame_stats();
    EXPECT_EQ(stats.draw_calls, other_batches() + c.sprite_draws);
    EXPECT_EQ(stats.vertices, sprite_record_vertices * c.sprites);
    EXPECT_EQ(sprite_batch->draw_calls, 1u) << "the batch counters describe the final flush";
    EXPECT_EQ(sprite_unit_binds(recorder), c.sprite_draws) << "one bind a run drawn";

    // The next frame reports itself alone.
    flush_batches();
    EXPECT_EQ(frame_stats().draw_calls, other_batches() + 1);
    EXPECT_EQ(frame_stats().vertices, 0u);
    EXPECT_EQ(sprite_unit_binds(recorder), c.sprite_draws) << "an empty flush binds nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SpriteRuns,
    testing::Values(RunCase{"ThousandsFromOneTexture", int(sprites_per_draw), 1, false, 1},
                    RunCase{"OneBeyondTheCapacity", int(sprites_per_draw) + 1, 1, false, 2},
                    RunCase{"TwoTexturesAlternating", 100, 2, false, 100},
                    // The tint is per instance: changing it never ends a run.
                    RunCase{"WhiteAndTintedAlternating", 100, 1, true, 1}),
    [](const testing::TestParamInfo<RunCase> &param) { return param.param.name; });

// Faults: a sprite flush binding its texture to one of units 0 to 31, where the textured quads
// queued before it were bound and are drawn only at flush_batches.
TEST_F(Sprites, TexturedQuadsKeepTheirUnitsAcrossSpriteFlushes) {
    const Rgb colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; i++) {
        draw_texture(solid(uint8_t(colours[i].r), uint8_t(colours[i].g), uint8_t(colours[i].b)),
                     Vector2{100.0f + 100 * i, 100}, Vector2{50, 50}, white);
    }
    GLint units_before[32], units_after[32];
    for (GLuint unit = 0; unit < 32; unit++) {
        glGetIntegeri_v(GL_TEXTURE_BINDING_2D, unit, &units_before[unit]);
    }
    GLuint yellow = solid(255, 255, 0), magenta = solid(255, 0, 255);
    draw_sprite(yellow, Rect{0, 0, 1, 1}, Vector2{100, 400}, Vector2{50, 50}, white);
    draw_sprite(magenta, Rect{0, 0, 1, 1}, Vector2{200, 400}, Vector2{50, 50},
                white); // flushes yellow
    draw_sprite(yellow, Rect{0, 0, 1, 1}, Vector2{300, 400}, Vector2{50, 50},
                white); // flushes magenta
    for (GLuint unit = 0; unit < 32; unit++) {
        glGetIntegeri_v(GL_TEXTURE_BINDING_2D, unit, &units_after[unit]);
        EXPECT_EQ(units_after[unit], units_before[unit]) << "unit " << unit;
    }
    flush_batches();
    for (int i = 0; i < 3; i++) {
        expect_pixel(100 + 100 * i, 100, colours[i]);
    }
    expect_pixel(100, 400, Rgb{255, 255, 0});
    expect_pixel(200, 400, Rgb{255, 0, 255});
    expect_pixel(300, 400, Rgb{255, 255, 0});
}

// Every glMultiDrawArrays while alive, as the (first, count) of each of its sub-draws: the
// recorder shows the arrays only as pointers.
struct MultiDrawSpy {
    using SubDraws = std::vector<std::pair<GLint, GLsizei>>;
    std::vector<SubDraws> calls;

    MultiDrawSpy() : real_(glad_glMultiDrawArrays) {
        real = real_;
        active = &calls;
        glad_glMultiDrawArrays = spy;
    }
    ~MultiDrawSpy() {
        glad_glMultiDrawArrays = real_;
        active = nullptr;
    }
    MultiDrawSpy(const MultiDrawSpy &) = delete;
    MultiDrawSpy &operator=(const MultiDrawSpy &) = delete;

  private:
    static inline PFNGLMULTIDRAWARRAYSPROC real = nullptr;
    static inline std::vector<SubDraws> *active = nullptr;
    static void GLAPIENTRY spy(GLenum mode, const GLint *firsts, const GLsizei *counts,
                               GLsizei draws) {
        SubDraws sub_draws;
        for (GLsizei i = 0; i < draws; i++) {
            sub_draws.emplace_back(firsts[i], counts[i]);
        }
        active->push_back(sub_draws);
        real(mode, firsts, counts, draws);
    }
    PFNGLMULTIDRAWARRAYSPROC real_;
};

class SpriteSubmission : public Sprites, public testing::WithParamInterface<int> {};

// Faults: a sprite run drawn as instances, or in sub-draws of more than 4092 vertices or of a
// count that is no multiple of six (llvmpipe then cuts sprites apart at its 4095-vertex
// segments and rasterises them as two triangles), sub-draws that skip or repeat vertices, or a
// run counted in frame_stats as more than one draw call.
TEST_P(SpriteSubmission, RunsAreOrdinaryDrawsOfWholeSpritesWithinTheLimit) {
    const int sprites = GetParam();
    GLuint texture = solid(0, 200, 100);
    vt::GlCallRecorder recorder;
    MultiDrawSpy spy;
    GLuint64 triangles = vt::primitives_generated([&] {
        for (int i = 0; i < sprites; i++) {
            draw_sprite(texture, Rect{0, 0, 1, 1},
                        Vector2{float(i % 700) + 50, float(i / 700 % 500) + 50}, Vector2{1, 1},
                        white);
        }
        flush_batches();
    });
    EXPECT_EQ(triangles, static_cast<GLuint64>(2 * sprites));
    EXPECT_EQ(recorder.count("glDrawArraysInstanced"), 0u);
    EXPECT_EQ(recorder.count("glDrawArraysInstancedBaseInstance"), 0u);
    uint32_t runs = (uint32_t(sprites) + sprites_per_draw - 1) / sprites_per_draw;
    ASSERT_EQ(spy.calls.size(), runs);
    EXPECT_EQ(frame_stats().draw_calls, other_batches() + runs);
    int64_t drawn = 0;
    for (const MultiDrawSpy::SubDraws &call : spy.calls) {
        GLint next = 0;
        for (auto [first, count] : call) {
            EXPECT_EQ(first, next) << "sub-draws follow each other from the buffer's start";
            EXPECT_LE(count, 4092);
            EXPECT_EQ(count % 6, 0);
            next = first + count;
        }
        drawn += next;
    }
    EXPECT_EQ(drawn, 6 * sprites);
}

// One sprite; one sub-draw's worth (682 sprites, 4092 vertices) and one more; a full run; two.
INSTANTIATE_TEST_SUITE_P(Counts, SpriteSubmission,
                         testing::Values(1, 682, 683, int(sprites_per_draw),
                                         int(sprites_per_draw) + 1000));

struct PipelineFlushCase {
    const char *name;
    const char *setting; // VANTREL_DRIVER; null: unset
    bool flushes;
    bool reported; // the setting is neither kind, and set-up says so
};
void PrintTo(const PipelineFlushCase &c, std::ostream *out) {
    *out << c.name;
}

constexpr int flush_test_sprites = 8 * 1024;

// VANTREL_DRIVER as the process had it, put back after a test that sets it, so the tests after
// it in the same process run under what the suite's run asked for.
class DriverSetting {
  public:
    DriverSetting() {
        const char *now = std::getenv("VANTREL_DRIVER");
        had_ = now != nullptr;
        saved_ = now != nullptr ? now : "";
    }
    ~DriverSetting() {
        if (had_) {
            setenv("VANTREL_DRIVER", saved_.c_str(), 1);
        } else {
            unsetenv("VANTREL_DRIVER");
        }
    }
    static void set(const char *setting) {
        if (setting != nullptr) {
            setenv("VANTREL_DRIVER", setting, 1);
        } else {
            unsetenv("VANTREL_DRIVER");
        }
    }

  private:
    bool had_;
    std::string saved_;
};

class SpritePipelineFlush : public Sprites,
                            public testing::WithParamInterface<PipelineFlushCase> {
  protected:
    // The whole window after a frame of small sprites in runs of 1024, from two sheets in turn,
    // set up under `setting`, and how many glFlush calls the frame made; what set-up printed in
    // setup_log.
    std::pair<std::vector<uint8_t>, size_t> frame_under(const char *setting) {
        DriverSetting::set(setting);
        testing::internal::CaptureStdout();
        setup_sprites();
        setup_log = testing::internal::GetCapturedStdout();
        GLuint textures[2] = {sheet(), sheet()};
        glClear(GL_COLOR_BUFFER_BIT);
        vt::GlCallRecorder recorder;
        for (int i = 0; i < flush_test_sprites; i++) {
            draw_sprite(textures[i / 1024 % 2], Rect{float(i % 4), float(i / 4 % 2), 1, 1},
                        Vector2{float(i % 400) * 2 + 1, float(i / 400 % 300) * 2 + 1},
                        Vector2{2, 2}, white);
        }
        flush_batches();
        std::vector<uint8_t> pixels(800 * 600 * 4);
        glFinish();
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return {pixels, recorder.count("glFlush")};
    }

    std::string setup_log;

  private:
    DriverSetting setting_;
};

// Faults: the pipeline flush ignoring the setting, not made on llvmpipe when nothing is set (the
// renderer not recognised as a software rasteriser), made at another period than every 2048
// sprites or not at all, changing what is drawn, or a setting of neither kind taken silently.
TEST_P(SpritePipelineFlush, FlushesWhereSetAndDrawsTheSame) {
    const PipelineFlushCase &c = GetParam();
    ASSERT_NE(std::strstr(reinterpret_cast<const char *>(glGetString(GL_RENDERER)), "llvmpipe"),
              nullptr)
        << "the unset row expects llvmpipe";
    auto [pixels, flushes] = frame_under(c.setting);
    const char *line = "[OPENGL] VANTREL_DRIVER is neither hardware nor software; the driver "
                       "decides\n";
    EXPECT_EQ(setup_log.find(line) != std::string::npos, c.reported) << setup_log;
    // Eight runs of 1024 sprites: the third, the fifth and the seventh each start 2048 sprites
    // after the last flush (or after set-up, whatever was drawn before it).
    EXPECT_EQ(flushes, c.flushes ? 3u : 0u);
    // The same frame the other way round draws the same pixels.
    auto [other, other_flushes] = frame_under(c.flushes ? "hardware" : "software");
    EXPECT_EQ(other_flushes, c.flushes ? 0u : 3u);
    EXPECT_TRUE(pixels == other) << "the same sprites drew other pixels";
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        lit += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    }
    EXPECT_EQ(lit, 4u * flush_test_sprites) << "every sprite drawn, 2x2 pixels each, none overlapping";
}

// A value that is neither kind is reported and leaves the choice to the driver.
INSTANTIATE_TEST_SUITE_P(
    Settings, SpritePipelineFlush,
    testing::Values(PipelineFlushCase{"Software", "software", true, false},
                    PipelineFlushCase{"Hardware", "hardware", false, false},
                    PipelineFlushCase{"UnsetOnLlvmpipe", nullptr, true, false},
                    PipelineFlushCase{"EmptyOnLlvmpipe", "", true, false},
                    PipelineFlushCase{"UnknownOnLlvmpipe", "Hardware", true, true}),
    [](const testing::TestParamInfo<PipelineFlushCase> &param) { return param.param.name; });

struct LayerCase {
    const char *name;
    bool textured_beneath; // a textured quad beneath, else a coloured one
    bool run_ends_full;    // the red run ends with a full batch, else with a texture change
    bool quad_batch_after; // the quad is in a coloured batch registered after the sprite batch
    Rgb ring, centre;      // in red alone, and where the red and the green sprite overlap
};
void PrintTo(const LayerCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteLayers : public Sprites, public testing::WithParamInterface<LayerCase> {};

// A blue quad at P, then a red sprite over it whose run is drawn early, then a smaller green one
// on top. Faults: the red run drawn before what the batches registered before the sprite batch
// hold (the blue quad then covers it at flush_batches), or batches registered after the sprite
// batch drawn early too (their quad then lies beneath the green sprite instead of over both).
TEST_P(SpriteLayers, WhatWasQueuedBeforeASpriteLiesBeneathIt) {
    const LayerCase &c = GetParam();
    const Vector2 p = {200, 200};
    if (c.quad_batch_after) {
        push_quad(create_quad_batch(),
                  MatrixMultiply(MatrixScale(100, 100, 1), MatrixTranslate(p.x, p.y, 0)),
                  Vector4{0, 0, 1, 1});
    } else if (c.textured_beneath) {
        draw_texture(solid(0, 0, 255), p, Vector2{100, 100}, white);
    } else {
        draw_quad(p, Vector2{100, 100}, Vector4{0, 0, 1, 1});
    }
    GLuint red = solid(255, 0, 0), green = solid(0, 255, 0);
    draw_sprite(red, Rect{0, 0, 1, 1}, p, Vector2{50, 50}, white);
    int more = c.run_ends_full ? int(sprites_per_draw) - 1 : 0;
    for (int i = 0; i < more; i++) {
        draw_sprite(red, Rect{0, 0, 1, 1}, Vector2{600, 400}, Vector2{2, 2}, white);
    }
    draw_sprite(green, Rect{0, 0, 1, 1}, p, Vector2{20, 20}, white);
    flush_batches();
    expect_pixel(int(p.x) + 15, int(p.y), c.ring);
    expect_pixel(int(p.x), int(p.y), c.centre);
    expect_pixel(int(p.x) - 40, int(p.y), Rgb{0, 0, 255}); // the quad's rim
}

constexpr Rgb red_rgb = {255, 0, 0}, green_rgb = {0, 255, 0}, blue_rgb = {0, 0, 255};
INSTANTIATE_TEST_SUITE_P(
    Layers, SpriteLayers,
    testing::Values(
        LayerCase{"ColouredByTextureChange", false, false, false, red_rgb, green_rgb},
        LayerCase{"TexturedByTextureChange", true, false, false, red_rgb, green_rgb},
        LayerCase{"ColouredByFullBatch", false, true, false, red_rgb, green_rgb},
        LayerCase{"TexturedByFullBatch", true, true, false, red_rgb, green_rgb},
        // Registered after the sprites, so drawn over them all at flush_batches.
        LayerCase{"BatchRegisteredAfterStaysAbove", false, false, true, blue_rgb, blue_rgb}),
    [](const testing::TestParamInfo<LayerCase> &param) { return param.param.name; });

// Mesa hands freed names out again here: the test's environment sets force_gl_names_reuse, as
// other drivers do by default.
struct ReuseCase {
    const char *name;
    bool made_by_program; // the new texture from glCreateTextures, else from load_texture
};
void PrintTo(const ReuseCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteReusedName : public Sprites, public testing::WithParamInterface<ReuseCase> {};

// Faults: the size of the texture a name named before kept (the new sheet's texels read as the old
// 1x1 texture's, clamped to its edge), or the bind skipped because unit 32 held the name last
// (deleting the old texture emptied the unit, so the sprite draws black).
TEST_P(SpriteReusedName, DrawsWhatTheNameNowNames) {
    const ReuseCase &c = GetParam();
    GLuint old = solid(10, 20, 30);
    draw_sprite(old, Rect{0, 0, 1, 1}, Vector2{200, 200}, Vector2{100, 100}, white);
    flush_batches();
    expect_pixel(200, 200, Rgb{10, 20, 30});
    glDeleteTextures(1, &old);

    GLuint texture = 0;
    if (c.made_by_program) {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 4, 2);
        std::vector<uint8_t> rgba = sheet_rgba();
        glTextureSubImage2D(texture, 0, 0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        texture = sheet();
    }
    ASSERT_EQ(texture, old) << "the driver did not hand the freed name out again";
    glClear(GL_COLOR_BUFFER_BIT);
    draw_sprite(texture, Rect{2, 0, 2, 2}, Vector2{200, 200}, Vector2{100, 100}, white);
    flush_batches();
    expect_quadrants(200, 200, [](int column, int row) { return cell_texel(1, column, row); });
}

INSTANTIATE_TEST_SUITE_P(Reuse, SpriteReusedName,
                         testing::Values(ReuseCase{"ByLoadTexture", false},
                                         ReuseCase{"ByTheProgram", true}),
                         [](const testing::TestParamInfo<ReuseCase> &param) {
                             return param.param.name;
                         });

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct BadInputCase {
    const char *name;
    Rect region;
    Vector2 size;
    bool drawn;
    Rgb expected; // at the sprite's centre
    Vector2 position = {400, 300};
    // Through draw_sprite_trans when set: the same placement as a matrix, with these entries
    // replaced by `value`.
    std::vector<float Matrix::*> matrix_entries = {};
    float value = 0;
};
void PrintTo(const BadInputCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteBadInput : public Sprites, public testing::WithParamInterface<BadInputCase> {};

// Faults: a non-finite position, size, region or matrix entry reaching the vertices instead of
// dropping the sprite, a NaN in the matrix's z or w row (which no corner reads) dropping one, a
// zero-size region dividing or sampling outside the texture, a region beyond the edge wrapping
// round instead of clamping to the edge texels as the texture's sampler state says.
TEST_P(SpriteBadInput, DrawsPredictablyOrNotAtAll) {
    const BadInputCase &c = GetParam();
    uint32_t instances_before = sprite_batch->vertex_count;
    GLuint texture = sheet();
    if (c.matrix_entries.empty()) {
        draw_sprite(texture, c.region, c.position, c.size, white);
    } else {
        Matrix transform = MatrixMultiply(MatrixScale(c.size.x, c.size.y, 1),
                                          MatrixTranslate(c.position.x, c.position.y, 0));
        for (float Matrix::*entry : c.matrix_entries) {
            transform.*entry = c.value;
        }
        draw_sprite_trans(texture, c.region, transform, white);
    }
    EXPECT_EQ(sprite_batch->vertex_count, instances_before + (c.drawn ? 1u : 0u));
    flush_batches();
    expect_pixel(400, 300, c.expected);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, SpriteBadInput,
    testing::Values(
        // A zero-size region is the one texel at its corner, stretched over the sprite.
        BadInputCase{"ZeroSizeRegion", {3, 1, 0, 0}, {100, 100}, true, {128, 64, 32}},
        // Beyond the right edge: clamped to the last column, top row at the sprite's top half.
        BadInputCase{"RegionRightOfTheTexture", {6, 1, 2, 1}, {100, 100}, true, {128, 64, 32}},
        BadInputCase{"RegionLeftOfTheTexture", {-8, 0, 2, 1}, {100, 100}, true, {255, 0, 0}},
        BadInputCase{"InfiniteSize", {0, 0, 2, 2}, {inf, 100}, false, {0, 0, 0}},
        BadInputCase{"NaNSize", {0, 0, 2, 2}, {100, nan}, false, {0, 0, 0}},
        BadInputCase{"NaNRegion", {nan, 0, 2, 2}, {100, 100}, false, {0, 0, 0}},
        BadInputCase{"InfiniteRegion", {0, 0, 2, inf}, {100, 100}, false, {0, 0, 0}},
        BadInputCase{"NaNPosition", {3, 1, 1, 1}, {100, 100}, false, {0, 0, 0}, {nan, 300}},
        BadInputCase{"InfinitePosition", {3, 1, 1, 1}, {100, 100}, false, {0, 0, 0}, {400, -inf}},
        BadInputCase{"NaNMatrixTranslation", {3, 1, 1, 1}, {100, 100}, false, {0, 0, 0},
                     {400, 300}, {&Matrix::m13}, nan},
        BadInputCase{"InfiniteMatrixScale", {3, 1, 1, 1}, {100, 100}, false, {0, 0, 0},
                     {400, 300}, {&Matrix::m0}, inf},
        // The unit quad's z is 0, but NaN times 0 is NaN: the z column reaches the corners.
        BadInputCase{"NaNMatrixZColumn", {3, 1, 1, 1}, {100, 100}, false, {0, 0, 0},
                     {400, 300}, {&Matrix::m8}, nan},
        // The z and w rows give a corner's z and w, which sprites never read.
        BadInputCase{"NaNMatrixZAndWRows", {3, 1, 1, 1}, {100, 100}, true, {128, 64, 32},
                     {400, 300},
                     {&Matrix::m2, &Matrix::m6, &Matrix::m10, &Matrix::m14, &Matrix::m3,
                      &Matrix::m7, &Matrix::m11, &Matrix::m15},
                     nan}),
    [](const testing::TestParamInfo<BadInputCase> &param) { return param.param.name; });

// What the driver reports for one GL limit while reporting_limit stands in for glad's
// glGetIntegerv; every other query goes to the driver.
GLenum reported_name = 0;
GLint reported_value = 0;
PFNGLGETINTEGERVPROC driver_get_integerv = nullptr;
void GLAD_API_PTR reporting_limit(GLenum name, GLint *data) {
    if (name == reported_name) {
        *data = reported_value;
        return;
    }
    driver_get_integerv(name, data);
}

struct LimitCase {
    const char *name;
    GLenum limit;
    GLint reported;
    const char *line; // the set-up's line as a pattern (brackets escaped); null: set-up goes on
};
void PrintTo(const LimitCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteDriverLimit : public Sprites, public testing::WithParamInterface<LimitCase> {};

// Faults: set-up going on without a texture unit above the textured quads' 32 (binding unit 32
// then fails and every sprite samples nothing) or without a storage buffer in the vertex shader
// (the program fails to link with a line that does not say why), or refusing at another count.
TEST_P(SpriteDriverLimit, SetupEndsTheProcessWithItsLine) {
    const LimitCase &c = GetParam();
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            dup2(2, 1); // the log line goes to standard output
            reported_name = c.limit;
            reported_value = c.reported;
            driver_get_integerv = glad_glGetIntegerv;
            glad_glGetIntegerv = reporting_limit;
            setup_sprites();
            glad_glGetIntegerv = driver_get_integerv;
            fprintf(stderr, "set up\n");
            exit(0);
        },
        testing::ExitedWithCode(c.line != nullptr ? 255 : 0),
        c.line != nullptr ? c.line : "set up");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpriteDriverLimit,
    testing::Values(
        LimitCase{"ThirtyTwoUnits", GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32,
                  "\\[OPENGL\\] 32 combined texture units; sprites need unit 32\n"},
        LimitCase{"ThirtyThreeUnits", GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 33, nullptr},
        LimitCase{"NoVertexStorageBlock", GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, 0,
                  "\\[OPENGL\\] 0 vertex shader storage blocks; sprites need 1\n"},
        LimitCase{"OneVertexStorageBlock", GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, 1, nullptr}),
    [](const testing::TestParamInfo<LimitCase> &param) { return param.param.name; });

// Fault: drawing before set-up dereferencing a null batch instead of the assertion that says why.
TEST_F(Sprites, DrawingBeforeSetupSpritesFailsTheAssertion) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            sprite_batch = nullptr;
            draw_sprite(1, Rect{0, 0, 1, 1}, Vector2{1, 1}, Vector2{1, 1}, white);
        },
        "src/sprites.cpp:[0-9]+: .*draw_sprite_trans.*sprite_batch is null, was "
        "setup_sprites\\(\\) called\\?");
}

enum class NotATexture { NeverMade, Deleted, Renderbuffer, ArrayTexture, WithoutStorage };
struct NotATextureCase {
    const char *name;
    NotATexture kind;
};
void PrintTo(const NotATextureCase &c, std::ostream *out) {
    *out << c.name;
}

class SpriteNotATexture : public Sprites, public testing::WithParamInterface<NotATextureCase> {};

// Faults: a name that names no 2D texture with storage read as size 0 (texel coordinates
// dividing by zero), drawn black from an empty unit, or drawn as whatever unit 32 held before; a
// deleted name still sized and bound from what the library remembered of it.
TEST_P(SpriteNotATexture, FailsTheAssertion) {
    const NotATextureCase &c = GetParam();
    GLuint name = 987654;
    switch (c.kind) {
    case NotATexture::NeverMade:
        break;
    case NotATexture::Deleted:
        name = solid(1, 2, 3);
        draw_sprite(name, Rect{0, 0, 1, 1}, Vector2{1, 1}, Vector2{1, 1}, white);
        flush_batches();
        glDeleteTextures(1, &name);
        break;
    case NotATexture::Renderbuffer:
        // Renderbuffers have names of their own: skip those that a texture also has.
        for (int tries = 0; tries < 100 && (name == 987654 || glIsTexture(name)); tries++) {
            glCreateRenderbuffers(1, &name);
            glNamedRenderbufferStorage(name, GL_RGBA8, 4, 4);
        }
        ASSERT_FALSE(glIsTexture(name));
        break;
    case NotATexture::ArrayTexture:
        glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &name);
        glTextureStorage3D(name, 1, GL_RGBA8, 4, 4, 2);
        break;
    case NotATexture::WithoutStorage:
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        break;
    }
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(draw_sprite(name, Rect{0, 0, 1, 1}, Vector2{1, 1}, Vector2{1, 1}, white),
                 "src/texture_sizes.cpp:[0-9]+: .*a sprite's texture must be a GL_TEXTURE_2D "
                 "with storage");
}

INSTANTIATE_TEST_SUITE_P(
    NotATextures, SpriteNotATexture,
    testing::Values(NotATextureCase{"NeverMade", NotATexture::NeverMade},
                    NotATextureCase{"Deleted", NotATexture::Deleted},
                    NotATextureCase{"Renderbuffer", NotATexture::Renderbuffer},
                    NotATextureCase{"ArrayTexture", NotATexture::ArrayTexture},
                    NotATextureCase{"WithoutStorage", NotATexture::WithoutStorage}),
    [](const testing::TestParamInfo<NotATextureCase> &param) { return param.param.name; });

} // namespace
