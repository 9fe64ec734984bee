// libFuzzer target for the image path: bytes decoded by decode_image_memory, the one decode of
// load_texture_memory (and of load_texture, which differs only in reading a file): the project's
// own stb_image unit, with its decoder choices, its header checks and its bound on buffers,
// compiled in; every byte of a decoded image read back, as the texture upload would read it.
#include "image_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// llvmpipe's GL_MAX_TEXTURE_SIZE, which the loaders ask the driver for. The ceiling on pixels is
// 4 Mi rather than the library's default of 64 Mi: headers that claim millions of pixels make the
// decoder allocate and clear what they claim before it finds the data missing, and a run that
// spends its time there tries thousands fewer inputs.
constexpr uint32_t driver_limit = 16384;
constexpr uint64_t fuzz_max_image_pixels = uint64_t{1} << 22;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DecodedImage image;
    char reason[256];
    if (!decode_image_memory(data, size, driver_limit, fuzz_max_image_pixels, &image, reason,
                             sizeof reason)) {
        if (reason[0] == '\0') abort(); // every refusal says why
        return 0;
    }
    // Whatever reaches GL must have pixels and the file's channel count.
    if (image.width <= 0 || image.height <= 0 || image.channels < 1 || image.channels > 4) abort();
    // The upload reads width * height * 4 bytes; reading them here lets AddressSanitizer check
    // that the decoder's buffer really is that long.
    size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    unsigned sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += image.pixels[i];
    volatile unsigned sink = sum;
    (void)sink;
    free_decoded_image(&image);
    return 0;
}
