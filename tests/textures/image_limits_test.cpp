// Images that are not what they claim, as assets/cat.png of the demo: paths that are not regular
// files, images larger than the driver stores, headers that declare more than their file carries
// and a stream that inflates past its declared size. Each ends promptly with its line and
// status, the header cases without the decoder filling the image they declare; the image at the
// driver's limit and real files at the edge of the other bounds still load and draw. Also: an
// upload the driver refuses is not a success.
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// llvmpipe's GL_MAX_TEXTURE_SIZE; the cases sit one texel over it and exactly at it.
constexpr int driver_limit = 16384;

// The demo alone peaks near 100 MB (somewhat more under the sanitizers); decoding any of the
// header cases' declared images takes a gigabyte or more, the inflating stream 512 MB.
constexpr long peak_kilobytes_allowed = 400 * 1024;

// How the case's file is made; the costlier images only when their case runs.
enum class Kind { bytes, fifo, directory, symlink_to_dev_zero, inflating_png, deep_interlaced_png };

struct ImageCase {
    const char *name;
    Kind kind;
    std::string bytes;    // for Kind::bytes
    int status;           // 255, or 0 for an image that loads (the demo then runs until closed)
    std::string last;     // the end of the last line, after "[Texture N, assets/cat.png] "
    bool measure = false; // peak resident memory, for files that declare far more than they hold
    const uint8_t *shows = nullptr; // for an image that loads: the colour the quad shows
};

void PrintTo(const ImageCase &c, std::ostream *out) {
    *out << c.name;
}

const uint8_t colour[3] = {200, 40, 90};
const uint8_t red_only[3] = {200, 0, 0}; // a PSD with only its red channel

std::string solid_png(int width, int height) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; i++)
        pixels.insert(pixels.end(), colour, colour + 3);
    return vt::png_file(width, height, vt::png_rgb, pixels);
}

// A 1x1 RGB PNG whose zlib stream goes on to inflate to `bytes` bytes: a few hundred kilobytes
// of file for half a gigabyte of decoder output.
std::string png_inflating_to(size_t bytes) {
    z_stream z = {};
    EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
    std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 20);
    std::string stream;
    for (size_t fed = 0; fed < bytes; fed += zeros.size()) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        bool last = fed + zeros.size() >= bytes;
        int result = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            stream.append(reinterpret_cast<char *>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    return vt::png_signature + vt::png_ihdr(1, 1, vt::png_rgb) + vt::png_chunk("IDAT", stream) +
           vt::png_chunk("IEND", "");
}

std::string too_large(int width, int height) {
    return "Failed to load image data: Image is " + std::to_string(width) + "x" +
           std::to_string(height) + ", larger than this driver's limit of " +
           std::to_string(driver_limit);
}

std::string claims(int side, int bytes) {
    return "Failed to load image data: Image claims " + std::to_string(side) + "x" +
           std::to_string(side) + ", more than its " + std::to_string(bytes) + " bytes can hold";
}

std::vector<ImageCase> image_cases() {
    const std::string not_regular = "Failed to load image data: Not a regular file";
    const int over = driver_limit + 1, at = driver_limit;
    const std::string tga_loads = "Loaded successfully (2048x1024, 3 channels)";
    const std::string psd_loads = "Loaded successfully (2048x1024, 4 channels)";
    return {
        {"Fifo", Kind::fifo, "", 255, not_regular},
        {"Directory", Kind::directory, "", 255, not_regular},
        {"SymlinkToDevZero", Kind::symlink_to_dev_zero, "", 255, not_regular},
        {"PngOneTexelOverTheLimit", Kind::bytes, solid_png(over, 1), 255, too_large(over, 1)},
        {"TgaHeaderOverTheLimit", Kind::bytes, vt::tga_header(17000, 24000, 34), 255,
         too_large(17000, 24000), true},
        {"BmpHeaderOverTheLimit", Kind::bytes, vt::bmp_header(over, over, 34), 255,
         too_large(over, over), true},
        {"PsdHeaderOverTheLimit", Kind::bytes, vt::psd_header(over, over, 34), 255,
         too_large(over, over), true},
        // At the limit the size is fine; 34 bytes cannot carry it in any encoding of the format.
        {"TgaHeaderAtTheLimit", Kind::bytes, vt::tga_header(at, at, 34), 255, claims(at, 34), true},
        {"BmpHeaderAtTheLimit", Kind::bytes, vt::bmp_header(at, at, 34), 255, claims(at, 34), true},
        {"PsdHeaderAtTheLimit", Kind::bytes, vt::psd_header(at, at, 34), 255, claims(at, 34), true},
        {"GifScreenAtTheLimit", Kind::bytes, vt::gif_header(at, at, 34), 255, claims(at, 34), true},
        {"PngInflatingPastItsSize", Kind::inflating_png, "", 255,
         "Failed to load image data: Image data needs more memory than its declared size allows",
         true},
        {"PngAtTheLimit", Kind::bytes, solid_png(at, 1), 0,
         "Loaded successfully (" + std::to_string(at) + "x1, 3 channels)", false, colour},
        // Real files at the edge of the bounds. The densest TGA and PSD of two megapixels, just
        // under 64 pixels a byte: what a header may claim must include them.
        {"TgaDensestRunLength", Kind::bytes, vt::tga_rle_file(2048, 1024, colour), 0, tga_loads,
         false, colour},
        {"PsdDensestRunLength", Kind::bytes, vt::psd_rle_file(2048, 1024, red_only[0]), 0,
         psd_loads, false, red_only},
        // The largest buffer per pixel a real file needs: the bound on buffers must let it by.
        {"Png16BitInterlacedOverAMegapixel", Kind::deep_interlaced_png, "", 0,
         "Loaded successfully (1100x1000, 4 channels)", false, colour},
    };
}

// A copy of assets/ with cat.png replaced by the case's file.
std::string prepare(const ImageCase &c) {
    std::string dir = vt::make_temp_dir(std::string("image-limits-") + c.name);
    vt::copy_assets(dir, {"quad.vert", "quad.frag", "texture.vert", "texture.frag"});
    std::string path = dir + "/assets/cat.png";
    switch (c.kind) {
    case Kind::bytes: vt::write_file(path, c.bytes); break;
    case Kind::fifo: EXPECT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::directory: EXPECT_EQ(mkdir(path.c_str(), 0755), 0); break;
    case Kind::symlink_to_dev_zero: EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::inflating_png: vt::write_file(path, png_inflating_to(size_t{512} << 20)); break;
    case Kind::deep_interlaced_png: {
        char fill[32];
        snprintf(fill, sizeof fill, "xc:rgb(%d,%d,%d)", colour[0], colour[1], colour[2]);
        vt::ProcessResult made = vt::run({"/usr/bin/convert", "-size", "1100x1000", fill, "-depth",
                                          "16", "-interlace", "PNG", "PNG64:" + path});
        EXPECT_EQ(made.exit_status, 0) << made.err;
        break;
    }
    }
    return dir;
}

// Runs the demo to its end; with measure, under /usr/bin/time, whose last line is the peak.
vt::ProcessResult run_demo(const std::string &dir, bool measure, long *peak_kilobytes) {
    std::vector<std::string> argv = {vt::demo_path()};
    if (measure) {
        argv.insert(argv.begin(), {"/usr/bin/time", "-f", "peak-kilobytes %M"});
    }
    // Generous: the sanitized demo on two busy cores. A hang is what the bound exists to catch.
    vt::ProcessResult result = vt::run(argv, {.cwd = dir, .timeout_seconds = 120});
    std::vector<std::string> err = vt::lines(result.err);
    if (measure && !err.empty() && err.back().rfind("peak-kilobytes ", 0) == 0) {
        *peak_kilobytes = std::stol(err.back().substr(15));
    }
    return result;
}

// An image that loads: the demo's first frames show it (its one colour in the quad), then a
// close ends the demo with 0.
vt::ProcessResult run_demo_until_drawn(const std::string &dir, const uint8_t shows[3],
                                       bool *drawn) {
    vt::Process demo({vt::demo_path()}, {.cwd = dir});
    unsigned long window = vt::find_window(demo, "vantrel");
    if (window != 0 && demo.wait_for_output("[Texture")) {
        double deadline = vt::seconds_now() + 60;
        while (!*drawn && demo.running() && vt::seconds_now() < deadline) {
            vt::Image image = vt::capture_window(window);
            *drawn = image.width > 50 && image.height > 50 &&
                     vt::near_rgba(image.pixel(50, 50), shows[0], shows[1], shows[2]);
        }
        vt::close_window(window);
    }
    return demo.wait(60);
}

class ImageLimits : public testing::TestWithParam<ImageCase> {};

// Faults: opening a FIFO that blocks forever, decoding a directory or a device, reporting an image
// the driver cannot store as loaded, decoding a lying header into the gigabytes it declares, an
// inflating stream outgrowing its image without bound, and refusing the image at the limit or
// the real image that needs the most memory per pixel.
TEST_P(ImageLimits, EndsWithItsLineAndStatus) {
    const ImageCase &c = GetParam();
    std::string dir = prepare(c);
    long peak_kilobytes = -1;
    bool drawn = false;
    vt::ProcessResult result = c.status == 0 ? run_demo_until_drawn(dir, c.shows, &drawn)
                                             : run_demo(dir, c.measure, &peak_kilobytes);
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty()) << result.err;
    // The texture name is whatever the driver handed out; the rest of the line is fixed.
    const std::string &last = out.back();
    std::string tail = ", assets/cat.png] " + c.last;
    ASSERT_GT(last.size(), tail.size() + 9) << last;
    EXPECT_EQ(last.rfind("[Texture ", 0), 0u) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
    std::string name = last.substr(9, last.size() - tail.size() - 9);
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << last;
    if (c.status == 0) {
        EXPECT_TRUE(drawn) << "the quad never showed the image's colour";
    }
    if (c.measure) {
        ASSERT_GT(peak_kilobytes, 0) << result.err;
        EXPECT_LT(peak_kilobytes, peak_kilobytes_allowed);
        RecordProperty("peak_kilobytes", std::to_string(peak_kilobytes));
    }
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, ImageLimits, testing::ValuesIn(image_cases()),
                         [](const testing::TestParamInfo<ImageCase> &param) {
                             return param.param.name;
                         });

// Fault: a success line for an upload GL refused. A pixel unpack buffer left bound makes the
// upload read from that 4-byte buffer instead of the decoded pixels, which GL rejects.
TEST(ImageUpload, RefusedByTheDriverIsAFailure) {
    std::string path = vt::make_temp_dir("image-upload") + "/small.png";
    vt::write_file(path, solid_png(2, 2));
    vt::ProcessResult result =
        vt::run({TEXTURE_PROBE_PATH, "load-with-unpack-buffer", path}, {.timeout_seconds = 60});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    std::string tail = ", " + path +
                       "] Failed to load image data: The driver did not store the 2x2 "
                       "texture (GL_INVALID_OPERATION)";
    ASSERT_GT(out.back().size(), tail.size());
    EXPECT_EQ(out.back().substr(out.back().size() - tail.size()), tail) << out.back();
    EXPECT_EQ(result.out.find("[probe] loaded"), std::string::npos);
}

} // namespace
