// Every example, and every whole program the docs show, run from the repository root with no
// argument as `make gallery` runs an example: the preloaded capture shim reads its 30th frame back
// and then closes its window. Faults: a program that fails to start or ends on its own before that
// frame, one that draws nothing but its clear colour, one whose GL calls the driver reports as
// errors, and one that does not end with status 0 once its window is closed.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>

namespace {

// A program to run: its test name and its executable.
struct ExampleProgram {
    std::string name, path;
};
void PrintTo(const ExampleProgram &program, std::ostream *out) { *out << program.path; }

// VANTREL_EXAMPLE_PROGRAMS is "name=path,name=path,...".
std::vector<ExampleProgram> listed_programs() {
    std::vector<ExampleProgram> programs;
    std::stringstream list(VANTREL_EXAMPLE_PROGRAMS);
    for (std::string entry; std::getline(list, entry, ',');) {
        size_t equals = entry.find('=');
        programs.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    return programs;
}

constexpr int captured_frame = 30;

class ExampleRun : public testing::TestWithParam<ExampleProgram> {};

TEST_P(ExampleRun, DrawsAFrameAndExitsWithZeroWhenItsWindowCloses) {
    const std::string name = GetParam().name;
    const std::string path = vt::make_temp_dir("example-" + name) + "/frame";
    // The sanitized build's runtime refuses a preloaded library ahead of it unless told.
    vt::ProcessResult result =
        vt::run({GetParam().path},
                {.cwd = vt::source_dir(),
                 .set_env = {{"LD_PRELOAD", VANTREL_FRAME_CAPTURE_PATH},
                             {"VANTREL_CAPTURE_FRAME", std::to_string(captured_frame)},
                             {"VANTREL_CAPTURE_FILE", path},
                             {"VANTREL_CAPTURE_CLOSE", "1"},
                             {"VANTREL_CAPTURE_CLOCK", "60"},
                             {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                 .timeout_seconds = 240});
    const std::string output = "--- stdout\n" + result.out + "\n--- stderr\n" + result.err;
    ASSERT_FALSE(result.timed_out) << name << " did not end once its window was closed\n" << output;
    EXPECT_EQ(result.signal, 0) << output;
    EXPECT_EQ(result.exit_status, 0) << output;

    // A GL debug message is a line "[source] TYPE (SEVERITY): id, message".
    const std::regex debug_line(
        R"(^\[(API|WINDOW SYSTEM|SHADER COMPILER|THIRD PARTY|APPLICATION|OTHER|UNKNOWN)\] )");
    for (const std::string &line : vt::lines(result.out)) {
        EXPECT_FALSE(std::regex_search(line, debug_line)) << "the driver reported: " << line;
    }

    std::string frame = vt::read_text(path);
    ASSERT_GE(frame.size(), 8u) << name << " ended before its frame " << captured_frame << "\n"
                                << output;
    int32_t size[2];
    memcpy(size, frame.data(), sizeof size);
    ASSERT_GT(size[0], 0);
    ASSERT_GT(size[1], 0);
    const size_t pixels = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]);
    ASSERT_EQ(frame.size(), 8 + 4 * pixels);
    // Not blank: beyond the commonest colour (the clear colour, in every example so far), at
    // least one pixel in five hundred shows something drawn.
    std::map<uint32_t, size_t> counts;
    for (size_t i = 0; i < pixels; i++) {
        uint32_t rgba;
        memcpy(&rgba, frame.data() + 8 + 4 * i, 4);
        counts[rgba]++;
    }
    size_t commonest = 0;
    for (const auto &[colour, count] : counts) {
        commonest = std::max(commonest, count);
    }
    EXPECT_GE(pixels - commonest, pixels / 500)
        << name << "'s frame " << captured_frame << " is one colour but for " << pixels - commonest
        << " of its " << pixels << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRun, testing::ValuesIn(listed_programs()),
                         [](const testing::TestParamInfo<ExampleProgram> &program) {
                             return program.param.name;
                         });

} // namespace
