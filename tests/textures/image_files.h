// Small image files written by the tests themselves: PNGs with stored (uncompressed) deflate
// blocks, so a fixture is plain bytes the test can reason about, and a few broken variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

enum PngColour : uint8_t { png_grey = 0, png_rgb = 2, png_rgba = 6 };

// An 8-bit PNG of width x height; pixels are rows top to bottom, 3 or 4 bytes per pixel.
std::string png_file(int width, int height, PngColour colour, const std::vector<uint8_t> &pixels);

// The pieces, for tests that break one of them.
std::string png_chunk(const std::string &type, const std::string &data);
std::string png_ihdr(uint32_t width, uint32_t height, PngColour colour, uint8_t bit_depth = 8);
std::string zlib_stored(const std::string &raw); // a zlib stream of stored deflate blocks
inline const std::string png_signature = "\x89PNG\r\n\x1a\n";

// Other formats the build decodes, from RGB pixels (rows top to bottom, 3 bytes per pixel).
std::string tga_file(int width, int height, const std::vector<uint8_t> &rgb); // uncompressed, top-left origin
std::string bmp_file(int width, int height, const std::vector<uint8_t> &rgb); // 24-bit, rows bottom-up
std::string gif_file_1x1(uint8_t r, uint8_t g, uint8_t b);                 // one frame, one pixel

// Headers that declare an image and carry none of it, padded with zeros to `bytes` (which the
// decoders read as empty sections and missing pixels): what a hostile file of that size claims.
std::string tga_header(uint16_t width, uint16_t height, size_t bytes); // uncompressed, 24-bit
// The 40-byte info header, no palette, no compression: 54 bytes before the padding.
std::string bmp_header(int32_t width, int32_t height, uint16_t bits, size_t bytes = 54);
std::string psd_header(uint32_t width, uint32_t height, size_t bytes = 26); // 8-bit RGB, raw
std::string gif_header(uint16_t width, uint16_t height, size_t bytes); // a screen, no frame
// A screen of width x height and `frames` frames of one pixel each, the first at the top left.
std::string gif_many_frames(uint16_t width, uint16_t height, size_t frames);

// The densest files of two run-length formats, one colour throughout: what a real file of that
// format can pack into the fewest bytes.
std::string tga_rle_file(uint16_t width, uint16_t height, const uint8_t rgb[3]); // 8-bit indices
std::string psd_rle_file(uint32_t width, uint32_t height, uint8_t red);          // one channel
// And of the other formats, each at its own densest encoding: a black 1-bit greyscale PNG
// (deflate at its best), a 1-bit BMP, a GIF whose LZW codes grow to the longest string and then
// repeat it, and a PIC of one run a scanline (pure up to 255 wide, mixed beyond), red only.
std::string png_1bit_file(uint32_t width, uint32_t height);
std::string bmp_1bit_file(int32_t width, int32_t height, const uint8_t rgb[3]);
std::string gif_dense_file(uint16_t width, uint16_t height, const uint8_t rgb[3]);
std::string pic_rle_file(uint16_t width, uint16_t height, uint8_t red);
// A 16-bit RGBA PNG of zeros, valid to the last byte: one fixed-Huffman deflate block of 258-byte
// matches (13 MB for 16384x16384), written without running a compressor over gigabytes.
std::string png_16bit_zeros_file(uint32_t width, uint32_t height);

} // namespace vt
