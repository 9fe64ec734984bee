// Hostile asset files through the whole demo (under the sanitizers in the sanitized build):
// images that are empty, truncated, random, corrupt or absurd as assets/cat.png, and shader
// sources that are garbage or not regular files as assets/quad.vert. Each must end the demo with
// its own failure line and status, quickly, and without a sanitizer report; the damaged files the
// decoder takes for images must load, run and close as cleanly.
#include "hostile_fixtures.h"
#include "observe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum class Kind { bytes, symlink_to_dev_zero, fifo, directory };

struct HostileCase {
    const char *name;
    const char *asset;  // the file of assets/ it replaces
    Kind kind;
    std::string bytes;  // the file's contents, for Kind::bytes
    const char *reason; // images: the end of the failure line, or of the success line
};

// A file of fuzz/seeds/: inputs the fuzzer once found a fault with.
std::string seed_file(const std::string &name) {
    std::string bytes = vt::read_text(vt::source_dir() + "/fuzz/seeds/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

std::ostream &operator<<(std::ostream &out, const HostileCase &c) { return out << c.name; }

std::vector<HostileCase> image_cases() {
    using namespace vt::fixtures;
    std::string cat = cat_png();
    std::vector<HostileCase> cases = {
        {"Empty", "cat.png", Kind::bytes, "", "Image not of any known type, or corrupt"},
        {"RandomBytes", "cat.png", Kind::bytes, random_bytes(4096, 1), "Image not of any known type, or corrupt"},
        {"PngSignatureOnly", "cat.png", Kind::bytes, cat.substr(0, 8), "Corrupt PNG"},
        {"PngTruncatedInHeader", "cat.png", Kind::bytes, cat.substr(0, 20), "PNG not supported: 1/2/4/8/16-bit only"},
        {"PngTruncatedAfterHeader", "cat.png", Kind::bytes, cat.substr(0, 33), "PNG not supported: unknown PNG chunk type"},
        {"PngTruncatedInData", "cat.png", Kind::bytes, cat.substr(0, cat.size() / 2), "Corrupt PNG"},
        {"PngWithoutEnd", "cat.png", Kind::bytes, cat.substr(0, cat.size() - 12), "PNG not supported: unknown PNG chunk type"},
        {"PngBadZlibHeader", "cat.png", Kind::bytes, png_with_idat(32, 32, "\x78\x00\x00\x00"), "Corrupt PNG"},
        {"PngBadDeflateBlockType", "cat.png", Kind::bytes, png_with_idat(32, 32, std::string("\x78\x01\x07\x00", 4)), "Unknown image decoding error"},
        {"PngDeflateStreamCut", "cat.png", Kind::bytes, png_with_idat_cut(cat), "Corrupt PNG"},
        {"PngGarbledDeflateStream", "cat.png", Kind::bytes, png_with_idat(32, 32, "\x78\x01" + random_bytes(600, 2)), "Corrupt PNG"},
        {"PngAbsurdDimensions", "cat.png", Kind::bytes, png_with_idat(0x7fffffff, 0x7fffffff, zlib_stored("")), "Very large image (corrupt?)"},
        {"PngLargeDimensionsTinyData", "cat.png", Kind::bytes, png_with_idat(1 << 24, 1 << 24, zlib_stored("")), "Image too large to decode"},
        {"PngZeroWidth", "cat.png", Kind::bytes, png_with_idat(0, 32, zlib_stored("")), "Corrupt PNG"},
        {"GifHeaderOnly", "cat.png", Kind::bytes, "GIF89a", "Corrupt GIF"},
        {"GifTruncatedScreen", "cat.png", Kind::bytes, std::string("GIF89a\x20\x00\x20", 9), "Corrupt GIF"},
        // Found by the fuzzer: the decoder returns an image 0 pixels wide.
        {"GifZeroWidth", "cat.png", Kind::bytes, seed_file("gif-zero-width.gif"), "Image has zero width or height"},
        {"GifAbsurdDimensions", "cat.png", Kind::bytes, gif_absurd(), "Image is 65535x65535, larger than this driver's limit of 16384"},
        // The JPEG decoder is left out (it overruns its Huffman tables on a hostile file): every
        // JPEG is an unknown type, the one the fuzzer found among them.
        {"JpegMarkerOnly", "cat.png", Kind::bytes, std::string("\xff\xd8", 2), "Image not of any known type, or corrupt"},
        {"JpegGarbageAfterStart", "cat.png", Kind::bytes, std::string("\xff\xd8\xff", 3) + random_bytes(64, 3), "Image not of any known type, or corrupt"},
        {"JpegFrameWithoutScan", "cat.png", Kind::bytes, jpeg_frame_only(), "Image not of any known type, or corrupt"},
        {"JpegHuffmanTableOverflow", "cat.png", Kind::bytes, seed_file("jpeg-huffman-overflow.jpg"), "Image not of any known type, or corrupt"},
        {"BmpHeaderOnly", "cat.png", Kind::bytes, "BM", "Image not of any known type, or corrupt"},
        {"BmpTruncatedInfo", "cat.png", Kind::bytes, bmp_header(32, 32, 24).substr(0, 30), "Corrupt BMP"},
        {"BmpAbsurdDimensions", "cat.png", Kind::bytes, bmp_header(0x7fffffff, 0x7fffffff, 32), "Image is 2147483647x2147483647, larger than this driver's limit of 16384"},
        {"PsdSignatureOnly", "cat.png", Kind::bytes, "8BPS", "Unsupported version of PSD image"},
        {"PsdAbsurdDimensions", "cat.png", Kind::bytes, psd_header(0x3fffffff, 0x3fffffff), "Image is 1073741823x1073741823, larger than this driver's limit of 16384"},
        {"HdrHeader", "cat.png", Kind::bytes, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 8\n", "Image not of any known type, or corrupt"},
        {"PnmHeader", "cat.png", Kind::bytes, "P6\n8 8\n255\n", "Image not of any known type, or corrupt"},
        {"Pgm16BitHeader", "cat.png", Kind::bytes, "P5\n2 2\n65535\n", "Image not of any known type, or corrupt"},
    };
    return cases;
}

// Files the decoder takes for images although they are broken: it reads missing bytes as zeros.
// Under the sanitizers they must load without a report, and the demo must run and close as usual.
std::vector<HostileCase> accepted_image_cases() {
    using namespace vt::fixtures;
    return {
        {"BmpWithoutPixels", "cat.png", Kind::bytes, bmp_header(32, 32, 24), "(32x32, 3 channels)"},
        {"PsdWithoutSections", "cat.png", Kind::bytes, psd_header(32, 32), "(32x32, 4 channels)"},
        // Found by the fuzzer: alpha that makes the un-premultiply leave the byte range.
        {"PsdUnpremultiplyOutOfRange", "cat.png", Kind::bytes, seed_file("psd-unpremultiply-out-of-range.psd"), "(32x32, 4 channels)"},
        // Legal: zlib data may be split across IDAT chunks at any point, even before its first byte.
        {"PngEmptyFirstIdat", "cat.png", Kind::bytes, png_with_empty_first_idat(cat_png()), "(32x32, 4 channels)"},
    };
}

std::vector<HostileCase> shader_cases() {
    using namespace vt::fixtures;
    std::string vert = vt::read_text(vt::source_dir() + "/assets/quad.vert");
    std::string zero_mid = vert.substr(0, vert.size() / 2) + std::string(1, '\0') + vert.substr(vert.size() / 2);
    return {
        {"Empty", "quad.vert", Kind::bytes, "", nullptr},
        {"RandomBytes", "quad.vert", Kind::bytes, random_bytes(4096, 4), nullptr},
        {"ZeroByteMidSource", "quad.vert", Kind::bytes, zero_mid, nullptr},
        {"MegabyteOfGarbage", "quad.vert", Kind::bytes, random_bytes(1 << 20, 5), nullptr},
        {"SymlinkToDevZero", "quad.vert", Kind::symlink_to_dev_zero, "", nullptr},
        {"Fifo", "quad.vert", Kind::fifo, "", nullptr},
        {"Directory", "quad.vert", Kind::directory, "", nullptr},
    };
}

// A copy of assets/ in a directory of its own, with one file replaced by the hostile one.
std::string prepare(const HostileCase &c) {
    std::string dir = vt::make_temp_dir(std::string("hostile-") + c.name);
    vt::copy_assets(dir, {"quad.vert", "quad.frag", "texture.vert", "texture.frag", "cat.png"});
    std::string path = dir + "/assets/" + c.asset;
    unlink(path.c_str());
    switch (c.kind) {
    case Kind::bytes: vt::write_file(path, c.bytes); break;
    case Kind::symlink_to_dev_zero: EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::fifo: EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::directory: EXPECT_EQ(mkdir(path.c_str(), 0755), 0); break;
    }
    return dir;
}

vt::ProcessResult run_demo(const std::string &dir) {
    // Generous: the sanitized demo on two busy cores; a hang is what this bound exists to catch.
    return vt::run({vt::demo_path()}, {.cwd = dir, .timeout_seconds = 120});
}

class HostileImage : public testing::TestWithParam<HostileCase> {};

// Faults: a decoder that crashes, reads or writes out of bounds, hangs, or lets a broken file
// through as an image, and a failure that is reported with the wrong line or status.
TEST_P(HostileImage, EndsTheDemoWithTheFailureLineAndStatus255) {
    const HostileCase &c = GetParam();
    vt::ProcessResult result = run_demo(prepare(c));
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    // The texture name is whatever the driver handed out; the rest of the line is fixed.
    const std::string &last = out.back();
    std::string tail = ", assets/cat.png] Failed to load image data: " + std::string(c.reason);
    EXPECT_EQ(last.rfind("[Texture ", 0), 0u) << last;
    ASSERT_GT(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
    std::string name = last.substr(9, last.size() - tail.size() - 9);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, HostileImage, testing::ValuesIn(image_cases()),
                         [](const auto &param) { return std::string(param.param.name); });

class AcceptedImage : public testing::TestWithParam<HostileCase> {};

// Faults: reads past the end of a short file inside the decoder, and an upload of a decoded
// image whose buffer is smaller than its stated size.
TEST_P(AcceptedImage, LoadsAndTheDemoRunsAndClosesWithoutAReport) {
    const HostileCase &c = GetParam();
    vt::Process demo({vt::demo_path()}, {.cwd = prepare(c)});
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
    std::string loaded = ", assets/cat.png] Loaded successfully " + std::string(c.reason);
    EXPECT_NE(result.out.find(loaded), std::string::npos) << result.out;
    EXPECT_EQ(vt::debug_output_lines(result.out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, AcceptedImage, testing::ValuesIn(accepted_image_cases()),
                         [](const auto &param) { return std::string(param.param.name); });

class HostileShader : public testing::TestWithParam<HostileCase> {};

// Faults: reading past a source that is not terminated, blocking on a FIFO, reading /dev/zero
// forever, compiling a directory, or carrying on after a shader that did not compile.
TEST_P(HostileShader, EndsTheDemoWithACompileFailureOrACannotOpen) {
    const HostileCase &c = GetParam();
    vt::ProcessResult result = run_demo(prepare(c));
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_FALSE(vt::has_sanitizer_report(result.err)) << result.err;
    EXPECT_EQ(result.signal, 0) << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    if (c.kind == Kind::bytes) {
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

INSTANTIATE_TEST_SUITE_P(AsQuadVert, HostileShader, testing::ValuesIn(shader_cases()),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
