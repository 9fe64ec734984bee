// libFuzzer target for the image path: bytes decoded the way load_texture decodes a file (the
// project's own stb_image unit, with its decoder choices and its bound on buffers, compiled in,
// and the same header checks first), and every byte of a decoded image read back, as the
// texture upload would read it.
#include "image_decoder.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// llvmpipe's GL_MAX_TEXTURE_SIZE, which load_texture asks the driver for, and the library's
// default ceiling on an image's pixels (vantrel.h, which the fuzzer does not include).
constexpr uint32_t driver_limit = 16384;
constexpr uint64_t default_max_image_pixels = uint64_t{8192} * 8192;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT_MAX) return 0;
    ImageHeader header;
    if (read_image_header_from_memory(data, static_cast<int>(size), &header)) {
        char reason[256];
        if (image_refused(header, driver_limit, default_max_image_pixels, reason, sizeof reason)) {
            return 0; // load_texture refuses these before decoding
        }
        // Headers that may claim millions of pixels make the decoder allocate and clear what
        // they claim before it finds the data missing; left out, the run tries thousands more.
        uint64_t declared = uint64_t{header.width} * header.height;
        if (declared > (uint64_t{1} << 22))
            return 0;
        limit_image_buffers(declared);
    } else {
        limit_image_buffers(0);
    }
    int width = 0, height = 0, channels = 0;
    reset_image_failure_reason();
    stbi_uc *pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height,
                                            &channels, 4);
    limit_image_buffers(UINT64_MAX);
    if (pixels == nullptr) {
        return 0;
    }
    // load_texture rejects an image without pixels (stb's GIF decoder returns one); whatever it
    // passes on to GL must have the file's channel count.
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        return 0;
    }
    if (channels < 1 || channels > 4) abort();
    // The upload reads width * height * 4 bytes; reading them here lets AddressSanitizer check
    // that the decoder's buffer really is that long.
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    stbi_image_free(pixels);
    return 0;
}
