// What frame_stats says each kind of break cost, on the real driver: the draw calls the driver
// received, and by kind, for scripts of draws and state changes; changes to the same value, or
// with nothing queued, cost nothing.
#include "canvas.h"
#include "gl_calls.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using canvas_test::Canvas;
using canvas_test::solid_sprite;

void sprite() {
    solid_sprite(Vector2{100, 100}, Vector2{4, 4}, Vector4{1, 1, 1, 1});
}

struct BreakCase {
    const char *name;
    std::function<void()> script;
    DrawBreaks expected;
};
void PrintTo(const BreakCase &c, std::ostream *out) {
    *out << c.name;
}

class DrawBreakCounts : public Canvas, public testing::WithParamInterface<BreakCase> {};

// Faults: a change to the same value, or one with nothing queued, ending a run; a real change not
// ending it (sprites then drawn with the later state); a break counted under another kind or not
// at all; frame_stats' draw calls disagreeing with what the driver received.
TEST_P(DrawBreakCounts, FrameStatsCountsTheDrawsEachKindOfBreakCost) {
    const BreakCase &c = GetParam();
    size_t draws = 0;
    {
        vt::GlCallRecorder recorder;
        c.script();
        flush_batches();
        draws = recorder.count("glMultiDrawArrays") + recorder.count("glDrawArrays");
    }
    FrameStats stats = frame_stats();
    const DrawBreaks &got = stats.breaks, &want = c.expected;
    EXPECT_EQ(got.texture, want.texture);
    EXPECT_EQ(got.blend, want.blend);
    EXPECT_EQ(got.clip, want.clip);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.camera, want.camera);
    EXPECT_EQ(got.full, want.full);
    EXPECT_EQ(got.resource, want.resource);
    EXPECT_EQ(got.effect, want.effect);
    EXPECT_EQ(stats.draw_calls, draws);
    // Every break is one draw beyond the one flush_batches makes of each batch.
    uint32_t breaks = want.texture + want.blend + want.clip + want.target + want.camera + want.full +
                      want.resource + want.effect;
    EXPECT_EQ(stats.draw_calls, batches.count + breaks);
}

GLuint texture_a() {
    static GLuint texture = 0;
    if (texture == 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 2, 2);
    }
    return texture;
}

// Two effects, loaded once a process with their compile lines kept out of the output.
SpriteEffect *effect_file(int which) {
    static SpriteEffect *effects[2] = {};
    if (effects[which] == nullptr) {
        testing::internal::CaptureStdout();
        effects[which] = load_sprite_effect(which == 0 ? "tests/effects/fixtures/flash.glsl"
                                                       : "tests/effects/fixtures/grayscale.glsl");
        testing::internal::GetCapturedStdout();
    }
    return effects[which];
}
void amount(int which, float value) {
    set_effect_uniform(effect_file(which), "amount", &value, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, DrawBreakCounts,
    testing::Values(
        BreakCase{"NothingChanges",
                  [] { sprite(); set_blend_mode(BLEND_ALPHA); clear_clip(); sprite(); }, {}},
        BreakCase{"BlendChanges",
                  [] { sprite(); set_blend_mode(BLEND_ADD); sprite(); set_blend_mode(BLEND_ALPHA); sprite(); },
                  {.blend = 2}},
        BreakCase{"BlendChangesWithNothingQueued",
                  [] { set_blend_mode(BLEND_ADD); set_blend_mode(BLEND_NONE); sprite(); sprite(); }, {}},
        BreakCase{"SameClipTwice",
                  [] { set_clip({1, 2}, {30, 40}); sprite(); set_clip({1, 2}, {30, 40}); sprite(); }, {}},
        BreakCase{"ClipChangesThenCleared",
                  [] { sprite(); set_clip({1, 2}, {30, 40}); sprite(); set_clip({1, 2}, {31, 40});
                       sprite(); clear_clip(); sprite(); },
                  {.clip = 3}},
        BreakCase{"TexturesAlternate",
                  [] { for (int i = 0; i < 4; i++) {
                           draw_sprite(i % 2 ? texture_a() : 0, Rect{0, 0, 1, 1}, {50, 50}, {2, 2}, {1, 1, 1, 1});
                       } },
                  {.texture = 3}},
        BreakCase{"SpriteBatchFull",
                  [] { for (uint32_t i = 0; i <= sprites_per_draw; i++) sprite(); }, {.full = 1}},
        BreakCase{"TexturedQuadUnitsRunOut",
                  [] { for (int i = 0; i < 33; i++) draw_texture(texture_a(), {50, 50}, {4, 4}, {1, 1, 1, 1}); },
                  {.texture = 1}},
        BreakCase{"QuadBatchFull",
                  [] { for (int i = 0; i < 417; i++) draw_quad({50, 50}, {4, 4}, {1, 1, 1, 1}); },
                  {.full = 1}},
        // Begin flushes the queued sprites and quads, end the sprite drawn into the target.
        BreakCase{"Target",
                  [] {
                      static RenderTarget target = canvas_test::quiet_target(16, 16);
                      sprite();
                      draw_quad({50, 50}, {4, 4}, {1, 1, 1, 1});
                      begin_render_target(&target);
                      sprite();
                      end_render_target();
                      begin_render_target(&target); // nothing queued: no break
                      end_render_target();
                  },
                  {.target = 3}},
        BreakCase{"Camera",
                  [] { set_camera(Camera2D{}); sprite(); set_camera(Camera2D{{5, 5}, {0, 0}}); sprite(); },
                  {.camera = 1}},
        // Only the run that samples the texture ends, with the batches before it that hold
        // anything; a texture nothing queued uses, or a value it already has, ends none.
        BreakCase{"ResourceChanges",
                  [] {
                      static const uint8_t texels[16] = {};
                      draw_quad({50, 50}, {4, 4}, {1, 1, 1, 1});
                      draw_sprite(texture_a(), Rect{0, 0, 1, 1}, {50, 50}, {2, 2}, {1, 1, 1, 1});
                      update_texture(texture_a(), 0, 0, 2, 2, texels);
                      draw_sprite(0, Rect{0, 0, 1, 1}, {50, 50}, {2, 2}, {1, 1, 1, 1});
                      update_texture(texture_a(), 0, 0, 2, 2, texels);
                      set_texture_wrap(texture_a(), WRAP_CLAMP);
                  },
                  {.resource = 2}},
        BreakCase{"PixelsReadBack",
                  [] {
                      uint8_t pixel[4];
                      sprite();
                      draw_quad({50, 50}, {4, 4}, {1, 1, 1, 1});
                      read_pixels(0, 0, 1, 1, pixel);
                      read_pixels(0, 0, 1, 1, pixel);
                  },
                  {.resource = 2}},
        BreakCase{"EffectsSwitchedAndBack",
                  [] { sprite(); set_sprite_effect(effect_file(0)); sprite(); set_sprite_effect(effect_file(1));
                       sprite(); set_sprite_effect(effect_file(0)); sprite(); set_sprite_effect(nullptr); sprite(); },
                  {.effect = 4}},
        BreakCase{"SameEffectOrNothingQueued",
                  [] { set_sprite_effect(effect_file(0)); set_sprite_effect(effect_file(1)); sprite();
                       set_sprite_effect(effect_file(1)); sprite(); set_sprite_effect(nullptr); },
                  {.effect = 1}},
        // Only the current effect's values, and only a value that changes, end the run.
        BreakCase{"EffectUniforms",
                  [] { set_sprite_effect(effect_file(0)); amount(0, 0.5f); sprite(); amount(0, 0.5f); sprite();
                       amount(1, 0.25f); sprite(); amount(0, 0.75f); sprite(); set_sprite_effect(nullptr); },
                  {.effect = 2}}),
    [](const testing::TestParamInfo<BreakCase> &param) { return param.param.name; });

} // namespace
