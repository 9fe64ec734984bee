// The one table of image files that cannot become textures, with the reason each failure line
// must give, and the byte-level builders of broken images behind it. The texture failure tests
// load every case through a small program; the hostile-input tests put every case in the demo's
// place of assets/cat.png, under the sanitizers in the sanitized build.
#pragma once

#include "harness.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vt {

struct BadImage {
    const char *name;
    std::string bytes;  // the whole file
    std::string reason; // the text after "Failed to load image data: "
    bool measured = false; // small files that would take gigabytes: their peak memory is bounded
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
// A file of fuzz/seeds/: inputs the fuzzer once found a fault with.
std::string seed_file(const std::string &name);

// The demo alone peaks near 100 MB (somewhat more under the sanitizers); decoding any measured
// file's declared image takes a gigabyte or more.
inline constexpr long peak_kilobytes_allowed = 400 * 1024;
// Runs the demo in dir to its end; with peak_kilobytes, under /usr/bin/time, whose last line
// on standard error is the peak resident memory (-1 when it is missing).
ProcessResult run_demo_to_end(const std::string &dir, long *peak_kilobytes = nullptr);

} // namespace vt
