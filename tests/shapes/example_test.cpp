// The shapes example run as a process: its usage errors, a counted run, and its window: the
// samples it asked for and the whole scene in one draw call in its title, Escape ending it with 0.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

const std::string example = VANTREL_SHAPES_EXAMPLE_PATH;

// From the repository root, where the example finds its shaders.
vt::RunOptions in_repository() {
    return {.cwd = vt::source_dir(), .timeout_seconds = 240};
}

// Faults: an argument taken for a number when it is none (or out of range), a missing value read
// past the end of argv, a mistake found only after the window opened.
TEST(ShapesExample, MistakesPrintTheUsageAndExitWithTwoBeforeAnyWindow) {
    const std::vector<std::vector<std::string>> mistakes = {
        {"--samples", "banana"},
        {"--samples", "17"},
        {"--samples", "-1"},
        {"--frames", "3x"},
        {"--frames"},
        {"--frobnicate", "1"},
        {"extra"},
    };
    for (const auto &arguments : mistakes) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        std::vector<std::string> argv = {example};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        vt::ProcessResult result = vt::run(argv, in_repository());
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "") << "nothing starts before the arguments are known";
        std::vector<std::string> err = vt::lines(result.err);
        ASSERT_EQ(err.size(), 2u) << result.err;
        EXPECT_EQ(err[1], "usage: vantrel-shapes [--samples 0-16] [--frames N]");
    }
}

// Fault: --frames ignored (the run would never end) or the window's end not exiting with 0.
TEST(ShapesExample, ACountedRunEndsByItselfWithZero) {
    vt::ProcessResult result =
        vt::run({example, "--frames", "5", "--samples", "0"}, in_repository());
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[GLFW] Window created successfully"), std::string::npos)
        << result.out;
}

// Hard-edged in a multisampled window. Faults: the samples hint not reaching the window, a shape
// that ends the sprite run (its own batch, a flush of its own, a texture other than 0), Escape
// not closing the window.
TEST(ShapesExample, TitleShowsFourSamplesAndOneDrawCallAndEscapeEndsWithZero) {
    vt::Process process({example, "--samples", "4"}, in_repository());
    const std::regex figures(R"(^vantrel shapes: (\d+) samples, (\d+) fps, (\d+) draw calls$)");
    unsigned long window = vt::find_window(process, "vantrel shapes: .*");
    ASSERT_NE(window, 0u) << process.out_so_far();
    std::string title;
    std::smatch match;
    double deadline = vt::seconds_now() + 120;
    while (vt::seconds_now() < deadline && process.running()) {
        title = vt::run({"/usr/bin/xdotool", "getwindowname", std::to_string(window)}).out;
        title = title.substr(0, title.find('\n'));
        if (std::regex_match(title, match, figures) && match[2] != "0") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::regex_match(title, match, figures)) << title;
    EXPECT_EQ(match[1], "4");
    EXPECT_EQ(match[3], "1") << "every shape of the scene on texture 0, in one run";

    EXPECT_TRUE(vt::hold_key_until(window, "Escape", [&] { return !process.running(); }));
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = process.wait();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
}

} // namespace
