// Images that cannot become textures (the table of bad_images.h), loaded by a small program as the
// demo would load its image: each ends the process promptly with the failure line and status 255,
// never a crash or a hang, including files the decoders left out of the build would mishandle.
// Also the set-up assertion.
#include "bad_images.h"
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string probe = TEXTURE_PROBE_PATH;

// The texture name from "[Texture N, PATH] Failed to load image data: REASON", or -1.
long failure_line_texture(const std::string &line, const std::string &path, const std::string &reason) {
    const std::string head = "[Texture ";
    const std::string tail = ", " + path + "] Failed to load image data: " + reason;
    if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size()) return -1;
    if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return -1;
    std::string name = line.substr(head.size(), line.size() - head.size() - tail.size());
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(name);
}

// Bounded: a decoder that loops forever shows as a timeout, not as a stuck suite.
vt::ProcessResult run_probe(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {probe};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::run(argv, {.timeout_seconds = 60});
}

void expect_load_failure(const vt::ProcessResult &result, const std::string &path, const std::string &reason) {
    ASSERT_FALSE(result.timed_out) << "decoding did not finish\n" << result.out;
    ASSERT_EQ(result.signal, 0) << "killed by signal " << result.signal << "\n" << result.out << result.err;
    EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    EXPECT_GT(failure_line_texture(out.back(), path, reason), 0)
        << "last line: " << out.back() << "\nexpected reason: " << reason;
    EXPECT_EQ(result.out.find("[probe] loaded"), std::string::npos);
}

class TextureFailure : public testing::TestWithParam<vt::BadImage> {};

// Faults: a decoder crashing, overflowing or looping on a hostile file; a failure reported as a
// success; a failure line without its reason; a status other than 255.
TEST_P(TextureFailure, EndsWithTheFailureLineAndStatus255) {
    const vt::BadImage &image = GetParam();
    std::string path = vt::make_temp_dir("texture-failure") + "/" + image.name + ".png";
    vt::write_file(path, image.bytes);
    expect_load_failure(run_probe({"load", path}), path, image.reason);
}

// Faults: load_texture_memory refusing other bytes than load_texture, or with another line.
TEST_P(TextureFailure, FromMemoryTheSameBytesEndTheSameWay) {
    const vt::BadImage &image = GetParam();
    std::string path = vt::make_temp_dir("texture-failure") + "/" + image.name + ".png";
    vt::write_file(path, image.bytes);
    expect_load_failure(run_probe({"load-memory", path}), path, image.reason);
}

INSTANTIATE_TEST_SUITE_P(Images, TextureFailure, testing::ValuesIn(vt::bad_images()),
                         [](const testing::TestParamInfo<vt::BadImage> &param) {
                             return param.param.name;
                         });

// Fault: a missing file reported with anything but the open failure.
TEST(TextureFailurePaths, MissingFileIsUnableToOpen) {
    std::string path = vt::make_temp_dir("texture-failure") + "/no-such-image.png";
    expect_load_failure(run_probe({"load", path}), path, "Unable to open file");
}

// Fault: a directory opened and handed to the decoders as if it were an image.
TEST(TextureFailurePaths, DirectoryIsNotAnImage) {
    std::string path = vt::make_temp_dir("texture-failure-dir");
    expect_load_failure(run_probe({"load", path}), path, "Not a regular file");
}

// Fault: a path printed as it is, so that a newline splits the one-line failure or success line
// and an escape byte reaches the terminal: both lines show it escaped, backslashes included.
TEST(TextureFailurePaths, ControlCharactersInThePathAreEscapedInTheFailureAndSuccessLines) {
    std::string dir = vt::make_temp_dir("texture-log-path");
    const std::string name = "/odd\nname\x1b[31m\\.png";
    const std::string shown = "/odd\\nname\\x1b[31m\\\\.png";
    expect_load_failure(run_probe({"load", dir + name}), dir + shown, "Unable to open file");

    vt::write_file(dir + name, vt::png_file(1, 1, vt::png_rgb, {1, 2, 3}));
    vt::ProcessResult result = run_probe({"load", dir + name});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_GE(out.size(), 2u) << result.out;
    const std::string tail = ", " + dir + shown + "] Loaded successfully (1x1, 3 channels)";
    const std::string &line = out[out.size() - 2];
    EXPECT_EQ(line.rfind("[Texture ", 0), 0u) << line;
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
}

// Fault: a failure that sets no reason printing the reason an earlier, unrelated decode left.
TEST(TextureFailurePaths, StaleReasonFromAnEarlierDecodeIsNotReported) {
    std::string path = vt::make_temp_dir("texture-failure") + "/reserved-block.png";
    vt::write_file(path, vt::png_with_idat(2, 2, std::string("\x78\x01\x07\x00\x00\x00", 6)));
    vt::ProcessResult result = run_probe({"stale-reason", path});
    EXPECT_NE(result.out.find("[probe] left behind: Unable to open file\n"), std::string::npos) << result.out;
    expect_load_failure(result, path, "Unknown image decoding error");
}

// Fault: drawing before set-up dereferencing a null batch instead of the assertion that says why.
TEST(TextureSetUp, DrawBeforeSetupTexturesAborts) {
    vt::ProcessResult result = run_probe({"draw-before-setup"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, SIGABRT) << result.out << result.err;
    EXPECT_NE(result.err.find("src/textures.cpp:57"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("draw_texture_trans"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("texture_quad_batch is null, was setup_textures() called?"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("[probe] drew without set-up"), std::string::npos);
}

} // namespace
