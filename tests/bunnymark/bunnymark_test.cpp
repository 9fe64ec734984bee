// The bunnymark run as a process: the timed run's line and its draw calls against the sprite
// batch's capacity, the usage errors and the out-of-memory line, the window's title, keys and
// Escape, and identical pixels from identical seeds.
#include "harness.h"

#include "vantrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace {

const std::string bunnymark = VANTREL_BUNNYMARK_PATH;

// In the sanitized build a preloaded shim comes before the sanitizer's runtime in the link order,
// which the runtime refuses unless told otherwise.
vt::RunOptions in_repository(std::vector<std::pair<std::string, std::string>> env = {}) {
    if (std::none_of(env.begin(), env.end(),
                     [](const auto &e) { return e.first == "ASAN_OPTIONS"; })) {
        env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    }
    return {.cwd = vt::source_dir(), .set_env = env, .timeout_seconds = 240};
}

// ---------------------------------------------------------------------------------------------
// The timed run

const std::regex summary(
    R"(^bunnymark: (\d+) bunnies, (\d+) frames, median ([0-9]+\.[0-9]{2}) ms, p95 ([0-9]+\.[0-9]{2}) ms, (\d+) draw calls$)");

// The draw calls are the frame's (frame_stats), so a count one past a full batch shows the early
// flush as well as the last one; the capacity is the one the library declares.
TEST(BunnymarkTimed, PrintsOneLineWhoseDrawCallsAreWhatTheSpriteBatchCapacityImplies) {
    const uint64_t per_draw = sprites_per_draw;
    ASSERT_GT(per_draw, 4000u);
    for (uint64_t bunnies : {uint64_t{1}, per_draw, per_draw + 1, 2 * per_draw + 1}) {
        SCOPED_TRACE("bunnies " + std::to_string(bunnies));
        vt::ProcessResult result = vt::run(
            {bunnymark, "--bunnies", std::to_string(bunnies), "--frames", "5"}, in_repository());
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> found;
        for (const std::string &line : vt::lines(result.out)) {
            if (line.rfind("bunnymark", 0) == 0)
                found.push_back(line);
        }
        ASSERT_EQ(found.size(), 1u) << result.out;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(found[0], match, summary)) << found[0];
        EXPECT_EQ(std::stoull(match[1]), bunnies);
        EXPECT_EQ(match[2], "5");
        EXPECT_GT(std::stod(match[3]), 0.0);
        EXPECT_EQ(std::stoull(match[5]), (bunnies + per_draw - 1) / per_draw);
    }
}

// Fault: a median or a 95th percentile other than the nearest rank's (an interpolated or
// rounded index, the warm-up frames counted, the array unsorted). The capture shim's clock makes
// every timed frame take a time of the list: ten warm-up frames, then the measured ones, in an
// order that is not sorted.
TEST(BunnymarkTimed, MedianAndNearestRankP95AreThoseOfTheFramesTimes) {
    struct Times {
        std::string frames_ms; // after the ten warm-up frames of 1000 ms
        int frames;
        std::string median, p95;
    };
    const Times cases[] = {
        // Rank ceil(0.95 x 12) = 12: the slowest of twelve, not the eleventh.
        {"5,1,9,3,7,11,2,8,4,12,6,10", 12, "6.50", "12.00"},
        // Rank ceil(0.95 x 20) = 19.
        {"20,3,17,1,19,5,15,7,13,9,11,2,18,4,16,6,14,8,12,10", 20, "10.50", "19.00"},
        {"4,2,5,1,3", 5, "3.00", "5.00"},
    };
    for (const Times &c : cases) {
        SCOPED_TRACE(c.frames_ms);
        std::string warm_up;
        for (int i = 0; i < 10; i++)
            warm_up += "1000,";
        vt::ProcessResult result =
            vt::run({bunnymark, "--bunnies", "10", "--frames", std::to_string(c.frames)},
                    in_repository({{"LD_PRELOAD", VANTREL_FRAME_CAPTURE_PATH},
                                   {"VANTREL_FRAME_TIMES", warm_up + c.frames_ms}}));
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        std::smatch match;
        std::vector<std::string> out = vt::lines(result.out);
        ASSERT_FALSE(out.empty());
        ASSERT_TRUE(std::regex_match(out.back(), match, summary)) << out.back();
        EXPECT_EQ(std::stoi(match[2]), c.frames);
        EXPECT_EQ(match[3], c.median);
        EXPECT_EQ(match[4], c.p95);
    }
}

// ---------------------------------------------------------------------------------------------
// Arguments

// Every row carries --frames 1 where the mistake leaves room for it: a mistake the parser wrongly
// accepted then runs one timed frame and exits 0 at once, instead of opening a window until the
// timeout.
TEST(BunnymarkArguments, MistakesPrintTheUsageOnStandardErrorAndExitWithTwoBeforeAnyWindow) {
    struct Mistake {
        std::vector<std::string> arguments;
        std::string named; // the word the first line quotes
    };
    const Mistake mistakes[] = {
        {{"--bunnies", "banana", "--frames", "1"}, "banana"},
        {{"--bunnies", "-5", "--frames", "1"}, "-5"},
        {{"--frames", "1", "--frobnicate", "3"}, "--frobnicate"},
        {{"--frames", "1", "--bunnies"}, "--bunnies"},
        {{"--bunnies", "", "--frames", "1"}, ""},
        {{"--bunnies", "12abc", "--frames", "1"}, "12abc"},
        {{"--bunnies", "99999999999999999999", "--frames", "1"}, "99999999999999999999"},
        {{"--frames", "0", "--frames", "1"}, "0"},
        {{"--seed", "4294967296", "--frames", "1"}, "4294967296"},
        {{"--frames", "1", "extra"}, "extra"},
    };
    for (const Mistake &mistake : mistakes) {
        std::vector<std::string> argv = {bunnymark};
        argv.insert(argv.end(), mistake.arguments.begin(), mistake.arguments.end());
        SCOPED_TRACE(testing::PrintToString(mistake.arguments));
        vt::ProcessResult result = vt::run(argv, in_repository());
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "") << "nothing starts before the arguments are known";
        std::vector<std::string> err = vt::lines(result.err);
        ASSERT_EQ(err.size(), 2u) << result.err;
        EXPECT_NE(err[0].find("'" + mistake.named + "'"), std::string::npos) << err[0];
        EXPECT_EQ(err[1], "usage: vantrel-bunnymark [--bunnies N] [--frames F] [--seed S]");
    }
}

TEST(BunnymarkArguments, ACountTooLargeForMemoryEndsWithOneLineNotACrash) {
    // 10^12 bunnies are tens of terabytes. Under AddressSanitizer the allocation must fail the way
    // malloc fails, not end in the sanitizer's own report.
    vt::ProcessResult result = vt::run(
        {bunnymark, "--bunnies", "1000000000000", "--frames", "1"},
        in_repository({{"ASAN_OPTIONS", "allocator_may_return_null=1:verify_asan_link_order=0"}}));
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_EQ(result.out, "");
    // AddressSanitizer, when it lets the allocation fail, says so on a line of its own first.
    EXPECT_TRUE(std::regex_match(
        result.err,
        std::regex("^(==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)?"
                   "Error: out of memory allocating bunnies \\(20000000000000 bytes\\)\n$")))
        << result.err;
}

// ---------------------------------------------------------------------------------------------
// The window

std::string window_title(unsigned long window) {
    vt::ProcessResult name = vt::run({"/usr/bin/xdotool", "getwindowname", std::to_string(window)},
                                     {.timeout_seconds = 30});
    std::vector<std::string> lines = vt::lines(name.out);
    return lines.empty() ? "" : lines[0];
}

const std::regex
    title_figures(R"(^vantrel bunnymark: (\d+) bunnies, (\d+) fps, (\d+) draw calls$)");

// The bunny count in the title once it shows figures, or 0 before.
uint64_t title_bunnies(unsigned long window, std::smatch *match, std::string *title) {
    *title = window_title(window);
    return std::regex_match(*title, *match, title_figures) ? std::stoull((*match)[1]) : 0;
}

TEST(BunnymarkWindow, TitleShowsCountFpsAndDrawCallsSpaceAddsAHundredAFrameAndEscapeEndsWithZero) {
    vt::Process process({bunnymark, "--bunnies", "300"}, in_repository());
    unsigned long window = vt::find_window(process, "vantrel bunnymark.*");
    ASSERT_NE(window, 0u) << process.out_so_far();

    std::smatch match;
    std::string title;
    double deadline = vt::seconds_now() + 120;
    while (title_bunnies(window, &match, &title) == 0 && vt::seconds_now() < deadline &&
           process.running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::regex_match(title, match, title_figures)) << title;
    EXPECT_EQ(match[1], "300");
    EXPECT_GT(std::stoul(match[2]), 0u) << "a running window shows a frame rate";
    EXPECT_EQ(match[3], "1") << "300 bunnies from one sheet are one draw call";

    uint64_t bunnies = 300;
    EXPECT_TRUE(vt::hold_key_until(window, "space", [&] {
        bunnies = title_bunnies(window, &match, &title);
        return bunnies > 300;
    })) << title;
    vt::send_key_event(window, "space", false);
    EXPECT_EQ((bunnies - 300) % 100, 0u) << title;

    EXPECT_TRUE(vt::hold_key_until(window, "Escape", [&] { return !process.running(); }));
    vt::send_key_event(window, "Escape", false);
    vt::ProcessResult result = process.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------------------------------
// Determinism

// The frame a run swaps as its 30th, read back by the preloaded capture shim.
std::string frame_30(const std::string &seed) {
    std::string path = vt::make_temp_dir("bunnymark-capture") + "/frame";
    vt::ProcessResult result =
        vt::run({bunnymark, "--bunnies", "2000", "--frames", "30", "--seed", seed},
                in_repository({{"LD_PRELOAD", VANTREL_FRAME_CAPTURE_PATH},
                               {"VANTREL_CAPTURE_FRAME", "30"},
                               {"VANTREL_CAPTURE_FILE", path}}));
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    return vt::read_text(path);
}

TEST(BunnymarkDeterminism, TheSameSeedDrawsTheSamePixelsAtTheSameFrameAndAnotherSeedDoesNot) {
    std::string first = frame_30("7"), second = frame_30("7"), other = frame_30("8");
    ASSERT_EQ(first.size(), 8u + 800u * 600u * 4u);
    // Bunnies of several colours over the teal clear: a blank or single-colour frame would be
    // equal for any seed and prove nothing.
    std::vector<uint32_t> colours;
    for (size_t i = 8; i < first.size() && colours.size() < 16; i += 4 * 997) {
        uint32_t rgba;
        memcpy(&rgba, first.data() + i, 4);
        if (std::find(colours.begin(), colours.end(), rgba) == colours.end())
            colours.push_back(rgba);
    }
    EXPECT_GE(colours.size(), 8u);
    EXPECT_TRUE(first == second) << "two runs with seed 7 differ at frame 30";
    EXPECT_FALSE(first == other) << "seeds 7 and 8 drew the same frame";
}

// ---------------------------------------------------------------------------------------------
// Framebuffer

// Fault: the window made with GLFW's default depth and stencil buffers, which llvmpipe's
// rectangle path refuses: every frame still right, only slower.
TEST(BunnymarkFramebuffer, TheWindowHasNoDepthOrStencilBuffer) {
    std::string dir = vt::make_temp_dir("bunnymark-buffers");
    vt::ProcessResult result = vt::run({bunnymark, "--bunnies", "10", "--frames", "1"},
                                       in_repository({{"LD_PRELOAD", VANTREL_FRAME_CAPTURE_PATH},
                                                      {"VANTREL_BUFFERS_FILE", dir + "/bunnymark"}}));
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(vt::read_text(dir + "/bunnymark"), "depth 0 stencil 0");
}

} // namespace
