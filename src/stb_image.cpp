// The image decoder's one implementation unit: Debian's stb_image, compiled in with the long,
// user-facing failure texts and a bound on every buffer it allocates, and the header check that
// runs before a decode. Debian 12 ships 2.27, three of whose decoders are unsafe on hostile
// files: a 16-bit PGM overflows the heap (PNM), a truncated run-length HDR loops forever (HDR),
// and a Huffman table with more than 256 codes overwrites the decoder's tables so that decoding
// reads far outside the heap (JPEG). Those three are left out; such files fail as an unknown
// image type. PNG, BMP, GIF, PSD, TGA and PIC stay.
#include "image_decoder.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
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
//   GIF  one LZW code of 12 bits emits at most 4096 pixels; only the bytes up to the end of the
//        first frame count, since stb decodes that frame alone and fills the rest of the
//        screen without reading any;
//   PIC  runs end with the scanline: a pure run repeats one value up to 255 times for 2 bytes,
//        a mixed run with a 16-bit count the whole row for 4, so a row takes 2 bytes at least
//        when it is at most 255 pixels wide, and 4 at least when it is wider;
//   PSD  a PackBits run repeats one channel byte up to 128 times for 2 bytes;
//   TGA  a run-length packet repeats one pixel of at least a byte up to 128 times for 2 bytes;
//   BMP  stb reads no run-length BMP, so 8 pixels a byte at one bit a pixel.
// Which of these a file uses (compressed or not, how many bits) is read only as it decodes, so
// each format is allowed its densest case: no real file is refused, and a lying header costs at
// most that many pixels for each byte it has.
enum class Counting { per_byte, per_first_frame_byte, per_row };
struct FormatDensity {
    const char *magic; // the first bytes; the empty magic, matched last, is TGA's
    size_t magic_bytes;
    Counting counting;
    uint64_t pixels_per_byte; // for the formats counted per byte
};
constexpr FormatDensity format_densities[] = {
    {"\x89PNG", 4, Counting::per_byte, 8 * 1032},
    {"BM", 2, Counting::per_byte, 8},
    {"GIF8", 4, Counting::per_first_frame_byte, 4096 * 8 / 12 + 1},
    {"8BPS", 4, Counting::per_byte, 64},
    {"\x53\x80\xF6\x34", 4, Counting::per_row, 0},
    {"", 0, Counting::per_byte, 64},
};

// The bytes of a file being looked at, from a FILE or from memory; reads past the end give -1.
struct ByteSource {
    FILE *file;
    const uint8_t *bytes;
    uint64_t size;
    uint64_t at;
};

static int next_byte(ByteSource *source) {
    if (source->at >= source->size) {
        return -1;
    }
    source->at++;
    return source->file != nullptr ? fgetc(source->file) : source->bytes[source->at - 1];
}

static void skip_bytes(ByteSource *source, uint64_t count) {
    count = count < source->size - source->at ? count : source->size - source->at;
    if (source->file != nullptr) {
        fseek(source->file, static_cast<long>(count), SEEK_CUR);
    }
    source->at += count;
}

// A run of GIF sub-blocks, each a length byte and that many bytes, ended by a zero length.
static void skip_gif_sub_blocks(ByteSource *source) {
    for (int length = next_byte(source); length > 0; length = next_byte(source)) {
        skip_bytes(source, static_cast<uint64_t>(length));
    }
}

// How many of a GIF's bytes, from its signature, lie up to the end of its first frame's data:
// the screen, the global palette, the extensions before the frame and the frame itself. A file
// that ends first has no more than it has.
static uint64_t gif_first_frame_bytes(ByteSource *source) {
    skip_bytes(source, 10 - source->at); // to the screen's flags: signature, version, size
    int flags = next_byte(source);
    skip_bytes(source, 2); // background colour, aspect ratio
    if (flags >= 0 && (flags & 0x80) != 0) {
        skip_bytes(source, uint64_t{3} << ((flags & 7) + 1));
    }
    for (;;) {
        int block = next_byte(source);
        if (block == 0x21) { // an extension: its label, then sub-blocks
            skip_bytes(source, 1);
            skip_gif_sub_blocks(source);
        } else if (block == 0x2C) { // the first frame: position, size, flags, palette, data
            skip_bytes(source, 8);
            int frame_flags = next_byte(source);
            if (frame_flags >= 0 && (frame_flags & 0x80) != 0) {
                skip_bytes(source, uint64_t{3} << ((frame_flags & 7) + 1));
            }
            skip_bytes(source, 1); // the LZW code size
            skip_gif_sub_blocks(source);
            return source->at;
        } else { // the trailer, the end of the file, or a block stb refuses
            return source->at;
        }
    }
}

// stb's loader takes the first format whose test passes, and the formats above with a magic
// exclude one another and TGA (whose second byte must be 0 or 1), so a header stb's info reader
// took belongs to the format its magic names. The source is at the header's first byte.
static void count_pixels_carried(ByteSource *source, ImageHeader *header) {
    uint8_t start[4] = {};
    size_t start_bytes = 0;
    for (int byte = 0; start_bytes < sizeof start && (byte = next_byte(source)) >= 0;) {
        start[start_bytes++] = static_cast<uint8_t>(byte);
    }
    header->carrying_bytes = source->size;
    header->most_pixels_carried = pixels_always_allowed; // the empty magic matches, below
    for (const FormatDensity &format : format_densities) {
        if (format.magic_bytes > start_bytes ||
            memcmp(start, format.magic, format.magic_bytes) != 0) {
            continue;
        }
        uint64_t pixels = UINT64_MAX;
        if (format.counting == Counting::per_row) {
            uint64_t row_bytes = header->width <= 255 ? 2 : 4;
            pixels = uint64_t{header->width} * (source->size / row_bytes + 1);
        } else {
            if (format.counting == Counting::per_first_frame_byte) {
                header->carrying_bytes = gif_first_frame_bytes(source);
            }
            if (header->carrying_bytes <= UINT64_MAX / format.pixels_per_byte) {
                pixels = header->carrying_bytes * format.pixels_per_byte;
            }
        }
        header->most_pixels_carried =
            pixels < pixels_always_allowed ? pixels_always_allowed : pixels;
        return;
    }
}

static void fill_header(int width, int height, bool sixteen_bit, ByteSource *source,
                        ImageHeader *header) {
    header->width = static_cast<uint32_t>(width);
    header->height = static_cast<uint32_t>(height);
    header->bits_per_channel = sixteen_bit ? 16 : 8;
    header->file_bytes = source->size;
    count_pixels_carried(source, header);
}

bool read_image_header(FILE *file, ImageHeader *header) {
    long position = ftell(file);
    struct stat info;
    if (position < 0 || fstat(fileno(file), &info) != 0) {
        stbi__err("cannot seek", "Unable to read the image file");
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        return false;
    }
    bool sixteen_bit = stbi_is_16_bit_from_file(file) != 0;
    uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t bytes = size > static_cast<uint64_t>(position) ? size - position : 0;
    ByteSource source = {file, nullptr, bytes, 0};
    fill_header(width, height, sixteen_bit, &source, header);
    fseek(file, position, SEEK_SET);
    return true;
}

bool read_image_header_from_memory(const uint8_t *bytes, int size, ImageHeader *header) {
    int width = 0, height = 0, channels = 0;
    if (size < 0 || !stbi_info_from_memory(bytes, size, &width, &height, &channels)) {
        return false;
    }
    bool sixteen_bit = stbi_is_16_bit_from_memory(bytes, size) != 0;
    ByteSource source = {nullptr, bytes, static_cast<uint64_t>(size), 0};
    fill_header(width, height, sixteen_bit, &source, header);
    return true;
}

// stb sizes its buffers in int: a 16-bit image passes through buffers of 8 bytes a pixel (the
// 16-bit RGBA result before it becomes 8-bit) and row filter bytes, an 8-bit one through 4 bytes
// a pixel. Past INT_MAX the size wraps, and stb asks for a buffer it did not mean.
static bool fits_decoder_buffers(const ImageHeader &header) {
    uint64_t bytes_per_pixel = header.bits_per_channel == 16 ? 8 : 4;
    uint64_t pixels = uint64_t{header.width} * header.height;
    return pixels <= (INT_MAX - uint64_t{header.height}) / bytes_per_pixel;
}

bool image_refused(const ImageHeader &header, uint32_t max_side, uint64_t max_pixels,
                   char *reason, size_t room) {
    uint64_t pixels = uint64_t{header.width} * header.height;
    if (header.width > max_side || header.height > max_side) {
        snprintf(reason, room,
                 "Image is %" PRIu32 "x%" PRIu32 ", larger than this driver's limit of %" PRIu32,
                 header.width, header.height, max_side);
    } else if (pixels > header.most_pixels_carried && header.carrying_bytes < header.file_bytes) {
        snprintf(reason, room,
                 "Image claims %" PRIu32 "x%" PRIu32 ", more than the %" PRIu64
                 " bytes of its first frame can hold",
                 header.width, header.height, header.carrying_bytes);
    } else if (pixels > header.most_pixels_carried) {
        snprintf(reason, room,
                 "Image claims %" PRIu32 "x%" PRIu32 ", more than its %" PRIu64 " bytes can hold",
                 header.width, header.height, header.file_bytes);
    } else if (pixels > max_pixels) {
        snprintf(reason, room,
                 "Image is %" PRIu32 "x%" PRIu32 ", %" PRIu64
                 " pixels, over the ceiling of %" PRIu64 " (max_image_pixels)",
                 header.width, header.height, pixels, max_pixels);
    } else if (!fits_decoder_buffers(header)) {
        snprintf(reason, room,
                 "Image is %" PRIu32 "x%" PRIu32 " at %" PRIu32
                 " bits a channel, more than the image decoder's 2 GB buffers hold",
                 header.width, header.height, header.bits_per_channel);
    } else {
        return false;
    }
    return true;
}

// A header no decoder takes goes on to stb's loader anyway, which names what is wrong with it
// and fails before it allocates more than the smallest bound allows.
static bool header_refused(bool read, const ImageHeader &header, uint32_t max_side,
                           uint64_t max_pixels, char *reason, size_t room) {
    if (!read) {
        limit_image_buffers(0);
        return false;
    }
    if (image_refused(header, max_side, max_pixels, reason, room)) {
        return true;
    }
    limit_image_buffers(uint64_t{header.width} * header.height);
    return false;
}

static bool finish_decode(stbi_uc *pixels, int width, int height, int channels,
                          DecodedImage *image, char *reason, size_t room) {
    bool refused = image_buffer_refused();
    limit_image_buffers(UINT64_MAX);
    if (pixels == nullptr || width <= 0 || height <= 0) { // GIFs can decode to 0 pixels wide
        const char *why =
            pixels != nullptr ? "Image has zero width or height" : stbi_failure_reason();
        if (pixels == nullptr && refused) {
            why = "Image data needs more memory than its declared size allows";
        }
        if (why == nullptr || why[0] == '\0') {
            why = "Unknown image decoding error";
        }
        snprintf(reason, room, "%s", why);
        stbi_image_free(pixels);
        return false;
    }
    *image = DecodedImage{pixels, width, height, channels};
    return true;
}

bool decode_image_file(FILE *file, uint32_t max_side, uint64_t max_pixels, DecodedImage *image,
                       char *reason, size_t room) {
    ImageHeader header;
    bool read = read_image_header(file, &header);
    if (header_refused(read, header, max_side, max_pixels, reason, room)) {
        return false;
    }
    int width = 0, height = 0, channels = 0;
    reset_image_failure_reason(); // the header reader may have left one
    stbi_uc *pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    return finish_decode(pixels, width, height, channels, image, reason, room);
}

bool decode_image_memory(const uint8_t *bytes, size_t size, uint32_t max_side, uint64_t max_pixels,
                         DecodedImage *image, char *reason, size_t room) {
    if (size > INT_MAX) {
        snprintf(reason, room, "Image data of %zu bytes is more than the decoder reads (2 GB)",
                 size);
        return false;
    }
    // No bytes read as an empty file does; stb is not handed a null pointer.
    static const uint8_t no_bytes[1] = {};
    const uint8_t *start = size == 0 ? no_bytes : bytes;
    int length = static_cast<int>(size);
    ImageHeader header;
    bool read = read_image_header_from_memory(start, length, &header);
    if (header_refused(read, header, max_side, max_pixels, reason, room)) {
        return false;
    }
    int width = 0, height = 0, channels = 0;
    reset_image_failure_reason();
    stbi_uc *pixels = stbi_load_from_memory(start, length, &width, &height, &channels, 4);
    return finish_decode(pixels, width, height, channels, image, reason, room);
}

void free_decoded_image(DecodedImage *image) {
    stbi_image_free(image->pixels);
    *image = DecodedImage{};
}
