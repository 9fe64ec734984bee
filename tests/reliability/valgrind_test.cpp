// valgrind's memcheck over a short run of the plain demo: start-up, frames, Escape, shutdown.
#include "observe.h"

#include <gtest/gtest.h>

namespace {

// Faults: invalid reads or writes and decisions on uninitialised memory anywhere in the demo's
// process (the sanitizers do not see uninitialised reads, nor code they did not instrument).
TEST(Valgrind, DemoRunsFramesAndExitsWithoutMemcheckErrors) {
    vt::Process demo({"/usr/bin/valgrind", "--error-exitcode=99", "--leak-check=no",
                      "--num-callers=40", "--suppressions=" VANTREL_VALGRIND_SUPPRESSIONS,
                      vt::demo_path()},
                     {.cwd = vt::source_dir()});
    // Everything runs many times slower under memcheck, the software rasteriser included.
    unsigned long window = vt::find_window(demo, "vantrel", 600);
    ASSERT_NE(window, 0u) << demo.out_so_far();
    vt::FrameCounter counter;
    ASSERT_TRUE(vt::frame_counter_open(&counter, window));
    ASSERT_TRUE(vt::wait_frames(&counter, demo, 30, 600)) << demo.out_so_far();
    vt::frame_counter_close(&counter);
    // Escape is read as key state once a frame, and frames are slow here: held until the end.
    bool ended = vt::hold_key_until(
        window, "Escape", [&] { return !demo.running(); }, 600);
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = demo.wait(ended ? 600 : 1);
    EXPECT_TRUE(ended) << "Escape did not end the demo";
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << result.err;
    std::printf("valgrind: %llu frames under memcheck\n",
                static_cast<unsigned long long>(counter.frames));
}

} // namespace
