// Image writing for the texture tests: PNG with CRC-32 and Adler-32 by the book and deflate
// without compression; TGA, BMP and GIF in their plainest forms.
#include "image_files.h"

#include <algorithm>

#include <zlib.h>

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

std::string png_ihdr(uint32_t width, uint32_t height, PngColour colour, uint8_t bit_depth) {
    // Deflate, adaptive filtering, no interlace.
    std::string data = be32(width) + be32(height);
    data.append({static_cast<char>(bit_depth), static_cast<char>(colour), 0, 0, 0});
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

static std::string le16(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

static std::string le32(uint32_t value) { return le16(value) + le16(value >> 16); }

std::string tga_file(int width, int height, const std::vector<uint8_t> &rgb) {
    std::string out = std::string{0, 0, 2} + std::string(9, '\0') + le16(static_cast<uint32_t>(width)) +
                      le16(static_cast<uint32_t>(height)) + std::string{24, 0x20};
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        out.push_back(static_cast<char>(rgb[i + 2]));
        out.push_back(static_cast<char>(rgb[i + 1]));
        out.push_back(static_cast<char>(rgb[i]));
    }
    return out;
}

std::string bmp_file(int width, int height, const std::vector<uint8_t> &rgb) {
    size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int y = height - 1; y >= 0; y--) {
        std::string row;
        for (int x = 0; x < width; x++) {
            const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            row.push_back(static_cast<char>(p[2]));
            row.push_back(static_cast<char>(p[1]));
            row.push_back(static_cast<char>(p[0]));
        }
        row.resize(row_bytes, '\0');
        pixels += row;
    }
    std::string info = le32(40) + le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) +
                       le16(1) + le16(24) + std::string(24, '\0');
    return "BM" + le32(static_cast<uint32_t>(14 + info.size() + pixels.size())) + le32(0) +
           le32(static_cast<uint32_t>(14 + info.size())) + info + pixels;
}

std::string gif_file_1x1(uint8_t r, uint8_t g, uint8_t b) {
    // A two-entry global palette; the LZW data is the codes clear, 0, end at 3 bits each.
    std::string out = "GIF89a";
    out.append(le16(1)).append(le16(1));
    out.append({static_cast<char>(0x80), 0, 0});
    out.append({static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), 0, 0, 0});
    out.append(",").append(le16(0)).append(le16(0)).append(le16(1)).append(le16(1)).append(1, '\0');
    out.append({2, 2, 0x44, 0x01, 0});
    out.append(";");
    return out;
}

static std::string padded(std::string header, size_t bytes) {
    header.resize(std::max(header.size(), bytes), '\0');
    return header;
}

std::string tga_header(uint16_t width, uint16_t height, size_t bytes) {
    return padded(tga_file(width, height, {}), bytes);
}

// File header and the 40-byte info header: sizes, one plane, the bits a pixel, no compression,
// no palette; the pixels would start right after it, at 54.
static std::string bmp_headers(int32_t width, int32_t height, uint16_t bits, uint32_t palette_bytes,
                               uint32_t pixel_bytes) {
    uint32_t offset = 54 + palette_bytes;
    return "BM" + le32(offset + pixel_bytes) + le32(0) + le32(offset) + le32(40) +
           le32(static_cast<uint32_t>(width)) + le32(static_cast<uint32_t>(height)) + le16(1) +
           le16(bits) + std::string(24, '\0');
}

std::string bmp_header(int32_t width, int32_t height, uint16_t bits, size_t bytes) {
    return padded(bmp_headers(width, height, bits, 0, 0), bytes);
}

std::string psd_header(uint32_t width, uint32_t height, size_t bytes) {
    // Version 1, three channels, 8 bits, RGB; the zeros after it are empty sections and raw data.
    return padded("8BPS" + std::string{0, 1} + std::string(6, '\0') + std::string{0, 3} +
                      be32(height) + be32(width) + std::string{0, 8, 0, 3},
                  bytes);
}

std::string gif_header(uint16_t width, uint16_t height, size_t bytes) {
    return padded("GIF89a" + le16(width) + le16(height) + std::string(3, '\0'), bytes);
}

std::string gif_many_frames(uint16_t width, uint16_t height, size_t frames) {
    // No palettes; each frame is a pixel at the top left whose LZW data (size 2) is clear, 0, end.
    std::string out = "GIF89a";
    out.append(le16(width)).append(le16(height)).append(3, '\0');
    const std::string frame = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    for (size_t i = 0; i < frames; i++) {
        out.append(frame);
    }
    return out.append(";");
}

std::string tga_rle_file(uint16_t width, uint16_t height, const uint8_t rgb[3]) {
    // Colour-mapped and run-length (type 9): a palette of one 24-bit entry, 8-bit indices,
    // top-left origin; then runs of 128 pixels of index 0, two bytes each.
    std::string out = std::string{0, 1, 9} + le16(0) + le16(1) + std::string{24} + le16(0) +
                      le16(0) + le16(width) + le16(height) + std::string{8, 0x20};
    out += {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]), static_cast<char>(rgb[0])};
    for (size_t left = size_t{width} * height; left > 0;) {
        size_t run = std::min<size_t>(left, 128);
        out += {static_cast<char>(0x80 | (run - 1)), 0};
        left -= run;
    }
    return out;
}

std::string psd_rle_file(uint32_t width, uint32_t height, uint8_t red) {
    // One 8-bit channel of an RGB image, PackBits-compressed (the other channels are absent),
    // after empty colour-mode, resource and layer sections. Each row is runs of up to 128, two
    // bytes each, and the table before the data gives every row's length.
    std::string row;
    for (uint32_t left = width; left > 0;) {
        uint32_t run = std::min<uint32_t>(left, 128);
        // A run of one is a literal of one (header 0); longer runs have the header 257 - length.
        row += {static_cast<char>(run == 1 ? 0 : 257 - run), static_cast<char>(red)};
        left -= run;
    }
    std::string out = "8BPS" + std::string{0, 1} + std::string(6, '\0') + std::string{0, 1} +
                      be32(height) + be32(width) + std::string{0, 8, 0, 3} + be32(0) + be32(0) +
                      be32(0) + std::string{0, 1};
    for (uint32_t y = 0; y < height; y++) {
        out += {static_cast<char>(row.size() >> 8), static_cast<char>(row.size() & 0xff)};
    }
    for (uint32_t y = 0; y < height; y++) {
        out += row;
    }
    return out;
}

// Bits into bytes the way deflate and LZW pack them: the first bit is the lowest.
struct BitWriter {
    std::string bytes;
    uint64_t pending = 0;
    int count = 0;
    void put(uint32_t value, int bits) {
        pending |= uint64_t{value} << count;
        for (count += bits; count >= 8; count -= 8) {
            bytes.push_back(static_cast<char>(pending & 0xff));
            pending >>= 8;
        }
    }
    std::string finish() {
        if (count > 0) {
            bytes.push_back(static_cast<char>(pending & 0xff));
        }
        pending = 0;
        count = 0;
        return bytes;
    }
};

std::string png_1bit_file(uint32_t width, uint32_t height) {
    std::string raw(static_cast<size_t>(height) * (1 + (width + 7) / 8), '\0');
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef *>(stream.data()), &size,
              reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 9);
    stream.resize(size);
    return png_signature + png_ihdr(width, height, png_grey, 1) + png_chunk("IDAT", stream) +
           png_chunk("IEND", "");
}

std::string png_16bit_zeros_file(uint32_t width, uint32_t height) {
    uint64_t zeros = uint64_t{height} * (1 + uint64_t{width} * 8);
    // The last block, fixed codes; one literal 0 (code 0x30), then matches of 258 at distance 1
    // (length code 285 = 0xC5 in 8 bits, distance code 0 in 5), then literals, then the end
    // (code 256, seven zeros). Huffman codes go in from their highest bit, hence the reversals.
    BitWriter bits;
    bits.put(0b011, 3);
    bits.put(0x0C, 8);
    uint64_t matches = (zeros - 1) / 258;
    for (uint64_t i = 0; i < matches; i++) {
        bits.put(0xA3, 13);
    }
    for (uint64_t i = 0; i < (zeros - 1) % 258; i++) {
        bits.put(0x0C, 8);
    }
    bits.put(0, 7);
    // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums grows by 1 a byte.
    uint32_t adler = static_cast<uint32_t>(zeros % 65521) << 16 | 1;
    std::string stream = "\x78\x01";
    stream.append(bits.finish()).append(be32(adler));
    return png_signature + png_ihdr(width, height, png_rgba, 16) + png_chunk("IDAT", stream) +
           png_chunk("IEND", "");
}

std::string bmp_1bit_file(int32_t width, int32_t height, const uint8_t rgb[3]) {
    // Two palette entries (blue, green, red, unused), the first the colour; rows of zero bits
    // padded to 4 bytes.
    uint32_t row_bytes = (static_cast<uint32_t>(width) + 31) / 32 * 4;
    uint32_t pixel_bytes = row_bytes * static_cast<uint32_t>(height);
    std::string palette = {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]),
                           static_cast<char>(rgb[0]), 0, 0, 0, 0, 0};
    return bmp_headers(width, height, 1, 8, pixel_bytes) + palette + std::string(pixel_bytes, '\0');
}

std::string gif_dense_file(uint16_t width, uint16_t height, const uint8_t rgb[3]) {
    // Code size 2: clear is 4, end 5, and new codes from 6 on. After clear and a 0, each code is
    // the one about to be defined (the previous string and its first pixel again), so code c is
    // c - 4 pixels long; from 4095, the last a 12-bit code can name, it is repeated. Every use
    // defines a code, and the decoder allows 8192, so a clear starts the ramp again in time.
    const uint64_t pixels = uint64_t{width} * height;
    BitWriter bits;
    uint64_t written = 0;
    int size = 3; // bits a code, as the decoder reads them
    while (written < pixels) {
        uint32_t next = 6; // the decoder's next free code
        bits.put(4, size);
        size = 3;
        bits.put(0, size);
        written += 1;
        while (written < pixels && next <= 8191) {
            uint32_t code = next < 4096 ? next : 4095;
            bits.put(code, size);
            written += code - 4;
            next++;
            if ((next & ((1u << size) - 1)) == 0 && next <= 0xFFF) {
                size++;
            }
        }
        if (written < pixels) { // a fresh ramp for the rest
            continue;
        }
        bits.put(5, size);
    }
    std::string lzw = bits.finish();
    std::string out = "GIF89a";
    out.append(le16(width)).append(le16(height)).append({static_cast<char>(0x81), 0, 0});
    out.append({static_cast<char>(rgb[0]), static_cast<char>(rgb[1]), static_cast<char>(rgb[2])});
    out.append(9, '\0').append(",").append(4, '\0').append(le16(width)).append(le16(height));
    out.append({0, 2});
    for (size_t at = 0; at < lzw.size(); at += 255) {
        std::string block = lzw.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    return out.append(1, '\0').append(";");
}

std::string pic_rle_file(uint16_t width, uint16_t height, uint8_t red) {
    // The magic, 84 bytes of comment, "PICT"; the size, ratio, fields and padding; one packet
    // (not chained, 8 bits, red): pure run-length for rows up to 255 wide, each row one run (its
    // length and the value), mixed otherwise, each row one long run (128, the 16-bit length,
    // the value).
    std::string out("\x53\x80\xF6\x34", 4);
    out.append(84, '\0').append("PICT");
    out += {static_cast<char>(width >> 8), static_cast<char>(width & 0xff),
            static_cast<char>(height >> 8), static_cast<char>(height & 0xff)};
    out += std::string(8, '\0');
    const bool pure = width <= 255;
    out += {0, 8, static_cast<char>(pure ? 1 : 2), static_cast<char>(0x80)};
    for (uint16_t y = 0; y < height; y++) {
        if (pure) {
            out += {static_cast<char>(width), static_cast<char>(red)};
        } else {
            out += {static_cast<char>(128), static_cast<char>(width >> 8),
                    static_cast<char>(width & 0xff), static_cast<char>(red)};
        }
    }
    return out;
}

} // namespace vt
