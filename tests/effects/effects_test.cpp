// Sprite effects on the real driver: the identity effect against no effect, byte for byte, for
// sprites, text and shapes under every blend mode, clipped, in the window and in a target, under
// the library's camera and a program's own; what the library hands an effect (pixel, sizes); the
// effect's own uniforms by type and between sprites of one frame; reloading; freeing.
#include "canvas.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using canvas_test::Rgba;
using canvas_test::Texels;
using canvas_test::texels_of;
using canvas_test::window_pixel;

const char *fixture(const char *name) {
    static std::vector<std::string> paths;
    paths.push_back(std::string("tests/effects/fixtures/") + name);
    return paths.back().c_str();
}

// Effects loaded once a process: their compile lines kept out of the test's output.
SpriteEffect *quiet_load(const char *path) {
    testing::internal::CaptureStdout();
    SpriteEffect *effect = load_sprite_effect(path);
    testing::internal::GetCapturedStdout();
    return effect;
}
SpriteEffect *identity() {
    static SpriteEffect *effect = quiet_load(fixture("identity.glsl"));
    return effect;
}

class Effects : public canvas_test::Canvas {
  protected:
    ~Effects() override {
        set_sprite_effect(nullptr);
        flush_batches();
    }
};

// A 5x3 texture with texels of every kind of alpha, filtered linearly so that scaled sprites
// sample between them.
GLuint alpha_texture() {
    static GLuint texture = 0;
    if (texture == 0) {
        uint8_t texels[5 * 3 * 4];
        for (int i = 0; i < 5 * 3; i++) {
            texels[i * 4 + 0] = static_cast<uint8_t>(40 + i * 13);
            texels[i * 4 + 1] = static_cast<uint8_t>(250 - i * 11);
            texels[i * 4 + 2] = static_cast<uint8_t>((i * 71) % 256);
            texels[i * 4 + 3] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i * 17);
        }
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 5, 3);
        glTextureSubImage2D(texture, 0, 0, 0, 5, 3, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    return texture;
}

// A turn about z by radians, clockwise on screen (y grows downward).
Matrix turn(float radians) {
    Matrix m = MatrixIdentity();
    m.m0 = std::cos(radians);
    m.m4 = -std::sin(radians);
    m.m1 = std::sin(radians);
    m.m5 = std::cos(radians);
    return m;
}

FontFace *font() {
    static FontFace *face = nullptr;
    if (face == nullptr) {
        testing::internal::CaptureStdout();
        face = load_font(TEST_FONT, 19.0f);
        testing::internal::GetCapturedStdout();
    }
    return face;
}

// Sprites tinted and white, opaque and not, scaled, rotated and mirrored; text placed and
// transformed; smooth and hard-edged shapes; all inside 200x150.
void scene() {
    GLuint texture = alpha_texture();
    draw_sprite(texture, Rect{0, 0, 5, 3}, Vector2{40, 30}, Vector2{70, 43}, Vector4{1, 1, 1, 1});
    draw_sprite(texture, Rect{1, 0, -3, 3}, Vector2{60, 50}, Vector2{50, 37}, Vector4{0.9f, 0.4f, 0.7f, 0.6f});
    Matrix turned = MatrixMultiply(MatrixMultiply(MatrixScale(45, 28, 1), turn(0.6f)),
                                   MatrixTranslate(130.3f, 40.7f, 0));
    draw_sprite_trans(texture, Rect{0, 0, 5, 3}, turned, Vector4{0.3f, 1, 0.5f, 1});
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{160, 100}, Vector2{30, 20}, Vector4{1, 1, 1, 1});
    draw_circle(Vector2{40, 110}, 25.5f, Vector4{0.2f, 0.6f, 1.0f, 0.7f});
    draw_line(Vector2{5, 145}, Vector2{195, 80}, 3.5f, Vector4{1, 0.8f, 0.1f, 1});
    // Hard-edged shapes are sprites of the white texel; smooth ones have a program of their own.
    set_shape_antialias(false);
    draw_circle(Vector2{175, 20}, 14.3f, Vector4{0.9f, 0.9f, 0.2f, 0.8f});
    draw_triangle(Vector2{150, 140}, Vector2{198, 110}, Vector2{190, 148}, Vector4{0.4f, 0.9f, 0.9f, 1});
    set_shape_antialias(true);
    draw_text(font(), "Effects 42", Vector2{70, 95}, Vector4{1, 1, 1, 1});
    draw_text_trans(font(), "tilt", MatrixMultiply(turn(-0.3f), MatrixTranslate(90, 125, 0)),
                    Vector4{0.9f, 0.2f, 0.3f, 0.8f});
}

enum Surface { WINDOW_LIBRARY_CAMERA, WINDOW_OWN_CAMERA, RENDER_TARGET, WINDOW_CLIPPED };
const char *surface_names[] = {"WindowLibraryCamera", "WindowOwnCamera", "RenderTarget", "WindowClipped"};
const char *blend_names[] = {"Alpha", "Premultiplied", "Add", "Multiply", "None"};

// A camera block of the program's own at binding 0, as the demo uploads: its draws keep
// perspective interpolation, the library's are drawn without it on software rasterisers.
void bind_own_camera() {
    static GLuint block = 0;
    if (block == 0) {
        Matrix camera[2] = {MatrixTranspose(MatrixTranslate(0, 0, -3)),
                            MatrixTranspose(MatrixOrtho(0, 800, 600, 0, 0, 1000))};
        glCreateBuffers(1, &block);
        glNamedBufferStorage(block, sizeof camera, camera, 0);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
}

// The scene's pixels over a background that is not flat, drawn as the surface and blend mode
// say, with the effect given (or none).
std::vector<uint8_t> draw_scene(Surface surface, BlendMode blend, SpriteEffect *effect) {
    static RenderTarget target = canvas_test::quiet_target(200, 150);
    if (surface == RENDER_TARGET) {
        begin_render_target(&target);
    }
    if (surface == WINDOW_OWN_CAMERA) {
        bind_own_camera();
    }
    glClearColor(0.1f, 0.3f, 0.2f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{100, 75}, Vector2{120, 60}, Vector4{0.8f, 0.1f, 0.5f, 0.5f});
    set_blend_mode(blend);
    if (surface == WINDOW_CLIPPED) {
        set_clip(Vector2{20.5f, 15}, Vector2{140, 101});
    }
    set_sprite_effect(effect);
    scene();
    set_sprite_effect(nullptr);
    set_blend_mode(BLEND_ALPHA);
    clear_clip();
    std::vector<uint8_t> pixels(200 * 150 * 4);
    if (surface == RENDER_TARGET) {
        end_render_target();
        pixels = texels_of(target).rgba;
    } else {
        flush_batches();
        int width = 0, height = 0;
        glfwGetFramebufferSize(vt::test_window(), &width, &height);
        glFinish();
        glReadPixels(0, height - 150, 200, 150, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    set_camera(Camera2D{});
    return pixels;
}

using IdentityCase = std::tuple<Surface, BlendMode>;
class IdentityEffect : public Effects, public testing::WithParamInterface<IdentityCase> {};

// Faults: an effect program that samples, interpolates or blends differently from the library's
// own (perspective where the library draws without, the tint where a white run skips it, the
// opaque run's blending off, another texture unit), or that loses text or shapes.
TEST_P(IdentityEffect, DrawsWhatNoEffectDrawsByteForByte) {
    auto [surface, blend] = GetParam();
    std::vector<uint8_t> without = draw_scene(surface, blend, nullptr);
    std::vector<uint8_t> with = draw_scene(surface, blend, identity());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < with.size(); i++) {
        if (with[i] != without[i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at byte " << first << " (pixel " << first / 4 % 200 << ", "
                             << first / 4 / 200 << "): " << int(with[first]) << " against "
                             << int(without[first]);
    // The scene covers a good part of the area, so equal pictures are not two empty ones.
    size_t background = 0;
    for (size_t i = 0; i < with.size(); i += 4) {
        background += with[i] == without[0] && with[i + 1] == without[1] && with[i + 2] == without[2];
    }
    EXPECT_LT(background, with.size() / 4 * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(
    SurfacesAndBlends, IdentityEffect,
    testing::Combine(testing::Values(WINDOW_LIBRARY_CAMERA, WINDOW_OWN_CAMERA, RENDER_TARGET, WINDOW_CLIPPED),
                     testing::Values(BLEND_ALPHA, BLEND_PREMULTIPLIED, BLEND_ADD, BLEND_MULTIPLY, BLEND_NONE)),
    [](const testing::TestParamInfo<IdentityCase> &param) {
        return std::string(surface_names[std::get<0>(param.param)]) + blend_names[std::get<1>(param.param)];
    });

SpriteEffect *probe() {
    static SpriteEffect *effect = quiet_load(fixture("probe.glsl"));
    return effect;
}
void probe_mode(float mode) {
    set_effect_uniform(probe(), "mode", &mode, 1);
}
GLuint sized_texture(int width, int height) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    return texture;
}

// Faults: pixel counted from GL's bottom row in the window, or flipped in a target; the pixel's
// centre not at .5; the sizes of another texture or surface, or left over from the last draw.
TEST_F(Effects, PixelAndSizesAreWhatIsDrawnIntoAndWithTopLeftOrigin) {
    GLuint wide = sized_texture(40, 24), tall = sized_texture(8, 1000);
    set_blend_mode(BLEND_NONE);
    set_sprite_effect(probe());
    probe_mode(0);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{42, 52}, Vector2{64, 64}, Vector4{1, 1, 1, 1});
    probe_mode(1);
    draw_sprite(wide, Rect{0, 0, 40, 24}, Vector2{150, 30}, Vector2{20, 20}, Vector4{1, 1, 1, 1});
    draw_sprite(tall, Rect{0, 0, 8, 1000}, Vector2{180, 30}, Vector2{20, 20}, Vector4{1, 1, 1, 1});
    probe_mode(2);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{150, 80}, Vector2{20, 20}, Vector4{1, 1, 1, 1});
    // Smooth shapes run under a program of their own, which the effect reaches as well.
    probe_mode(0);
    draw_circle(Vector2{120.5f, 130.5f}, 12, Vector4{1, 1, 1, 1});
    draw_line(Vector2{200, 140.5f}, Vector2{240, 140.5f}, 5, Vector4{1, 1, 1, 1});
    flush_batches();
    for (auto [x, y] : {std::pair{120, 130}, {115, 126}, {210, 140}, {231, 141}}) {
        EXPECT_EQ(window_pixel(x, y).r, x) << x << ", " << y;
        EXPECT_EQ(window_pixel(x, y).g, y) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{10, 20}, {73, 20}, {10, 83}, {40, 61}}) {
        EXPECT_EQ(window_pixel(x, y).r, x) << x << ", " << y;
        EXPECT_EQ(window_pixel(x, y).g, y) << x << ", " << y;
    }
    EXPECT_EQ(window_pixel(150, 30).r, 10);
    EXPECT_EQ(window_pixel(150, 30).g, 6);
    EXPECT_EQ(window_pixel(180, 30).r, 2);
    EXPECT_EQ(window_pixel(180, 30).g, 250);
    EXPECT_EQ(window_pixel(150, 80).r, 200);
    EXPECT_EQ(window_pixel(150, 80).g, 150);

    RenderTarget target = canvas_test::quiet_target(64, 32);
    begin_render_target(&target);
    probe_mode(0);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{24, 16}, Vector2{48, 32}, Vector4{1, 1, 1, 1});
    probe_mode(2);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{56, 16}, Vector2{16, 32}, Vector4{1, 1, 1, 1});
    end_render_target();
    Texels texels = texels_of(target);
    for (auto [x, y] : {std::pair{0, 0}, {47, 0}, {0, 31}, {30, 9}}) {
        EXPECT_EQ(texels.at(x, y).r, x) << x << ", " << y;
        EXPECT_EQ(texels.at(x, y).g, y) << x << ", " << y;
    }
    EXPECT_EQ(texels.at(56, 16).r, 16);
    EXPECT_EQ(texels.at(56, 16).g, 8);
    glDeleteFramebuffers(1, &target.framebuffer);
    GLuint textures[] = {wide, tall, target.texture};
    glDeleteTextures(3, textures);
}

SpriteEffect *flash() {
    static SpriteEffect *effect = quiet_load(fixture("flash.glsl"));
    return effect;
}

// Faults: a uniform change that does not end the run (every sprite then shows the last value),
// one that ends it when the value is the same, or uploads that reach the next frame's sprites.
TEST_F(Effects, UniformChangesBetweenSpritesOfOneFrameDrawInSteps) {
    set_sprite_effect(flash());
    for (int frame = 0; frame < 2; frame++) {
        for (int i = 0; i < 10; i++) {
            float amount = static_cast<float>(i) / 9.0f;
            set_effect_uniform(flash(), "amount", &amount, 1);
            set_effect_uniform(flash(), "amount", &amount, 1);
            draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{10.0f + 20 * i, 10}, Vector2{16, 16},
                        Vector4{0, 0, 0, 1});
        }
        flush_batches();
        EXPECT_EQ(frame_stats().breaks.effect, 9u);
        for (int i = 0; i < 10; i++) {
            Rgba got = window_pixel(10 + 20 * i, 10);
            int want = (255 * i + 4) / 9;
            EXPECT_NEAR(got.r, want, 1) << "sprite " << i << " of frame " << frame;
            EXPECT_EQ(got.r, got.b);
        }
    }
}

struct UniformCase {
    const char *name;
    float which;
    const char *uniform;
    std::vector<float> values;
    Rgba expected;
};
void PrintTo(const UniformCase &c, std::ostream *out) {
    *out << c.name;
}
class EffectUniforms : public Effects, public testing::WithParamInterface<UniformCase> {};

// Faults: a count given to the wrong glProgramUniform, a mat4 transposed, a uniform set on
// another variant of the program than the one drawn.
TEST_P(EffectUniforms, ReachTheProgramAsTheirType) {
    static SpriteEffect *effect = quiet_load(fixture("uniforms.glsl"));
    const UniformCase &c = GetParam();
    set_blend_mode(BLEND_NONE);
    set_sprite_effect(effect);
    set_effect_uniform(effect, "which", &c.which, 1);
    set_effect_uniform(effect, c.uniform, c.values.data(), static_cast<int>(c.values.size()));
    // White and tinted runs draw with different programs.
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{20, 20}, Vector2{16, 16}, Vector4{1, 1, 1, 1});
    flush_batches();
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{60, 20}, Vector2{16, 16}, Vector4{0.5f, 1, 1, 1});
    flush_batches();
    for (int x : {20, 60}) {
        Rgba got = window_pixel(x, 20);
        EXPECT_TRUE(canvas_test::near(got, c.expected, 1)) << got << " at " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, EffectUniforms,
    testing::Values(
        UniformCase{"Float", 0, "one", {0.4f}, {102, 0, 0, 255}},
        UniformCase{"Vec2", 1, "two", {0.2f, 0.6f}, {51, 153, 0, 255}},
        UniformCase{"Vec3", 2, "three", {0.2f, 0.4f, 1.0f}, {51, 102, 255, 255}},
        UniformCase{"Vec4", 3, "four", {1.0f, 0.8f, 0.0f, 0.5f}, {255, 204, 0, 255}},
        // Column-major: the first four floats are the first column.
        UniformCase{"Mat4Column", 4, "sixteen", {0.2f, 0.4f, 0.6f, 1, 0.9f, 0, 0, 0, 0.1f, 0, 0, 0, 0.3f, 0, 0, 0},
                    {51, 102, 153, 255}},
        UniformCase{"Mat4Row", 5, "sixteen", {0.2f, 0.4f, 0.6f, 1, 0.9f, 0, 0, 0, 0.1f, 0, 0, 0, 0.3f, 0, 0, 0},
                    {51, 230, 26, 255}}),
    [](const testing::TestParamInfo<UniformCase> &param) { return param.param.name; });

// Faults: a missing name reported at every call or every frame, or not at all; a type mismatch
// handed to GL (a GL error); the library's own uniforms, which identity.glsl never uses and the
// compiler removes, reported missing.
TEST_F(Effects, UnknownUniformsAreReportedOnceAndTheLibrarysNever) {
    SpriteEffect *effect = quiet_load(fixture("uniforms.glsl"));
    identity();
    while (glGetError() != GL_NO_ERROR) {
    }
    testing::internal::CaptureStdout();
    const float values[3] = {1, 2, 3};
    for (int frame = 0; frame < 3; frame++) {
        set_sprite_effect(effect);
        set_effect_uniform(effect, "absent", values, 1);
        set_effect_uniform(effect, "absent", values + frame, 1);
        set_effect_uniform(effect, "two", values, 3);
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{20, 20}, Vector2{16, 16}, Vector4{1, 1, 1, 1});
        set_sprite_effect(identity());
        draw_sprite(alpha_texture(), Rect{0, 0, 5, 3}, Vector2{40, 20}, Vector2{16, 16}, Vector4{1, 0.5f, 1, 1});
        flush_batches();
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[Effect tests/effects/fixtures/uniforms.glsl] No uniform absent (undeclared, or "
                   "unused and removed); ignored\n"
                   "[Effect tests/effects/fixtures/uniforms.glsl] Uniform two is no vec3; ignored\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    free_sprite_effect(effect);
}

std::string effect_returning(const char *colour) {
    return std::string("uniform vec4 colour;\nvec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {\n"
                       "    return ") + colour + ";\n}\n";
}

// Faults: a reload that keeps drawing the old program, loses the uniforms set, lets sprites
// queued before it draw with the new program, or on a bad file ends the process, drops the old
// program or says nothing.
TEST_F(Effects, ReloadSwapsInAGoodFileAndKeepsTheOldProgramOverABadOne) {
    std::string path = vt::make_temp_dir("effect-reload") + "/live.glsl";
    vt::write_file(path, effect_returning("colour"));
    SpriteEffect *effect = quiet_load(path.c_str());
    const float red[4] = {1, 0, 0, 1};
    set_effect_uniform(effect, "colour", red, 4);
    set_blend_mode(BLEND_NONE);
    set_sprite_effect(effect);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{20, 20}, Vector2{16, 16}, Vector4{1, 1, 1, 1});

    vt::write_file(path, effect_returning("colour.gbra"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(reload_sprite_effect(effect));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Linked successfully"), std::string::npos) << out;
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{60, 20}, Vector2{16, 16}, Vector4{1, 1, 1, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(20, 20), Rgba{255, 0, 0, 255}, 0)) << window_pixel(20, 20);
    EXPECT_TRUE(canvas_test::near(window_pixel(60, 20), Rgba{0, 0, 255, 255}, 0)) << window_pixel(60, 20);
    EXPECT_EQ(frame_stats().breaks.effect, 1u);

    struct Bad {
        std::string bytes, line;
        bool removed;
    };
    for (const Bad &bad : {Bad{"vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {\n  return texel\n}\n",
                               "] Failed to compile: 0:3(1): error", false},
                           Bad{"vec4 shade(vec4 texel) { return texel; }\n", "] Failed to compile: ", false},
                           Bad{"", "Error: could not open file " + path + "\n", true}}) {
        if (bad.removed) {
            std::remove(path.c_str());
        } else {
            vt::write_file(path, bad.bytes);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reload_sprite_effect(effect));
        std::string bad_out = testing::internal::GetCapturedStdout();
        std::string bad_err = testing::internal::GetCapturedStderr();
        EXPECT_NE((bad_out + bad_err).find(bad.line), std::string::npos) << bad_out << bad_err;
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{100, 20}, Vector2{16, 16}, Vector4{1, 1, 1, 1});
        flush_batches();
        EXPECT_TRUE(canvas_test::near(window_pixel(100, 20), Rgba{0, 0, 255, 255}, 0)) << window_pixel(100, 20);
    }
    set_sprite_effect(nullptr);
    free_sprite_effect(effect);
}

// Faults: freeing the current effect with sprites queued, which must draw them through it first
// and then draw later sprites with the library's shaders; a free of nullptr doing anything.
TEST_F(Effects, FreeingTheCurrentEffectDrawsWhatWasQueuedWithIt) {
    SpriteEffect *effect = quiet_load(fixture("grayscale.glsl"));
    set_sprite_effect(effect);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{20, 20}, Vector2{16, 16}, Vector4{1, 0, 0, 1});
    free_sprite_effect(effect);
    free_sprite_effect(nullptr);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{60, 20}, Vector2{16, 16}, Vector4{1, 0, 0, 1});
    flush_batches();
    EXPECT_TRUE(canvas_test::near(window_pixel(20, 20), Rgba{76, 76, 76, 255}, 1)) << window_pixel(20, 20);
    EXPECT_TRUE(canvas_test::near(window_pixel(60, 20), Rgba{255, 0, 0, 255}, 0)) << window_pixel(60, 20);
    EXPECT_EQ(frame_stats().breaks.effect, 1u);
}

} // namespace
