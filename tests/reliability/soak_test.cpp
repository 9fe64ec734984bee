// The demo, and a scene that draws its picture with sprites, text, shapes and canvas state around
// it, under load, each in two tests that run side by side: thousands of frames through a storm
// of window sizes (1x1, very wide, very tall, random, back to 800x600), and a long steady run.
// Each must stay alive and report nothing, keep its resident memory flat over the steady run
// (plain build), still draw the cat upright, and end with status 0 on Escape.
#include "observe.h"
#include "private_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// Texels of assets/cat.png that are opaque and equal to their eight neighbours: linear filtering
// over the 100x100 quad gives exactly their colour at their centres, whatever the rounding.
struct Sample { int x, y; const uint8_t *rgba; };

std::vector<Sample> solid_texels(const vt::Image &cat) {
    std::vector<Sample> samples;
    for (int y = 1; y + 1 < cat.height; y++) {
        for (int x = 1; x + 1 < cat.width; x++) {
            const uint8_t *centre = cat.pixel(x, y);
            bool solid = centre[3] == 255;
            for (int dy = -1; dy <= 1 && solid; dy++) {
                for (int dx = -1; dx <= 1 && solid; dx++) {
                    const uint8_t *next = cat.pixel(x + dx, y + dy);
                    solid = next[0] == centre[0] && next[1] == centre[1] && next[2] == centre[2] &&
                            next[3] == 255;
                }
            }
            if (solid) samples.push_back({x, y, centre});
        }
    }
    return samples;
}

// The sizes of the storm: the degenerate and extreme ones first, then random ones, then home.
std::vector<std::pair<int, int>> storm_sizes() {
    std::vector<std::pair<int, int>> sizes = {{1, 1},    {8000, 1}, {1, 8000}, {1, 1},   {2, 3},
                                              {4000, 2}, {3, 3000}, {1, 600},  {800, 1}, {1920, 1200}};
    std::mt19937 random(8);
    std::uniform_int_distribution<int> width(1, 2400), height(1, 1600);
    for (int i = 0; i < 500; i++) sizes.push_back({width(random), height(random)});
    sizes.push_back({800, 600});
    return sizes;
}

// The soak's two programs: the demo, and a scene with its picture drawn as a sprite and sprites,
// text, shapes, blend modes, a clip and a render target around it (soak_scene.cpp).
struct Program {
    std::vector<std::string> argv;
    std::string title;
};
const Program demo_program = {{vt::demo_path()}, "vantrel"};
const Program scene_program = {{VANTREL_SOAK_SCENE_PATH, VANTREL_SOAK_FONT}, "vantrel-soak-scene"};

// The program started and its first frames seen, with a frame counter on its window. On an X
// server of its own: the server reports no frame of a window that another covers, and every
// test's window opens at (0, 0).
struct RunningDemo {
    explicit RunningDemo(const Program &program = demo_program)
        : process{program.argv, {.cwd = vt::source_dir()}}, title{program.title} {}
    vt::PrivateDisplay display{"1920x1200x24"}; // the size scripts/with-xvfb.sh gives
    vt::Process process;
    std::string title;
    unsigned long window = 0;
    vt::FrameCounter counter = {};
};

void start(RunningDemo *demo) {
    demo->window = vt::find_window(demo->process, demo->title);
    ASSERT_NE(demo->window, 0u) << demo->process.out_so_far();
    ASSERT_TRUE(demo->process.wait_for_output("[Texture")) << demo->process.out_so_far();
    ASSERT_TRUE(vt::frame_counter_open(&demo->counter, demo->window));
    ASSERT_TRUE(vt::wait_frames(&demo->counter, demo->process, 100, 120))
        << "the demo presents no frames";
}

// The cat must still be drawn upright in the top-left corner over the clear colour, then Escape
// must end the demo with status 0, no sanitizer report and no GL debug line.
void expect_upright_cat_then_clean_exit(RunningDemo *demo) {
    vt::Image cat = vt::load_png(VANTREL_CAT_PNG);
    ASSERT_EQ(cat.width, 32);
    std::vector<Sample> samples = solid_texels(cat);
    ASSERT_GE(samples.size(), 4u) << "assets/cat.png has too few solid texels to sample";
    auto at_pixel = [&](const Sample &sample) {
        return std::pair{static_cast<int>((sample.x + 0.5) * 100 / cat.width),
                         static_cast<int>((sample.y + 0.5) * 100 / cat.height)};
    };
    const std::pair<int, int> clear_points[] = {
        {150, 50}, {50, 150}, {400, 300}, {799, 599}, {101, 101}};
    // Drawn at 800x600: the clear colour in the far corner, whatever the rest shows.
    auto drawn = [&](const vt::Image &shot) {
        return shot.width == 800 && shot.height == 600 &&
               vt::near_rgba(shot.pixel(799, 599), 51, 76, 76, 3);
    };
    // Settled where the test looks: the scene animates around the cat.
    auto same_where_checked = [&](const vt::Image &a, const vt::Image &b) {
        if (a.width != b.width || a.height != b.height) {
            return false;
        }
        for (const Sample &sample : samples) {
            auto [x, y] = at_pixel(sample);
            if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 4) != 0) {
                return false;
            }
        }
        for (auto [x, y] : clear_points) {
            if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 4) != 0) {
                return false;
            }
        }
        return true;
    };
    // Bounded well below the test's timeout: a program that never settles fails here.
    vt::Image shot = vt::capture_uncovered(demo->window, drawn, 60, same_where_checked);
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 600);
    int upright_evidence = 0;
    for (const Sample &sample : samples) {
        auto [x, y] = at_pixel(sample);
        const uint8_t *seen = shot.pixel(x, y);
        EXPECT_TRUE(vt::near_rgba(seen, sample.rgba[0], sample.rgba[1], sample.rgba[2], 4))
            << "texel (" << sample.x << ", " << sample.y << ") at pixel (" << x << ", " << y
            << ") is " << int(seen[0]) << "," << int(seen[1]) << "," << int(seen[2]);
        // A texel whose mirror image differs would catch a flipped picture.
        const uint8_t *mirror = cat.pixel(sample.x, cat.height - 1 - sample.y);
        if (!vt::near_rgba(mirror, sample.rgba[0], sample.rgba[1], sample.rgba[2], 4)) {
            upright_evidence += 1;
        }
    }
    EXPECT_GT(upright_evidence, 0) << "no sampled texel tells upright from flipped";
    for (auto [x, y] : clear_points) {
        EXPECT_TRUE(vt::near_rgba(shot.pixel(x, y), 51, 76, 76, 3))
            << "not the clear colour at (" << x << ", " << y << ")";
    }

    vt::frame_counter_close(&demo->counter);
    // Escape is read as key state: held until the demo has ended.
    bool ended =
        vt::hold_key_until(demo->window, "Escape", [&] { return !demo->process.running(); });
    vt::send_key_event(demo->window, "Escape", false);
    vt::ProcessResult result = demo->process.wait(ended ? 60 : 1);
    EXPECT_TRUE(ended) << "Escape did not end the demo";
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(vt::debug_output_lines(result.out), std::vector<std::string>{});
}

// The two halves of the soak run as two tests, so ctest runs them side by side.

// Through the storm of sizes, every one shown in whole frames at that size.
void resize_storm(RunningDemo &demo) {
    // Frames presented at the new size: the first proves the driver took the size in, the
    // later ones that whole frames ran with the camera and viewport derived from it.
    int resizes = 0;
    for (auto [width, height] : storm_sizes()) {
        vt::frame_counter_resize(&demo.counter, width, height);
        if (!vt::wait_frames(&demo.counter, demo.process, 5, 120, width, height)) {
            vt::ProcessResult ended = demo.process.wait(10);
            FAIL() << "no frame at " << width << "x" << height << " after " << resizes
                   << " resizes; status " << ended.exit_status << ", signal " << ended.signal
                   << "\n"
                   << ended.out << ended.err;
        }
        resizes += 1;
    }
    std::printf("soak: %s, %d resizes, %llu frames in the storm\n", demo.title.c_str(), resizes,
                static_cast<unsigned long long>(demo.counter.frames));
}

// Faults: a crash, sanitizer report or GL error when the framebuffer is resized to degenerate
// sizes (a 1-pixel projection, a viewport beyond the old one), and a picture that comes back
// wrong (flipped, shifted, missing) after the storm.
TEST(Soak, DemoSurvivesAResizeStormAndDrawsTheCatUprightAfterIt) {
    RunningDemo demo;
    ASSERT_NO_FATAL_FAILURE(start(&demo));
    ASSERT_NO_FATAL_FAILURE(resize_storm(demo));
    expect_upright_cat_then_clean_exit(&demo);
}

// The same with sprites, text, shapes, blend modes, a clip and a render target: faults of theirs
// at degenerate sizes (a clip or camera from a 1-pixel window, the target's viewport put back at
// the wrong size), and the cat sprite wrong after it.
TEST(Soak, SceneSurvivesAResizeStormAndDrawsTheCatUprightAfterIt) {
    RunningDemo scene(scene_program);
    ASSERT_NO_FATAL_FAILURE(start(&scene));
    ASSERT_NO_FATAL_FAILURE(resize_storm(scene));
    expect_upright_cat_then_clean_exit(&scene);
}

// The least resident memory of `samples` reads a few frames apart, or -1. llvmpipe allocates
// what a frame needs and frees it at the flush, where glibc gives it back to the system, so one
// read lands anywhere between a frame's peak and its floor, hundreds of KiB apart for the scene
// on a loaded machine; a leak raises the floor.
long least_resident_kib(RunningDemo &demo, int samples) {
    long least = -1;
    for (int i = 0; i < samples; i++) {
        if (i > 0 && !vt::wait_frames(&demo.counter, demo.process, 5, 120, 800, 600)) {
            return -1;
        }
        long kib = vt::resident_kib(demo.process.pid());
        if (kib > 0 && (least < 0 || kib < least)) {
            least = kib;
        }
    }
    return least;
}

// Memory is read once the driver's caches have warmed up, then halfway through `steady` frames
// and at their end. A leak grows in both halves: 100 bytes a frame is about 600 KiB over each
// half of 12,000 frames. One step up, as when llvmpipe's rasteriser falls behind on a loaded
// machine and its bins grow once to a new high-water mark (560 KiB, seen in a full suite on two
// cores), grows in one half only, and is no leak.
void expect_flat_memory(RunningDemo &demo, uint64_t steady) {
    const uint64_t warm_up = 2000;
    const int samples = 20;
    ASSERT_TRUE(vt::wait_frames(&demo.counter, demo.process, warm_up, 300, 800, 600));
    long rss[3] = {least_resident_kib(demo, samples), 0, 0};
    for (int half = 1; half <= 2; half++) {
        ASSERT_TRUE(vt::wait_frames(&demo.counter, demo.process, steady / 2, 600, 800, 600));
        rss[half] = least_resident_kib(demo, samples);
    }
    for (long kib : rss) {
        ASSERT_GT(kib, 0);
    }
    long first = rss[1] - rss[0], second = rss[2] - rss[1];
    std::printf("soak: %s, %llu frames; resident memory %ld KiB -> %ld KiB -> %ld KiB over %llu "
                "steady frames (%+ld KiB, %+ld KiB)\n",
                demo.title.c_str(), static_cast<unsigned long long>(demo.counter.frames), rss[0],
                rss[1], rss[2], static_cast<unsigned long long>(steady), first, second);
    if (!vt::sanitized_build) {
        // The bound leaves room for the allocator's page-granular noise.
        EXPECT_FALSE(first >= 384 && second >= 384)
            << "resident memory grew in both halves of the steady frames";
    }
}

// Faults: per-frame growth of memory (measured in the plain build only, since the sanitizer's
// quarantine holds freed memory), and any report or wrong picture over a long steady run.
TEST(Soak, DemoKeepsItsResidentMemoryFlatOverTwelveThousandSteadyFrames) {
    RunningDemo demo;
    ASSERT_NO_FATAL_FAILURE(start(&demo));
    ASSERT_NO_FATAL_FAILURE(expect_flat_memory(demo, 12000));
    expect_upright_cat_then_clean_exit(&demo);
}

// The same for what the scene adds: a text line new every frame (the line cache and the atlas
// must stay bounded), a render target drawn into and from, and state changed each frame.
TEST(Soak, SceneKeepsItsResidentMemoryFlatOverTwelveThousandSteadyFrames) {
    RunningDemo scene(scene_program);
    ASSERT_NO_FATAL_FAILURE(start(&scene));
    ASSERT_NO_FATAL_FAILURE(expect_flat_memory(scene, 12000));
    expect_upright_cat_then_clean_exit(&scene);
}

} // namespace
