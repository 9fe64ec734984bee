// The image decoder's one implementation unit: Debian's stb_image, compiled in with the long,
// user-facing failure texts and a bound on every buffer it allocates, and the header check that
// runs before a decode. Debian 12 ships 2.27, three of whose decoders are unsafe on hostile
// files: a 16-bit PGM overflows the heap (PNM), a truncated run-length HDR loops forever (HDR),
// and a Huffman table with more than 256 codes overwrites the decoder's tables so that decoding
// reads far outside the heap (JPEG). Those three are left out; such files fail as an unknown
// image type. PNG, BMP, GIF, PSD, TGA and PIC stay.
#include "image_decoder.h"

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

// The decoders size their buffers from what a file declares, and a PNG's zlib stream grows its
// output for as long as the stream runs, whatever the header said; every buffer passes here.
static uint64_t buffer_limit = UINT64_MAX;
static bool buffer_refused = false;

static void *limited_malloc(size_t bytes) {
    if (bytes > buffer_limit) {
        buffer_refused = true;
        return nullptr;
    }
    return malloc(bytes);
}

static void *limited_realloc(void *items, size_t bytes) {
    if (bytes > buffer_limit) {
        buffer_refused = true;
        return nullptr;
    }
    return realloc(items, bytes);
}

#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#define STBI_NO_JPEG
#define STBI_NO_PNM
#define STBI_NO_HDR
#define STBI_MALLOC(bytes) limited_malloc(bytes)
#define STBI_REALLOC(items, bytes) limited_realloc(items, bytes)
#define STBI_FREE(items) free(items)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

void reset_image_failure_reason() {
    stbi__g_failure_reason = nullptr;
}

// The most any decode needs per pixel is a 16-bit RGBA PNG: 8 bytes a pixel of inflated data,
// and twice that (plus two filter bytes a row) when an interlaced stream outgrows stb's first
// guess, which is the size without interlacing, and the buffer doubles. What a 1024x1024 image
// may take comes on top, for the rows' bytes and the decoders' own tables.
constexpr uint64_t buffer_bytes_per_pixel = 16;
constexpr uint64_t pixels_always_allowed = uint64_t{1} << 20;

void limit_image_buffers(uint64_t pixels) {
    buffer_refused = false;
    uint64_t headroom = pixels_always_allowed * buffer_bytes_per_pixel;
    if (pixels > (UINT64_MAX - headroom) / buffer_bytes_per_pixel) {
        buffer_limit = UINT64_MAX;
        return;
    }
    buffer_limit = pixels * buffer_bytes_per_pixel + headroom;
}

bool image_buffer_refused() {
    return buffer_refused;
}

// The decoders read bytes past the end of a file as zeros, so a header alone makes them fill
// the whole image it declares. A format's densest encoding bounds what its bytes can carry:
//   PNG  1032 bytes out of every deflate byte (a 258-byte match in two bits), 8 pixels a byte
//        at one bit a pixel;
//   GIF  one LZW code of 12 bits emits at most 4096 pixels (stb's first frame fills the screen);
//   PIC  a mixed run-length packet repeats one value up to 65535 times for 4 bytes;
//   PSD  a PackBits run repeats one channel byte up to 128 times for 2 bytes;
//   TGA  a run-length packet repeats one pixel of at least a byte up to 128 times for 2 bytes;
//   BMP  stb reads no run-length BMP, so 8 pixels a byte at one bit a pixel.
// Which of these a file uses (compressed or not, how many bits) is read only as it decodes, so
// each format is allowed its densest case: no real file is refused, and a lying header costs at
// most that many pixels for each byte it has.
struct FormatDensity {
    const char *magic; // the first bytes; the empty magic, matched last, is TGA's
    size_t magic_bytes;
    uint64_t pixels_per_byte;
};
constexpr FormatDensity format_densities[] = {
    {"\x89PNG", 4, 8 * 1032},
    {"BM", 2, 8},
    {"GIF8", 4, 4096 * 8 / 12 + 1},
    {"8BPS", 4, 64},
    {"\x53\x80\xF6\x34", 4, 65535 / 4 + 1},
    {"", 0, 64},
};

// stb's loader takes the first format whose test passes, and the formats above with a magic
// exclude one another and TGA (whose second byte must be 0 or 1), so a header stb's info reader
// took belongs to the format its magic names.
static uint64_t most_pixels_carried(const uint8_t *start, size_t start_bytes, uint64_t file_bytes) {
    for (const FormatDensity &format : format_densities) {
        if (format.magic_bytes > start_bytes ||
            memcmp(start, format.magic, format.magic_bytes) != 0) {
            continue;
        }
        if (file_bytes > UINT64_MAX / format.pixels_per_byte) {
            return UINT64_MAX;
        }
        uint64_t pixels = file_bytes * format.pixels_per_byte;
        return pixels < pixels_always_allowed ? pixels_always_allowed : pixels;
    }
    return pixels_always_allowed; // unreachable: the empty magic matches
}

static void fill_header(int width, int height, const uint8_t *start, size_t start_bytes,
                        uint64_t file_bytes, ImageHeader *header) {
    header->width = static_cast<uint32_t>(width);
    header->height = static_cast<uint32_t>(height);
    header->file_bytes = file_bytes;
    header->most_pixels_carried = most_pixels_carried(start, start_bytes, file_bytes);
}

bool read_image_header(FILE *file, ImageHeader *header) {
    long position = ftell(file);
    struct stat info;
    if (position < 0 || fstat(fileno(file), &info) != 0) {
        stbi__err("cannot seek", "Unable to read the image file");
        return false;
    }
    uint8_t start[4] = {};
    size_t start_bytes = fread(start, 1, sizeof start, file);
    fseek(file, position, SEEK_SET);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        return false;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t file_bytes = size > static_cast<uint64_t>(position) ? size - position : 0;
    fill_header(width, height, start, start_bytes, file_bytes, header);
    return true;
}

bool read_image_header_from_memory(const uint8_t *bytes, int size, ImageHeader *header) {
    int width = 0, height = 0, channels = 0;
    if (size < 0 || !stbi_info_from_memory(bytes, size, &width, &height, &channels)) {
        return false;
    }
    size_t bytes_held = static_cast<size_t>(size);
    fill_header(width, height, bytes, bytes_held < 4 ? bytes_held : 4, bytes_held, header);
    return true;
}
