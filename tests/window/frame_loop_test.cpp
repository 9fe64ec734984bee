// The demo's frame loop and window as a process: start-up lines, closing, the failure paths.
#include "harness.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameLoop, EscapeEndsTheDemoWithStatusZero) {
    vt::Process demo({vt::demo_path()}, {.cwd = vt::source_dir()});
    unsigned long window = vt::find_window(demo, "vantrel");
    ASSERT_NE(window, 0u) << demo.out_so_far();
    ASSERT_TRUE(demo.wait_for_output("[Texture"));
    vt::send_key(window, "Escape");
    vt::ProcessResult result = demo.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    auto out = vt::lines(result.out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], "[GLFW] Initialized successfully");
    EXPECT_EQ(out[1], "[OPENGL] Using OpenGL 4.6");
    EXPECT_EQ(out[2], "[GLFW] Window created successfully");
    EXPECT_EQ(out[3], "[GLAD] Initialized successfully");
}

} // namespace
