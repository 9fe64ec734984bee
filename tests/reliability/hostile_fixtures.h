// Hostile image files built byte by byte: well-formed containers around broken contents, so each
// fixture reaches the part of a decoder it is meant for.
#pragma once

#include <cstdint>
#include <string>

namespace vt::fixtures {

std::string cat_png(); // assets/cat.png as it is
std::string random_bytes(size_t count, uint32_t seed);

// A zlib stream of stored (uncompressed) blocks holding the data, checksum included.
std::string zlib_stored(const std::string &data);
// An 8-bit RGBA PNG of the stated size whose one IDAT chunk holds the given bytes; chunk CRCs
// are right, so only the contents are wrong.
std::string png_with_idat(uint32_t width, uint32_t height, const std::string &idat);
// The same PNG with its image data chunks cut to half their length.
std::string png_with_idat_cut(const std::string &png);
// A legal PNG whose first IDAT chunk is empty and the second holds the whole zlib stream.
std::string png_with_empty_first_idat(const std::string &png);

std::string gif_absurd();             // a 65535x65535 logical screen and image, no pixel data
std::string gif_costly(uint16_t side); // a side x side image with no pixel data
std::string jpeg_frame_only();        // start of image and a frame header, then the end
std::string bmp_header(int32_t width, int32_t height, uint16_t bits); // headers, no pixels
std::string psd_header(uint32_t width, uint32_t height);              // header, no sections

} // namespace vt::fixtures
