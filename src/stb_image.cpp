// The image decoder's one implementation unit: Debian's stb_image, compiled in with the long,
// user-facing failure texts. Debian 12 ships 2.27, three of whose decoders are unsafe on hostile
// files: a 16-bit PGM overflows the heap (PNM), a truncated run-length HDR loops forever (HDR),
// and a Huffman table with more than 256 codes overwrites the decoder's tables so that decoding
// reads far outside the heap (JPEG). Those three are left out; such files fail as an unknown
// image type. PNG, BMP, GIF, PSD, TGA and PIC stay.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#define STBI_NO_JPEG
#define STBI_NO_PNM
#define STBI_NO_HDR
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

// stb keeps its last failure reason until the next failure; clearing it before a decode keeps a
// stale reason from an earlier call out of the next failure line.
void reset_image_failure_reason() {
    stbi__g_failure_reason = nullptr;
}
