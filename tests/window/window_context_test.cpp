// The window and its context in-process: the viewport and its resizes, the render state, a
// second window, Escape handling in the demo's input step, and the debug-output log lines.
#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include <unistd.h>

// Last: Xlib's macros (None, Bool) would break the headers above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

// From main.cpp, built into this test with its main renamed.
void process_input(GLFWwindow *window);

namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Standard output redirected into a temporary file for as long as this lives. gtest reports
// failures on standard output too, so tests restore it before they assert anything.
struct StdoutCapture {
    int saved = -1;
    FILE *file = nullptr;

    StdoutCapture() {
        fflush(stdout);
        saved = dup(STDOUT_FILENO);
        file = tmpfile();
        dup2(fileno(file), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }

    std::string text() {
        fflush(stdout);
        std::string result;
        char buffer[4096];
        off_t offset = 0;
        ssize_t n = 0;
        while ((n = pread(fileno(file), buffer, sizeof buffer, offset)) > 0) {
            result.append(buffer, static_cast<size_t>(n));
            offset += n;
        }
        return result;
    }

    // The driver may deliver debug messages later than the call that caused them.
    std::string wait_for(const std::string &needle, double timeout_seconds = 60) {
        double deadline = now_seconds() + timeout_seconds;
        std::string seen = text();
        while (seen.find(needle) == std::string::npos && now_seconds() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            seen = text();
        }
        return seen;
    }

    std::string restore() {
        if (saved < 0) return {};
        std::string result = text();
        dup2(saved, STDOUT_FILENO);
        close(saved);
        fclose(file);
        saved = -1;
        return result;
    }
};

template <typename F>
std::string captured_stdout(F &&body) {
    StdoutCapture capture;
    body();
    return capture.restore();
}

std::array<GLint, 4> viewport() {
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

GLint get_int(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The state create_window leaves on the current context.
void expect_render_state() {
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The callback create_window installed, read back by setting it again.
GLFWframebuffersizefun installed_callback(GLFWwindow *window) {
    GLFWframebuffersizefun previous = glfwSetFramebufferSizeCallback(window, nullptr);
    glfwSetFramebufferSizeCallback(window, previous);
    return previous;
}

// Polls events until `done` holds; false when the bound runs out.
template <typename F>
bool poll_until(F &&done, double timeout_seconds = 60) {
    double deadline = now_seconds() + timeout_seconds;
    while (!done()) {
        if (now_seconds() > deadline) return false;
        glfwWaitEventsTimeout(0.05);
    }
    return true;
}

// One event poll, then whether GLFW holds the key as pressed.
bool polled_key(GLFWwindow *window, int key) {
    glfwWaitEventsTimeout(0.05);
    return glfwGetKey(window, key) == GLFW_PRESS;
}

// Each test gets the test window as the test main left it: one test leaves the viewport at 0x0,
// another the close flag set.
using WindowContext = vt::GlStateTest;
using DemoInput = vt::GlStateTest;

TEST_F(WindowContext, InitialViewportIsTheRequestedSizeAndTheResizeCallbackIsInstalled) {
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
    EXPECT_EQ(installed_callback(vt::test_window()), &framebuffer_size_callback);
    EXPECT_TRUE(gl_initialized);
}

TEST_F(WindowContext, BlendingIsOnWithSourceAlphaAndNothingElseIsEnabled) {
    expect_render_state();
}

TEST_F(WindowContext, ViewportFollowsEveryFramebufferResize) {
    GLFWwindow *window = vt::test_window();
    const std::pair<int, int> sizes[] = {{640, 360}, {1024, 700}, {333, 217}, {800, 600}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        glfwSetWindowSize(window, width, height);
        std::array<GLint, 4> expected{0, 0, width, height};
        ASSERT_TRUE(poll_until([&] { return viewport() == expected; }))
            << "viewport stayed " << viewport()[2] << "x" << viewport()[3];
        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        EXPECT_EQ(fb_width, width);
        EXPECT_EQ(fb_height, height);
    }
}

// A minimised window reports a 0x0 framebuffer; the callback must pass it on, not guard it.
TEST_F(WindowContext, ZeroSizedFramebufferGivesAZeroViewportWithoutError) {
    framebuffer_size_callback(vt::test_window(), 0, 0);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 0, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WindowContext, SecondWindowSkipsStartUpButGetsItsOwnContextViewportAndBlending) {
    GLFWwindow *second = nullptr;
    std::string out = captured_stdout([&] { second = create_window(320, 240, "vantrel-second"); });
    EXPECT_EQ(out, "[GLFW] Window created successfully\n[GLAD] Initialized successfully\n");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, vt::test_window());
    EXPECT_EQ(glfwGetCurrentContext(), second);
    EXPECT_EQ(installed_callback(second), &framebuffer_size_callback);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 320, 240}));
    expect_render_state();

    glfwDestroyWindow(second);
    glfwMakeContextCurrent(vt::test_window());
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
}

// Escape is read as key state each frame; a process_input that copied the key state into the
// close flag would cancel the close once Escape is let go.
TEST_F(DemoInput, EscapeSetsTheCloseFlagAndReleasingItDoesNotClearIt) {
    GLFWwindow *window = vt::test_window();
    unsigned long x_window = glfwGetX11Window(window);
    ASSERT_FALSE(glfwWindowShouldClose(window));

    process_input(window);
    EXPECT_FALSE(glfwWindowShouldClose(window)) << "closed with no key held";

    ASSERT_TRUE(vt::hold_key_until(x_window, "q", [&] { return polled_key(window, GLFW_KEY_Q); }));
    process_input(window);
    EXPECT_FALSE(glfwWindowShouldClose(window)) << "a key other than Escape closed the window";
    vt::send_key_event(x_window, "q", false);

    auto escape_held = [&] { return polled_key(window, GLFW_KEY_ESCAPE); };
    ASSERT_TRUE(vt::hold_key_until(x_window, "Escape", escape_held));
    process_input(window);
    EXPECT_TRUE(glfwWindowShouldClose(window));

    vt::send_key_event(x_window, "Escape", false);
    ASSERT_TRUE(poll_until([&] { return glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_RELEASE; }));
    process_input(window);
    EXPECT_TRUE(glfwWindowShouldClose(window)) << "releasing Escape cancelled the close";
}

struct DebugCase {
    GLenum source, type, severity;
    GLuint id;
    GLsizei length;
    const char *message;
    const char *line;
};

// Every named source, type and severity, the implementer's names for debug groups, the
// fallback for values without a name, and lengths that disagree with the terminator.
const DebugCase debug_cases[] = {
    {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, 7, 3, "bad",
     "[API] ERROR (HIGH): 7, bad\n"},
    {GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_SEVERITY_MEDIUM, 1,
     1, "m", "[WINDOW SYSTEM] DEPRECATED_BEHAVIOR (MEDIUM): 1, m\n"},
    {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_SEVERITY_LOW, 2, 1,
     "l", "[SHADER COMPILER] UNDEFINED_BEHAVIOR (LOW): 2, l\n"},
    {GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_SEVERITY_NOTIFICATION, 3, 1,
     "n", "[THIRD PARTY] PORTABILITY (NOTIFICATION): 3, n\n"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, 4, 4, "slow",
     "[APPLICATION] PERFORMANCE (HIGH): 4, slow\n"},
    {GL_DEBUG_SOURCE_OTHER, GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_MEDIUM, 5, 4, "mark",
     "[OTHER] MARKER (MEDIUM): 5, mark\n"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, 5, "other",
     "[APPLICATION] OTHER (LOW): 0, other\n"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 8, 4,
     "push", "[APPLICATION] PUSH_GROUP (NOTIFICATION): 8, push\n"},
    {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 9, 3,
     "pop", "[APPLICATION] POP_GROUP (NOTIFICATION): 9, pop\n"},
    {0x1234, 0x5678, 0x9abc, 10, 1, "?", "[UNKNOWN] UNKNOWN (UNKNOWN): 10, ?\n"},
    {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 11, 7, "swapped",
     "[UNKNOWN] UNKNOWN (UNKNOWN): 11, swapped\n"},
    {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, 12, 3, "longer than three",
     "[API] ERROR (HIGH): 12, longer than three\n"},
    {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, 13, 40, "short",
     "[API] ERROR (HIGH): 13, short\n"},
    {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, 14, 0, "",
     "[API] ERROR (HIGH): 14, \n"},
};

TEST(DebugOutput, MessageCallbackPrintsOneLineWithTheNamesOfEachValue) {
    for (const DebugCase &c : debug_cases) {
        SCOPED_TRACE(c.line);
        std::string out = captured_stdout([&] {
            message_callback(c.source, c.type, c.id, c.severity, c.length, c.message, nullptr);
        });
        EXPECT_EQ(out, c.line);
    }
}

// A real error from the driver reaches the log in the documented format. Mesa reports API
// errors with high severity, an id of its own choosing, and the error and call in the text.
TEST(DebugOutput, DriverErrorIsPrintedAsAnApiErrorLine) {
    enable_debug_output();
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
    EXPECT_FALSE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));

    StdoutCapture capture;
    glBindTextureUnit(0, 0xBAD);
    glFinish();
    std::string out = capture.wait_for("\n");
    capture.restore();

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    std::vector<std::string> lines = vt::lines(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    std::regex expected(R"(\[API\] ERROR \(HIGH\): \d+, )"
                        R"(GL_INVALID_OPERATION in glBindTextureUnit\(non-gen name\))");
    EXPECT_TRUE(std::regex_match(lines[0], expected)) << lines[0];
}

// Notifications are dropped, and low severity is printed with medium and high although GL
// starts with it disabled. Messages arrive in order, so once the last one is seen any earlier
// one that was going to be printed has been.
TEST(DebugOutput, NotificationsAreDroppedAndOtherSeveritiesPrinted) {
    enable_debug_output();
    StdoutCapture capture;
    const std::pair<GLenum, GLuint> inserts[] = {
        {GL_DEBUG_SEVERITY_NOTIFICATION, 100}, {GL_DEBUG_SEVERITY_LOW, 101},
        {GL_DEBUG_SEVERITY_NOTIFICATION, 102}, {GL_DEBUG_SEVERITY_MEDIUM, 103},
        {GL_DEBUG_SEVERITY_HIGH, 104},
    };
    for (auto [severity, id] : inserts) {
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, id, severity, -1,
                             "inserted");
    }
    glFinish();
    std::string out = capture.wait_for(": 104, inserted\n");
    capture.restore();

    EXPECT_EQ(out, "[APPLICATION] MARKER (LOW): 101, inserted\n"
                   "[APPLICATION] MARKER (MEDIUM): 103, inserted\n"
                   "[APPLICATION] MARKER (HIGH): 104, inserted\n");
}

} // namespace
