// The one table of image files that cannot become textures, with the reason each failure line
// must give, and the byte-level builders of broken images behind it. The texture failure tests
// load every case through a small program; the hostile-input tests put every case in the demo's
// place of assets/cat.png, under the sanitizers in the sanitized build.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vt {

struct BadImage {
    const char *name;
    std::string bytes;  // the whole file
    std::string reason; // the text after "Failed to load image data: "
};

std::vector<BadImage> bad_images();
void PrintTo(const BadImage &image, std::ostream *out); // the case's name, in test reports

// The builders, for tests that need a broken image of their own.
std::string cat_png(); // assets/cat.png as it is
// An 8-bit RGBA PNG of the stated size whose one IDAT chunk holds the given bytes; chunk CRCs
// are right, so only the contents are wrong.
std::string png_with_idat(uint32_t width, uint32_t height, const std::string &idat);
// A legal PNG whose first IDAT chunk is empty and the second holds the whole zlib stream.
std::string png_with_empty_first_idat(const std::string &png);
std::string bmp_header(int32_t width, int32_t height, uint16_t bits); // headers, no pixels
std::string psd_header(uint32_t width, uint32_t height);              // header, no sections
// A file of fuzz/seeds/: inputs the fuzzer once found a fault with.
std::string seed_file(const std::string &name);

} // namespace vt
