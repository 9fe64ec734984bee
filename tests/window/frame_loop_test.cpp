// The demo's frame loop and window as a process: start-up lines, title, size and clear colour,
// closing, the failure paths; and a program that picks its own context version.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> mesa_overrides = {"MESA_GL_VERSION_OVERRIDE",
                                                 "MESA_GLSL_VERSION_OVERRIDE"};

// Escape is read as key state: hold it until the demo has ended.
vt::ProcessResult press_escape_until_exit(vt::Process &demo, unsigned long window) {
    bool ended = vt::hold_key_until(window, "Escape", [&] { return !demo.running(); });
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = demo.wait(ended ? 60 : 1);
    return result;
}

TEST(FrameLoop, EscapeEndsTheDemoWithStatusZero) {
    vt::Process demo({vt::demo_path()}, {.cwd = vt::source_dir()});
    unsigned long window = vt::find_window(demo, "vantrel");
    ASSERT_NE(window, 0u) << demo.out_so_far();
    ASSERT_TRUE(demo.wait_for_output("[Texture"));
    vt::ProcessResult result = press_escape_until_exit(demo, window);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    auto out = vt::lines(result.out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], "[GLFW] Initialized successfully");
    EXPECT_EQ(out[1], "[OPENGL] Using OpenGL 4.6");
    EXPECT_EQ(out[2], "[GLFW] Window created successfully");
    EXPECT_EQ(out[3], "[GLAD] Initialized successfully");
}

TEST(FrameLoop, WindowManagerCloseEndsTheDemoWithStatusZero) {
    vt::Process demo({vt::demo_path()}, {.cwd = vt::source_dir()});
    unsigned long window = vt::find_window(demo, "vantrel");
    ASSERT_NE(window, 0u) << demo.out_so_far();
    ASSERT_TRUE(demo.wait_for_output("[Texture"));
    vt::close_window(window);
    vt::ProcessResult result = demo.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

// Outside the cat in the top-left 100x100 corner, every frame is cleared to (0.2, 0.3, 0.3).
TEST(FrameLoop, WindowIsTitledVantrelAt800x600AndClearedToDarkTeal) {
    vt::Process demo({vt::demo_path()}, {.cwd = vt::source_dir()});
    unsigned long window = vt::find_window(demo, "vantrel");
    ASSERT_NE(window, 0u) << demo.out_so_far();
    vt::ProcessResult name = vt::run({"/usr/bin/xdotool", "getwindowname", std::to_string(window)});
    EXPECT_EQ(name.out, "vantrel\n");
    EXPECT_EQ(vt::window_size(window), std::make_pair(800, 600));

    const std::pair<int, int> points[] = {{400, 300}, {150, 50}, {50, 150}, {101, 101},
                                          {799, 0},   {0, 599},  {799, 599}};
    // Drawn: no black, which no frame of the demo has, at any of the points looked at. A part of
    // the window another test's window uncovered stays black until the next frame, and a loaded
    // machine can take longer than two captures between frames.
    auto drawn = [&points](const vt::Image &image) {
        if (image.width < 800 || image.height < 600) {
            return false;
        }
        for (auto [x, y] : points) {
            const uint8_t *p = image.pixel(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                return false;
            }
        }
        return true;
    };
    vt::Image image = vt::capture_uncovered(window, drawn);
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    for (auto [x, y] : points) {
        const uint8_t *p = image.pixel(x, y);
        EXPECT_TRUE(vt::near_rgba(p, 51, 77, 77, 2))
            << "at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }

    vt::close_window(window);
    EXPECT_EQ(demo.wait().exit_status, 0);
}

// Mesa's software driver offers only 4.5 core unless told otherwise.
TEST(FrameLoop, DriverWithout46ReportsFailedToCreateWindowAndExits255) {
    vt::ProcessResult result =
        vt::run({vt::demo_path()}, {.cwd = vt::source_dir(), .unset_env = mesa_overrides});
    EXPECT_EQ(result.exit_status, 255) << result.err;
    EXPECT_EQ(vt::lines(result.out), (std::vector<std::string>{
                                          "[GLFW] Initialized successfully",
                                          "[OPENGL] Using OpenGL 4.6",
                                          "[GLFW] Failed to create window",
                                      }));
}

// No GLFW error callback is installed, so GLFW's own description stays off standard error.
TEST(FrameLoop, NoDisplayReportsFailedToInitializeAndExits255) {
    vt::ProcessResult result = vt::run(
        {vt::demo_path()}, {.cwd = vt::source_dir(), .unset_env = {"DISPLAY", "WAYLAND_DISPLAY"}});
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(vt::lines(result.out), (std::vector<std::string>{"[GLFW] Failed to initialize"}));
    EXPECT_EQ(result.err, "");
}

struct VersionCase {
    const char *major, *minor;
    bool with_overrides;
    int exit_status;
    std::vector<std::string> lines;
};

// create_window must keep the caller's hints: 4.5 succeeds on a driver that refuses 4.6, and a
// version no driver has fails although a 4.6 request would succeed.
TEST(ContextVersion, VersionChosenBeforeCreateWindowIsLoggedAndItsHintsKept) {
    const VersionCase cases[] = {
        {"4", "5", false, 0,
         {"[GLFW] Initialized successfully", "[OPENGL] Using OpenGL 4.5",
          "[GLFW] Window created successfully", "[GLAD] Initialized successfully"}},
        {"9", "9", true, 255,
         {"[GLFW] Initialized successfully", "[OPENGL] Using OpenGL 9.9",
          "[GLFW] Failed to create window"}},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(std::string(c.major) + "." + c.minor);
        vt::RunOptions options;
        if (!c.with_overrides) options.unset_env = mesa_overrides;
        vt::ProcessResult result = vt::run({WINDOW_VERSION_PROBE, c.major, c.minor}, options);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.out << result.err;
        EXPECT_EQ(vt::lines(result.out), c.lines);
    }
}

} // namespace
