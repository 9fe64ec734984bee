// libFuzzer target for the image path: bytes decoded the way load_texture decodes a file (the
// project's own stb_image unit, with its decoder choices, compiled in), and every byte of a
// decoded image read back, as the texture upload would read it.
#include <stb/stb_image.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

void reset_image_failure_reason(); // src/stb_image.cpp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT_MAX) return 0;
    int width = 0, height = 0, channels = 0;
    // Headers that claim tens of millions of pixels only make the decoder allocate and clear
    // gigabytes before it finds the data missing; left out, the run tries thousands more inputs.
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (uint64_t{1} << 22)) {
        return 0;
    }
    reset_image_failure_reason();
    stbi_uc *pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height,
                                            &channels, 4);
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
