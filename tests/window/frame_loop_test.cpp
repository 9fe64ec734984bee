// The demo's frame loop and window as a process: start-up lines, title, size and clear colour,
// closing, the failure paths; and a program that picks its own context version.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

const std::vector<std::string> mesa_overrides = {"MESA_GL_VERSION_OVERRIDE",
                                                 "MESA_GLSL_VERSION_OVERRIDE"};

// Another test's window may be destroyed while this one looks at it.
int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

bool overlaps(const XWindowAttributes &a, const XWindowAttributes &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Raises the window, then reports whether no viewable top-level window above it covers any of
// it. There is no window manager, so top-level windows are the root's children, bottom first.
bool raise_and_check_on_top(unsigned long window) {
    XSetErrorHandler(ignore_x_errors);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XRaiseWindow(display, window);
    XSync(display, False);
    XWindowAttributes mine{};
    bool seen = XGetWindowAttributes(display, window, &mine) != 0;
    bool covered = false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = DefaultRootWindow(display);
    if (seen && XQueryTree(display, top, &root, &parent, &children, &count)) {
        bool above = false;
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes other{};
            if (children[i] == window) {
                above = true;
            } else if (above && XGetWindowAttributes(display, children[i], &other) &&
                       other.map_state == IsViewable && overlaps(mine, other)) {
                covered = true;
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return seen && !covered;
}

// What the window shows on screen. Tests running in parallel map windows over it at any time,
// so a capture counts only when nothing covered the window before and after it, and the demo
// may need a frame or two to repaint after being raised: capture until `expected` holds.
template <typename F>
vt::Image capture_uncovered(unsigned long window, F &&expected, double timeout_seconds = 120) {
    double deadline = vt::seconds_now() + timeout_seconds;
    vt::Image image;
    while (vt::seconds_now() < deadline) {
        if (raise_and_check_on_top(window)) {
            vt::Image captured = vt::capture_window(window);
            if (raise_and_check_on_top(window) && captured.width > 0) {
                image = captured;
                if (expected(image)) break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return image;
}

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
    auto all_teal = [&](const vt::Image &image) {
        if (image.width != 800 || image.height != 600) return false;
        for (auto [x, y] : points) {
            if (!vt::near_rgba(image.pixel(x, y), 51, 77, 77, 2)) return false;
        }
        return true;
    };
    vt::Image image = capture_uncovered(window, all_teal);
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
