// valgrind's memcheck over short runs of the plain demo and of the soak's scene (sprites, text,
// shapes and canvas state): start-up, frames, Escape, shutdown.
#include "observe.h"
#include "private_display.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The program under memcheck through start-up, `frames` frames, Escape and shutdown.
void run_under_memcheck(std::vector<std::string> program, const std::string &title,
                        uint64_t frames) {
    std::vector<std::string> argv = {"/usr/bin/valgrind", "--error-exitcode=99", "--leak-check=no",
                                     "--num-callers=40",
                                     "--suppressions=" VANTREL_VALGRIND_SUPPRESSIONS};
    argv.insert(argv.end(), program.begin(), program.end());
    // On an X server of its own: the server reports no frame of a window that another covers.
    vt::PrivateDisplay display("1920x1200x24");
    ASSERT_TRUE(display.ready());
    vt::Process demo(argv, {.cwd = vt::source_dir()});
    // Everything runs many times slower under memcheck, the software rasteriser included.
    unsigned long window = vt::find_window(demo, title, 600);
    ASSERT_NE(window, 0u) << demo.out_so_far();
    vt::FrameCounter counter;
    ASSERT_TRUE(vt::frame_counter_open(&counter, window));
    ASSERT_TRUE(vt::wait_frames(&counter, demo, frames, 600)) << demo.out_so_far();
    vt::frame_counter_close(&counter);
    // Escape is read as key state once a frame, and frames are slow here: held until the end.
    bool ended = vt::hold_key_until(
        window, "Escape", [&] { return !demo.running(); }, 600);
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = demo.wait(ended ? 600 : 1);
    EXPECT_TRUE(ended) << "Escape did not end " << title;
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << result.err;
    std::printf("valgrind: %s, %llu frames under memcheck\n", title.c_str(),
                static_cast<unsigned long long>(counter.frames));
}

// Faults: invalid reads or writes and decisions on uninitialised memory anywhere in the demo's
// process (the sanitizers do not see uninitialised reads, nor code they did not instrument).
TEST(Valgrind, DemoRunsFramesAndExitsWithoutMemcheckErrors) {
    run_under_memcheck({vt::demo_path()}, "vantrel", 30);
}

// The same where sprites, text (shaping, the line cache, glyphs rasterised into the atlas),
// shapes, blend modes, a clip and a render target run: the soak's scene, for fewer frames, each
// of which does several times the demo's work.
TEST(Valgrind, SceneRunsFramesAndExitsWithoutMemcheckErrors) {
    run_under_memcheck({VANTREL_SOAK_SCENE_PATH, VANTREL_SOAK_FONT}, "vantrel-soak-scene", 10);
}

} // namespace
