// Images that are not what they claim, as assets/cat.png of the demo: paths that are not regular
// files, images larger than the driver stores, headers that declare more than their file carries
// and a stream that inflates past its declared size. Each ends promptly with its line and
// status, the header cases without the decoder filling the image they declare; the image at the
// driver's limit and real files at the edge of the other bounds (each format's densest encoding)
// still load and draw. Also, through a small program: the ceiling on an image's pixels as the
// program sets it, the decoder's own limit, an upload the driver refuses, and an error the
// program left pending before the load.
#include "bad_images.h"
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

// GL_MAX_TEXTURE_SIZE as the driver reports it to a program (the texture probe), asked once.
int driver_limit() {
    static int limit = [] {
        vt::ProcessResult result =
            vt::run({TEXTURE_PROBE_PATH, "max-texture-size"}, {.timeout_seconds = 60});
        const std::string line = "[probe] max texture size ";
        for (const std::string &out : vt::lines(result.out)) {
            if (out.rfind(line, 0) == 0)
                return std::stoi(out.substr(line.size()));
        }
        return 0;
    }();
    return limit;
}

// How the case's file is made; the costlier images only when their case runs.
enum class Kind { bytes, fifo, directory, symlink_to_dev_zero, inflating_png, deep_interlaced_png };

// The file and the line of a case may depend on the driver's limit, known only once tests run.
using Made = std::string (*)(int limit);

struct ImageCase {
    const char *name;
    Kind kind;
    Made bytes;           // for Kind::bytes
    int status;           // 255, or 0 for an image that loads (the demo then runs until closed)
    Made last;            // the end of the last line, after "[Texture N, assets/cat.png] "
    bool measure = false; // peak resident memory, for files that declare far more than they hold
    const uint8_t *shows = nullptr; // for an image that loads: the colour the quad shows
};

void PrintTo(const ImageCase &c, std::ostream *out) {
    *out << c.name;
}

const uint8_t colour[3] = {200, 40, 90};
const uint8_t red_only[3] = {200, 0, 0};         // a PSD with only its red channel
const uint8_t red_in_white[3] = {200, 255, 255}; // a PIC with only its red channel
const uint8_t black[3] = {0, 0, 0};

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

std::string too_large(int width, int height, int limit) {
    return "Failed to load image data: Image is " + std::to_string(width) + "x" +
           std::to_string(height) + ", larger than this driver's limit of " + std::to_string(limit);
}

std::string claims(int side, int bytes) {
    return "Failed to load image data: Image claims " + std::to_string(side) + "x" +
           std::to_string(side) + ", more than its " + std::to_string(bytes) + " bytes can hold";
}

std::string loads(int width, int height, int channels) {
    return "Loaded successfully (" + std::to_string(width) + "x" + std::to_string(height) + ", " +
           std::to_string(channels) + " channels)";
}

// Sizes a case picks from the driver's limit: one texel over it, and it as a 16-bit field.
int over(int limit) {
    return limit + 1;
}
uint16_t side(int limit) {
    return static_cast<uint16_t>(limit);
}

std::vector<ImageCase> image_cases() {
    const Made not_regular = [](int) {
        return std::string("Failed to load image data: Not a regular file");
    };
    const Made none = [](int) { return std::string(); };
    return {
        {"Fifo", Kind::fifo, none, 255, not_regular},
        {"Directory", Kind::directory, none, 255, not_regular},
        {"SymlinkToDevZero", Kind::symlink_to_dev_zero, none, 255, not_regular},
        {"PngOneTexelOverTheLimit", Kind::bytes, [](int l) { return solid_png(over(l), 1); }, 255,
         [](int l) { return too_large(over(l), 1, l); }},
        {"PngHeightAloneOverTheLimit", Kind::bytes, [](int l) { return solid_png(1, over(l)); },
         255, [](int l) { return too_large(1, over(l), l); }},
        {"TgaHeaderOverTheLimit", Kind::bytes,
         [](int l) { return vt::tga_header(side(over(l)), 24000, 34); }, 255,
         [](int l) { return too_large(over(l), 24000, l); }, true},
        {"BmpHeaderOverTheLimit", Kind::bytes,
         [](int l) { return vt::bmp_header(over(l), over(l), 24); }, 255,
         [](int l) { return too_large(over(l), over(l), l); }, true},
        {"PsdHeaderOverTheLimit", Kind::bytes,
         [](int l) { return vt::psd_header(over(l), over(l), 34); }, 255,
         [](int l) { return too_large(over(l), over(l), l); }, true},
        // Sizes no file means: stb reads them as (negative) ints, the library as unsigned.
        {"GifAbsurdDimensions", Kind::bytes, [](int) { return vt::gif_header(0xffff, 0xffff, 34); },
         255, [](int l) { return too_large(0xffff, 0xffff, l); }, true},
        {"BmpAbsurdDimensions", Kind::bytes,
         [](int) { return vt::bmp_header(0x7fffffff, 0x7fffffff, 32); }, 255,
         [](int l) { return too_large(0x7fffffff, 0x7fffffff, l); }, true},
        {"PsdAbsurdDimensions", Kind::bytes,
         [](int) { return vt::psd_header(0x3fffffff, 0x3fffffff); }, 255,
         [](int l) { return too_large(0x3fffffff, 0x3fffffff, l); }, true},
        // At the limit the size is fine; the bytes cannot carry it in any encoding of the format.
        {"TgaHeaderAtTheLimit", Kind::bytes,
         [](int l) { return vt::tga_header(side(l), side(l), 34); }, 255,
         [](int l) { return claims(l, 34); }, true},
        {"BmpHeaderAtTheLimit", Kind::bytes, [](int l) { return vt::bmp_header(l, l, 24); }, 255,
         [](int l) { return claims(l, 54); }, true},
        {"PsdHeaderAtTheLimit", Kind::bytes, [](int l) { return vt::psd_header(l, l, 34); }, 255,
         [](int l) { return claims(l, 34); }, true},
        {"GifScreenAtTheLimit", Kind::bytes,
         [](int l) { return vt::gif_header(side(l), side(l), 34); }, 255,
         [](int l) {
             return "Failed to load image data: Image claims " + std::to_string(l) + "x" +
                    std::to_string(l) + ", more than the 14 bytes of its first frame can hold";
         },
         true},
        // 16 KB of rows of a PIC, whose every row takes 4 bytes whatever its width.
        {"PicHeaderAtTheLimitIn16KB", Kind::bytes,
         [](int l) { return vt::pic_rle_file(side(l), side(l), colour[0]).substr(0, 16384); }, 255,
         [](int l) { return claims(l, 16384); }, true},
        {"PngInflatingPastItsSize", Kind::inflating_png, none, 255,
         [](int) {
             return std::string("Failed to load image data: Image data needs more memory than its "
                                "declared size allows");
         },
         true},
        {"PngAtTheLimit", Kind::bytes, [](int l) { return solid_png(l, 1); }, 0,
         [](int l) { return loads(l, 1, 3); }, false, colour},
        // Real files at the edge of the bounds: each format's densest encoding, a few megapixels
        // (over the megapixel every file may declare) at just under the pixels a byte that a
        // header may claim. The bound must let every one of them by.
        {"PngOneBitAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::png_1bit_file(4096, 4096); }, 0,
         [](int) { return loads(4096, 4096, 1); }, false, black},
        {"BmpOneBitAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::bmp_1bit_file(2048, 1024, colour); }, 0,
         [](int) { return loads(2048, 1024, 3); }, false, colour},
        {"GifAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::gif_dense_file(4096, 4096, colour); }, 0,
         [](int) { return loads(4096, 4096, 4); }, false, colour},
        {"PicAtTheDensityEdge", Kind::bytes,
         [](int l) { return vt::pic_rle_file(side(l), 512, colour[0]); }, 0,
         [](int l) { return loads(l, 512, 3); }, false, red_in_white},
        {"PicNarrowAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::pic_rle_file(255, 8192, colour[0]); }, 0,
         [](int) { return loads(255, 8192, 3); }, false, red_in_white},
        {"TgaAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::tga_rle_file(2048, 1024, colour); }, 0,
         [](int) { return loads(2048, 1024, 3); }, false, colour},
        {"PsdAtTheDensityEdge", Kind::bytes,
         [](int) { return vt::psd_rle_file(2048, 1024, red_only[0]); }, 0,
         [](int) { return loads(2048, 1024, 4); }, false, red_only},
        // The largest buffer per pixel a real file needs: the bound on buffers must let it by.
        {"Png16BitInterlacedOverAMegapixel", Kind::deep_interlaced_png, none, 0,
         [](int) { return loads(1100, 1000, 4); }, false, colour},
    };
}

// A copy of assets/ with cat.png replaced by the case's file.
std::string prepare(const ImageCase &c, int limit) {
    std::string dir = vt::make_temp_dir(std::string("image-limits-") + c.name);
    vt::copy_assets(dir, {"quad.vert", "quad.frag", "texture.vert", "texture.frag"});
    std::string path = dir + "/assets/cat.png";
    switch (c.kind) {
    case Kind::bytes: vt::write_file(path, c.bytes(limit)); break;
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

// An image that loads: the demo's first frames show it (its one colour in the quad), then a
// close ends the demo with 0.
vt::ProcessResult run_demo_until_drawn(const std::string &dir, const uint8_t shows[3],
                                       bool *drawn) {
    vt::Process demo({vt::demo_path()}, {.cwd = dir});
    unsigned long window = vt::find_window(demo, "vantrel");
    if (window != 0 && demo.wait_for_output("[Texture")) {
        // Drawn: the demo's clear colour beside the image's quad.
        vt::Image image = vt::capture_uncovered(
            window,
            [](const vt::Image &i) {
                return i.width > 150 && i.height > 50 &&
                       vt::near_rgba(i.pixel(150, 50), 51, 76, 76, 3);
            },
            60);
        *drawn = image.width > 50 && image.height > 50 &&
                 vt::near_rgba(image.pixel(50, 50), shows[0], shows[1], shows[2]);
        vt::close_window(window);
    }
    return demo.wait(60);
}

class ImageLimits : public testing::TestWithParam<ImageCase> {};

// Faults: opening a FIFO that blocks forever, decoding a directory or a device, reporting an image
// the driver cannot store as loaded (either side over), decoding a lying header into the
// gigabytes it declares, an inflating stream outgrowing its image without bound, and refusing
// the image at the limit or a real file at its format's densest or needing the most memory a
// pixel.
TEST_P(ImageLimits, EndsWithItsLineAndStatus) {
    const ImageCase &c = GetParam();
    const int limit = driver_limit();
    ASSERT_GT(limit, 0) << "the probe did not report GL_MAX_TEXTURE_SIZE";
    std::string dir = prepare(c, limit);
    long peak_kilobytes = -1;
    bool drawn = false;
    vt::ProcessResult result =
        c.status == 0 ? run_demo_until_drawn(dir, c.shows, &drawn)
                      : vt::run_demo_to_end(dir, c.measure ? &peak_kilobytes : nullptr);
    ASSERT_FALSE(result.timed_out) << result.out;
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty()) << result.err;
    // The texture name is whatever the driver handed out; the rest of the line is fixed.
    const std::string &last = out.back();
    std::string tail = ", assets/cat.png] " + c.last(limit);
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
        EXPECT_LT(peak_kilobytes, vt::peak_kilobytes_allowed);
        RecordProperty("peak_kilobytes", std::to_string(peak_kilobytes));
    }
}

INSTANTIATE_TEST_SUITE_P(AsCatPng, ImageLimits, testing::ValuesIn(image_cases()),
                         [](const testing::TestParamInfo<ImageCase> &param) {
                             return param.param.name;
                         });

struct ProbeCase {
    const char *name;
    std::vector<std::string> arguments; // before the path
    std::string (*bytes)();
    int status;
    std::string last; // the end of the last line, after "[Texture N, PATH] "
};

void PrintTo(const ProbeCase &c, std::ostream *out) {
    *out << c.name;
}

std::string solid_8x8() {
    return solid_png(8, 8);
}
std::string solid_9x8() {
    return solid_png(9, 8);
}
std::string solid_2x2() {
    return solid_png(2, 2);
}
std::string deep_16384_squared() {
    return vt::png_16bit_zeros_file(16384, 16384);
}

std::vector<ProbeCase> probe_cases() {
    return {
        // The ceiling is the program's: at it an image loads, one pixel row over it does not.
        {"CeilingLoweredLetsAnImageAtItBy",
         {"load-with-ceiling", "64"},
         solid_8x8,
         0,
         "Loaded successfully (8x8, 3 channels)"},
        {"CeilingLoweredRefusesAnImageOverIt",
         {"load-with-ceiling", "64"},
         solid_9x8,
         255,
         "Failed to load image data: Image is 9x8, 72 pixels, over the ceiling of 64 "
         "(max_image_pixels)"},
        // A valid 16-bit image under the default ceiling's refusal, then, with the ceiling
        // lifted, under the decoder's own limit: neither line blames the file.
        {"Png16Bit16384SquaredOverTheDefaultCeiling",
         {"load"},
         deep_16384_squared,
         255,
         "Failed to load image data: Image is 16384x16384, 268435456 pixels, over the ceiling of "
         "67108864 (max_image_pixels)"},
        {"Png16Bit16384SquaredOverTheDecodersLimit",
         {"load-with-ceiling", "18446744073709551615"},
         deep_16384_squared,
         255,
         "Failed to load image data: Image is 16384x16384 at 16 bits a channel, more than the "
         "image decoder's 2 GB buffers hold"},
        // A pixel unpack buffer left bound makes the upload read from that 4-byte buffer instead
        // of the decoded pixels, which GL rejects: not a success.
        {"UploadRefusedByTheDriver",
         {"load-with-unpack-buffer"},
         solid_2x2,
         255,
         "Failed to load image data: The driver did not store the 2x2 texture "
         "(GL_INVALID_OPERATION)"},
        // An error the program left behind is not the upload's.
        {"ErrorLeftPendingByTheProgram",
         {"load-with-pending-error"},
         solid_2x2,
         0,
         "Loaded successfully (2x2, 3 channels)"},
    };
}

class ImageThroughTheProbe : public testing::TestWithParam<ProbeCase> {};

// Faults: the ceiling not settable, not applied, or compared with >= instead of >; a 16-bit
// image the decoder cannot size refused as a file that needs more memory than it declares; a
// success line for an upload GL refused; an error pending from before blamed on the load.
TEST_P(ImageThroughTheProbe, EndsWithItsLineAndStatus) {
    const ProbeCase &c = GetParam();
    std::string path = vt::make_temp_dir(std::string("image-probe-") + c.name) + "/image.png";
    vt::write_file(path, c.bytes());
    std::vector<std::string> argv = {TEXTURE_PROBE_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back(path);
    vt::ProcessResult result = vt::run(argv, {.timeout_seconds = 60});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    // On success the probe's own line follows the library's.
    bool loaded = c.status == 0;
    ASSERT_GE(out.size(), loaded ? 2u : 1u);
    const std::string &line = out[out.size() - (loaded ? 2 : 1)];
    std::string tail = ", " + path + "] " + c.last;
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    EXPECT_EQ(result.out.find("[probe] loaded") != std::string::npos, loaded) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Probe, ImageThroughTheProbe, testing::ValuesIn(probe_cases()),
                         [](const testing::TestParamInfo<ProbeCase> &param) {
                             return param.param.name;
                         });

} // namespace
