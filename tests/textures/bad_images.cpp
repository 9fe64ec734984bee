// Broken image files built byte by byte (see bad_images.h): well-formed containers around broken
// contents, so each case reaches the part of a decoder it is meant for. PNGs come from the one
// PNG writer, image_files.h.
#include "bad_images.h"

#include "harness.h"
#include "image_files.h"

namespace vt {

namespace {

uint32_t get_be32(const std::string &in, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; i++)
        value = value << 8 | static_cast<uint8_t>(in[at + i]);
    return value;
}

// Calls visit(type, data) for each chunk of a well-formed PNG.
template <typename F>
void each_chunk(const std::string &png, F &&visit) {
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = get_be32(png, at);
        visit(png.substr(at + 4, 4), png.substr(at + 8, length));
        at += 12 + length;
    }
}

// The same PNG with its image data chunks cut to half their length.
std::string png_with_idat_cut(const std::string &png) {
    std::string out = png_signature;
    each_chunk(png, [&](const std::string &type, const std::string &data) {
        out += png_chunk(type, type == "IDAT" ? data.substr(0, data.size() / 2) : data);
    });
    return out;
}

// Start of image and a baseline frame header of 8x8, one component, quantisation table 0; no
// tables, no scan.
std::string jpeg_frame_only() {
    return std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00\xff\xd9", 17);
}

// A file of tests/textures/fixtures (see make_unsafe_images.py there).
std::string fixture_file(const std::string &name) {
    return read_text(source_dir() + "/tests/textures/fixtures/" + name);
}

} // namespace

std::string cat_png() {
    return read_text(source_dir() + "/assets/cat.png");
}

std::string seed_file(const std::string &name) {
    return read_text(source_dir() + "/fuzz/seeds/" + name);
}

std::string png_with_idat(uint32_t width, uint32_t height, const std::string &idat) {
    return png_signature + png_ihdr(width, height, png_rgba) + png_chunk("IDAT", idat) +
           png_chunk("IEND", "");
}

std::string png_with_empty_first_idat(const std::string &png) {
    std::string out = png_signature;
    bool first = true;
    each_chunk(png, [&](const std::string &type, const std::string &data) {
        if (type == "IDAT" && first) {
            out += png_chunk("IDAT", "");
            first = false;
        }
        out += png_chunk(type, data);
    });
    return out;
}

ProcessResult run_demo_to_end(const std::string &dir, long *peak_kilobytes) {
    std::vector<std::string> argv = {demo_path()};
    if (peak_kilobytes != nullptr) {
        argv.insert(argv.begin(), {"/usr/bin/time", "-f", "peak-kilobytes %M"});
        *peak_kilobytes = -1;
    }
    // Generous: the sanitized demo on two busy cores. A hang is what the bound exists to catch.
    ProcessResult result = run(argv, {.cwd = dir, .timeout_seconds = 120});
    std::vector<std::string> err = lines(result.err);
    if (peak_kilobytes != nullptr && !err.empty() && err.back().rfind("peak-kilobytes ", 0) == 0) {
        *peak_kilobytes = std::stol(err.back().substr(15));
    }
    return result;
}

void PrintTo(const BadImage &image, std::ostream *out) {
    *out << image.name;
}

std::vector<BadImage> bad_images() {
    std::string cat = cat_png();
    // A valid 2x2 RGBA PNG, for the cases that cut one short.
    std::string small = png_file(2, 2, png_rgba, std::vector<uint8_t>(16, 128));
    const std::string unknown = "Image not of any known type, or corrupt";
    return {
        {"Empty", "", unknown},
        {"NotAnImage", "This is a text file, not an image.\n", unknown},
        {"RandomBytes", random_bytes(4096, 1), unknown},
        {"PngSignatureOnly", cat.substr(0, 8), "Corrupt PNG"},
        // Cut inside the header: the decoder reads the missing bit depth as 0.
        {"PngTruncatedInHeader", cat.substr(0, 20), "PNG not supported: 1/2/4/8/16-bit only"},
        {"PngTruncatedAfterHeader", cat.substr(0, 33), "PNG not supported: unknown PNG chunk type"},
        {"PngTruncatedInData", cat.substr(0, cat.size() / 2), "Corrupt PNG"},
        {"PngTruncatedInLastPixels", small.substr(0, small.size() - 20), "Corrupt PNG"},
        {"PngWithoutEnd", cat.substr(0, cat.size() - 12),
         "PNG not supported: unknown PNG chunk type"},
        {"PngBadZlibHeader", png_with_idat(32, 32, "\x78\x00\x00\x00"), "Corrupt PNG"},
        // A stored deflate block whose length check fails.
        {"PngStoredBlockLengthMismatch",
         png_with_idat(2, 2, std::string("\x78\x01\x01\x05\x00\x00\x00", 7)), "Corrupt PNG"},
        // A deflate block of the reserved type 3: stb fails without setting a reason.
        {"PngReservedDeflateBlockType",
         png_with_idat(2, 2, std::string("\x78\x01\x07\x00\x00\x00", 6)),
         "Unknown image decoding error"},
        {"PngDeflateStreamCut", png_with_idat_cut(cat), "Corrupt PNG"},
        {"PngGarbledDeflateStream", png_with_idat(32, 32, "\x78\x01" + random_bytes(600, 2)),
         "Corrupt PNG"},
        {"PngAbsurdDimensions", png_with_idat(0x7fffffff, 0x7fffffff, zlib_stored("")),
         "Very large image (corrupt?)"},
        {"PngLargeDimensionsTinyData", png_with_idat(1 << 24, 1 << 24, zlib_stored("")),
         "Image too large to decode"},
        {"PngZeroWidth", png_with_idat(0, 32, zlib_stored("")), "Corrupt PNG"},
        {"GifHeaderOnly", "GIF89a", "Corrupt GIF"},
        {"GifTruncatedScreen", std::string("GIF89a\x20\x00\x20", 9), "Corrupt GIF"},
        // A screen but no frame: stb fails with an empty reason.
        {"GifWithoutFrames", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14),
         "Unknown image decoding error"},
        // Found by the fuzzer: the decoder returns an image 0 pixels wide.
        {"GifZeroWidth", seed_file("gif-zero-width.gif"), "Image has zero width or height"},
        // Far more than the default ceiling in a few kilobytes, and gigabytes to decode.
        {"PngOneBit16384SquaredOverTheCeiling", png_1bit_file(16384, 16384),
         "Image is 16384x16384, 268435456 pixels, over the ceiling of 67108864 (max_image_pixels)",
         true},
        // Thousands of one-pixel frames after the first: only the first frame's bytes count.
        {"GifManyFramesOn16384Screen", gif_many_frames(16384, 16384, 8000),
         "Image claims 16384x16384, more than the 28 bytes of its first frame can hold", true},
        // The JPEG, PNM and HDR decoders are left out of the build (each mishandles a hostile
        // file), so every such file is an unknown type, the files that show their faults included.
        {"JpegMarkerOnly", std::string("\xff\xd8", 2), unknown},
        {"JpegGarbageAfterStart", std::string("\xff\xd8\xff", 3) + random_bytes(64, 3), unknown},
        {"JpegFrameWithoutScan", jpeg_frame_only(), unknown},
        {"JpegHuffmanTableOverflow", fixture_file("jpeg_huffman.jpg"), unknown},
        {"JpegHuffmanTableOverflowFoundByTheFuzzer", seed_file("jpeg-huffman-overflow.jpg"),
         unknown},
        {"BmpHeaderOnly", "BM", unknown},
        {"BmpTruncatedInfo", bmp_header(32, 32, 24).substr(0, 30), "Corrupt BMP"},
        {"PsdSignatureOnly", "8BPS", "Unsupported version of PSD image"},
        {"HdrHeader", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8 +X 8\n", unknown},
        {"HdrTruncatedRunLength", fixture_file("hdr_truncated.hdr"), unknown},
        {"PnmHeader", "P6\n8 8\n255\n", unknown},
        {"Pgm16BitHeader", "P5\n2 2\n65535\n", unknown},
        // Named .png: the decoders go by content.
        {"Pgm16BitNamedPng", fixture_file("pgm16.png"), unknown},
    };
}

} // namespace vt
