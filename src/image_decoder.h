// What the library asks of the image decoder's unit (src/stb_image.cpp) besides stb's own calls:
// a header read before any pixel is decoded, and a bound on the buffers a decode may take.
// Private to src/ and the fuzzer; the limits a caller enforces are the caller's (load_texture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// stb keeps its last failure reason until the next failure; clearing it before a decode keeps a
// stale reason from an earlier call out of the next failure line.
void reset_image_failure_reason();

struct ImageHeader {
    uint32_t width; // as declared; a negative value stb read is kept as its bits, so it is huge
    uint32_t height;
    uint32_t bits_per_channel;    // 16 for the PNGs and PSDs stb decodes through 16 bits, else 8
    uint64_t file_bytes;          // from the header to the end of the file
    uint64_t carrying_bytes;      // those that carry pixels: a GIF's end with its first frame
    uint64_t most_pixels_carried; // the largest image those bytes can encode in this format
};

// The declared size of the image at the file's position (left where it was), or false with
// stb's reason set when no decoder takes the header.
bool read_image_header(FILE *file, ImageHeader *header);
bool read_image_header_from_memory(const uint8_t *bytes, int size, ImageHeader *header);

// Why an image of this header is not decoded, or false when it may be: larger than the driver
// stores (max_side), than its file's bytes can carry, than the program's ceiling (max_pixels),
// or than the decoder's own int-sized buffers hold. The reason is written to reason[room].
bool image_refused(const ImageHeader &header, uint32_t max_side, uint64_t max_pixels,
                   char *reason, size_t room);

// Every buffer the decoder asks for until the next call is refused when it is larger than what
// an image of `pixels` pixels needs at most, plus what a 1024x1024 one needs; stb then fails
// with "Out of memory", and image_buffer_refused says why. UINT64_MAX lifts the bound.
void limit_image_buffers(uint64_t pixels);
bool image_buffer_refused(); // since the last limit_image_buffers

// An image decoded into 8-bit RGBA: width * height * 4 bytes, rows top first, packed.
struct DecodedImage {
    uint8_t *pixels; // released by free_decoded_image
    int width, height;
    int channels; // the file's own count (1 grey to 4 RGBA), not the 4 it was expanded to
};

// The one decode load_texture and load_texture_memory make: the header checked first
// (image_refused against max_side and max_pixels), the decoder's buffers bounded by what the
// header declares, then stb's loader. False with the reason in reason[room] (stb's text or the
// library's own), every buffer released; an image of no pixels is a failure too. The file is
// read from its position; memory of more than INT_MAX bytes is refused, stb counting in int.
bool decode_image_file(FILE *file, uint32_t max_side, uint64_t max_pixels, DecodedImage *image,
                       char *reason, size_t room);
bool decode_image_memory(const uint8_t *bytes, size_t size, uint32_t max_side, uint64_t max_pixels,
                         DecodedImage *image, char *reason, size_t room);
void free_decoded_image(DecodedImage *image);
