// Hostile asset files through the whole demo (under the sanitizers in the sanitized build):
// every image of the texture failure table (bad_images.h) as assets/cat.png, and every file of
// the shader failure table (bad_shader_files.h) as assets/quad.vert. Each must end the demo with
// its own failure line and status, quickly, and without a sanitizer report; the damaged files the
// decoder takes for images must load, run and close as cleanly.
#include "bad_images.h"
#include "bad_shader_files.h"
#include "image_files.h"
#include "observe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BrokenButAccepted {
    const char *name;
    std::string bytes;
    const char *loaded; // the end of the success line
};

void PrintTo(const BrokenButAccepted &image, std::ostream *out) {
    *out << image.name;
}

// Files the decoder takes for images although they are broken: it reads missing bytes as zeros.
// Under the sanitizers they must load without a report, and the demo must run and close as usual.
std::vector<BrokenButAccepted> accepted_images() {
    return {
        {"BmpWithoutPixels", vt::bmp_header(32, 32, 24), "(32x32, 3 channels)"},
        {"PsdWithoutSections", vt::psd_header(32, 32), "(32x32, 4 channels)"},
        // Found by the fuzzer: alpha that makes the un-premultiply leave the byte range.
        {"PsdUnpremultiplyOutOfRange", vt::seed_file("psd-unpremultiply-out-of-range.psd"),
         "(32x32, 4 channels)"},
        // Legal: zlib data may be split across IDAT chunks at any point, even before its first
        // byte.
        {"PngEmptyFirstIdat", vt::png_with_empty_first_idat(vt::cat_png()), "(32x32, 4 channels)"},
    };
}

// A copy of assets/ in a directory of its own, with one file replaced through `make(path)`.
template <typename F>
std::string prepare(const std::string &name, const std::string &asset, F &&make) {
    std::string dir = vt::make_temp_dir("hostile-" + name);
    vt::copy_assets(dir, {"quad.vert", "quad.frag", "texture.vert", "texture.frag", "cat.png"});
    make(dir + "/assets/" + asset);
    return dir;
}

std::string with_cat_png(const std::string &name, const std::string &bytes) {
    return prepare(name, "cat.png", [&](const std::string &path) { vt::write_file(path, bytes); });
}

class HostileImage : public testing::TestWithParam<vt::BadImage> {};

// Faults: a decoder that crashes, reads or writes out of bounds, hangs, or lets a broken file
// through as an image, a failure that is reported with the wrong line or status, and a small
// file that makes the decoder take the gigabytes its header declares.
TEST_P(HostileImage, EndsTheDemoWithTheFailureLineAndStatus255) {
    const vt::BadImage &c = GetParam();
    long peak_kilobytes = -1;
    vt::ProcessResult result =
        vt::run_demo_to_end(with_cat_png(c.name, c.bytes), c.measured ? &peak_kilobytes : nullptr);
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    // The texture name is whatever the driver handed out; the rest of the line is fixed.
    const std::string &last = out.back();
    std::string tail = ", assets/cat.png] Failed to load image data: " + c.reason;
    EXPECT_EQ(last.rfind("[Texture ", 0), 0u) << last;
    ASSERT_GT(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
    std::string name = last.substr(9, last.size() - tail.size() - 9);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << last;
    if (c.measured) {
        ASSERT_GT(peak_kilobytes, 0) << result.err;
        EXPECT_LT(peak_kilobytes, vt::peak_kilobytes_allowed);
        RecordProperty("peak_kilobytes", std::to_string(peak_kilobytes));
    }
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, HostileImage, testing::ValuesIn(vt::bad_images()),
                         [](const auto &param) { return std::string(param.param.name); });

class AcceptedImage : public testing::TestWithParam<BrokenButAccepted> {};

// Faults: reads past the end of a short file inside the decoder, and an upload of a decoded
// image whose buffer is smaller than its stated size.
TEST_P(AcceptedImage, LoadsAndTheDemoRunsAndClosesWithoutAReport) {
    const BrokenButAccepted &c = GetParam();
    vt::Process demo({vt::demo_path()}, {.cwd = with_cat_png(c.name, c.bytes)});
    unsigned long window = vt::find_window(demo, "vantrel");
    if (window == 0 || !demo.wait_for_output("[Texture")) {
        vt::ProcessResult early = demo.wait(10);
        FAIL() << "the demo ended or hung before loading:\n" << early.out << early.err;
    }
    vt::FrameCounter counter;
    ASSERT_TRUE(vt::frame_counter_open(&counter, window));
    EXPECT_TRUE(vt::wait_frames(&counter, demo, 10, 120)) << demo.out_so_far();
    vt::frame_counter_close(&counter);
    vt::close_window(window);
    vt::ProcessResult result = demo.wait();
    EXPECT_FALSE(result.timed_out);
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    std::string loaded = ", assets/cat.png] Loaded successfully " + std::string(c.loaded);
    EXPECT_NE(result.out.find(loaded), std::string::npos) << result.out;
    EXPECT_EQ(vt::debug_output_lines(result.out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, AcceptedImage, testing::ValuesIn(accepted_images()),
                         [](const auto &param) { return std::string(param.param.name); });

class HostileShader : public testing::TestWithParam<vt::BadShaderFile> {};

// Faults: reading past a source that is not terminated, blocking on a FIFO, reading /dev/zero
// forever, compiling a directory, or carrying on after a shader that did not compile.
TEST_P(HostileShader, EndsTheDemoWithACompileFailureOrACannotOpen) {
    const vt::BadShaderFile &c = GetParam();
    vt::ProcessResult result = vt::run_demo_to_end(prepare(
        c.name, "quad.vert", [&](const std::string &path) { vt::make_bad_shader_file(c, path); }));
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    if (c.status == 255) {
        EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
        // The driver's log may run over several lines; nothing is logged after the failure.
        size_t failure = out.size();
        for (size_t i = 0; i < out.size(); i++) {
            if (out[i].rfind("[Shader ", 0) == 0 &&
                out[i].find(", assets/quad.vert] Failed to compile: ") != std::string::npos) {
                failure = i;
                break;
            }
        }
        ASSERT_LT(failure, out.size()) << result.out;
        for (size_t i = failure + 1; i < out.size(); i++) {
            EXPECT_NE(out[i].rfind("[Shader ", 0), 0u) << out[i];
            EXPECT_NE(out[i].rfind("[Program ", 0), 0u) << out[i];
        }
    } else {
        EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
        std::vector<std::string> err = vt::lines(result.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "Error: could not open file assets/quad.vert");
        EXPECT_EQ(result.out.find("assets/quad.vert]"), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(AsQuadVert, HostileShader, testing::ValuesIn(vt::bad_shader_files()),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
