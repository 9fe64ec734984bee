// examples/effects.cpp while its effect file is edited, as a person editing it would: a bad save
// prints the driver's log and the screen keeps its CRT; a good save is drawn; Escape ends it with 0.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The centre pixel of the window: the CRT's picture is there.
bool centre_is(const vt::Image &image, int r, int g, int b) {
    return image.width > 0 && vt::near_rgba(image.pixel(image.width / 2, image.height / 2), r, g, b, 2);
}

// Faults: a reload that ends the program over a bad file, that goes on drawing the old program
// after a good one, or that the example never notices; a bad file's log not shown.
TEST(EffectsExample, ReloadsItsEffectFileWhenSavedAndSurvivesABadOne) {
    std::string dir = vt::make_temp_dir("effects-example");
    vt::copy_assets(dir, {"sprite.vert", "sprite.frag", "sprite_untinted.frag", "shape.vert", "shape.frag", "cat.png"});
    vt::ProcessResult made = vt::run({"/bin/mkdir", "-p", dir + "/assets/effects"});
    ASSERT_EQ(made.exit_status, 0);
    for (const char *name : {"hit_flash.glsl", "outline.glsl", "crt.glsl"}) {
        vt::write_file(dir + "/assets/effects/" + name,
                       vt::read_text(vt::source_dir() + "/assets/effects/" + name));
    }
    const std::string crt = dir + "/assets/effects/crt.glsl";
    vt::Process example({EFFECTS_EXAMPLE_PATH}, {.cwd = dir});
    ASSERT_TRUE(example.wait_for_output("[effects] Watching assets/effects/\n")) << example.out_so_far();
    unsigned long window = vt::find_window(example, "vantrel effects");
    ASSERT_NE(window, 0u) << example.out_so_far();

    vt::write_file(crt, "vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {\n"
                        "    return vec4(0.0, 1.0, 0.0, 1.0)\n}\n");
    ASSERT_TRUE(example.wait_for_output("[effects] assets/effects/crt.glsl kept its previous program\n"))
        << example.out_so_far();
    std::string out = example.out_so_far();
    EXPECT_NE(out.find(", assets/effects/crt.glsl] Failed to compile: 0:3(1): error"), std::string::npos) << out;
    EXPECT_TRUE(example.running());

    vt::write_file(crt, "vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {\n"
                        "    return vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    ASSERT_TRUE(example.wait_for_output("[effects] Reloaded assets/effects/crt.glsl\n")) << example.out_so_far();
    vt::Image shown = vt::capture_uncovered(window, [](const vt::Image &image) { return centre_is(image, 0, 255, 0); });
    EXPECT_TRUE(centre_is(shown, 0, 255, 0)) << "the reloaded effect is not what the window shows";

    EXPECT_TRUE(vt::hold_key_until(window, "Escape", [&] { return !example.running(); }));
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = example.wait();
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

} // namespace
