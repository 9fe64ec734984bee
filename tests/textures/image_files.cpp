// PNG writing for the texture tests: CRC-32 and Adler-32 by the book, deflate without compression.
#include "image_files.h"

#include <algorithm>

namespace vt {

static uint32_t crc32(const std::string &bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

static std::string be32(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string png_chunk(const std::string &type, const std::string &data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

std::string png_ihdr(uint32_t width, uint32_t height, PngColour colour) {
    // Bit depth 8, deflate, adaptive filtering, no interlace.
    std::string data = be32(width) + be32(height) + std::string{8, static_cast<char>(colour), 0, 0, 0};
    return png_chunk("IHDR", data);
}

std::string zlib_stored(const std::string &raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        size_t length = std::min<size_t>(raw.size() - at, 65535);
        bool last = at + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xff);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xff);
        out += static_cast<char>((~length >> 8) & 0xff);
        out += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + be32((b << 16) | a);
}

std::string png_file(int width, int height, PngColour colour, const std::vector<uint8_t> &pixels) {
    size_t row_bytes = static_cast<size_t>(width) * (colour == png_rgba ? 4 : 3);
    std::string raw;
    for (int y = 0; y < height; y++) {
        raw += '\0'; // filter type None
        raw.append(reinterpret_cast<const char *>(pixels.data()) + y * row_bytes, row_bytes);
    }
    return png_signature + png_ihdr(static_cast<uint32_t>(width), static_cast<uint32_t>(height), colour) +
           png_chunk("IDAT", zlib_stored(raw)) + png_chunk("IEND", "");
}

} // namespace vt
