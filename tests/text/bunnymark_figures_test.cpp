// The bunnymark's figures on screen: a windowed run draws the title's text with draw_text in the
// window's top-left corner, and nothing else differs from a timed run of the same seed, which
// draws bunnies only. Frames come from the capture shim, its clock counting frames, so the
// title (and the text) is set at the same frame on every run.
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The frame the run swaps as its 30th: width, height, then RGBA rows bottom to top.
std::string frame_30(const std::vector<std::string> &arguments) {
    std::string path = vt::make_temp_dir("bunnymark-figures") + "/frame";
    std::vector<std::string> argv = {VANTREL_BUNNYMARK_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    vt::ProcessResult result =
        vt::run(argv, {.cwd = vt::source_dir(),
                       .set_env = {{"LD_PRELOAD", VANTREL_FRAME_CAPTURE_PATH},
                                   {"VANTREL_CAPTURE_FRAME", "30"},
                                   {"VANTREL_CAPTURE_FILE", path},
                                   {"VANTREL_CAPTURE_CLOSE", "1"},
                                   {"VANTREL_CAPTURE_CLOCK", "60"},
                                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                       .timeout_seconds = 240});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    return vt::read_text(path);
}

// Faults: the figures not drawn, or drawn anywhere but the corner.
TEST(BunnymarkFigures, TheWindowShowsTheTitleInItsTopLeftCornerAndNothingElseChanges) {
    std::string windowed = frame_30({"--seed", "5"});
    std::string timed = frame_30({"--seed", "5", "--frames", "30"});
    const int width = 800, height = 600;
    ASSERT_EQ(windowed.size(), 8u + width * height * 4u);
    ASSERT_EQ(timed.size(), windowed.size());
    int inside = 0, outside = 0;
    for (int row = 0; row < height; row++) {
        int y = height - 1 - row; // rows are stored bottom to top
        for (int x = 0; x < width; x++) {
            size_t at = 8 + (size_t(row) * width + x) * 4;
            if (memcmp(&windowed[at], &timed[at], 4) == 0) {
                continue;
            }
            // One 16 px line from (8, 8): the title's width at most, and its height.
            bool corner = x >= 6 && x < 520 && y >= 6 && y < 30;
            (corner ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 300) << "the figures are not drawn in the corner";
    EXPECT_EQ(outside, 0) << "the windowed frame differs outside the figures";
}

} // namespace
