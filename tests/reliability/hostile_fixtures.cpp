// Byte-level builders of broken image files (see hostile_fixtures.h).
#include "hostile_fixtures.h"

#include "harness.h"

#include <random>

namespace vt::fixtures {

namespace {

// The shift is signed so that the loop can end at -8; 0x01020304 is appended as 01 02 03 04.
void put_be32(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}
void put_le16(std::string &out, uint32_t value) {
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}
// Low half first; put_le16 keeps only the low 16 bits of its argument, so the first call needs no
// mask.
void put_le32(std::string &out, uint32_t value) {
    put_le16(out, value);
    put_le16(out, value >> 16);
}
// The caller must ensure that four bytes exist from `at`. The uint8_t cast stops bytes above 0x7f
// from sign-extending over the higher bits.
uint32_t get_be32(const std::string &in, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; i++) value = value << 8 | static_cast<uint8_t>(in[at + i]);
    return value;
}

uint32_t crc32(const std::string &bytes) {
    uint32_t crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // The negated low bit is a mask of all ones or all zeros, so the polynomial is XORed in
        // only when the bit shifted out was 1.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the CRC covers type and data but not the length. Empty
// data still gives a 12-byte chunk.
std::string png_chunk(const std::string &type, const std::string &data) {
    std::string chunk;
    put_be32(chunk, static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    chunk += body;
    put_be32(chunk, crc32(body));
    return chunk;
}

const std::string png_signature("\x89PNG\r\n\x1a\n", 8);

// Calls visit(type, data) for each chunk of a well-formed PNG.
template <typename F>
void each_chunk(const std::string &png, F &&visit) {
    // Starts past the 8-byte signature. The 12 is length, type and CRC together, so a 13-byte IHDR
    // moves `at` from 8 to 33.
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = get_be32(png, at);
        visit(png.substr(at + 4, 4), png.substr(at + 8, length));
        at += 12 + length;
    }
}

} // namespace

std::string cat_png() { return read_text(source_dir() + "/assets/cat.png"); }

std::string random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A block's length field has 16 bits, so 70000 bytes become a block of 65535 and a final one of
// 4465. The do-while makes empty data still produce one final block of length zero.
std::string zlib_stored(const std::string &data) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        size_t length = std::min<size_t>(65535, data.size() - at);
        bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);
        put_le16(out, static_cast<uint32_t>(length));
        // Each stored block repeats its length as a one's complement, which decoders can check.
        put_le16(out, static_cast<uint32_t>(~length & 0xffff));
        out += data.substr(at, length);
        at += length;
    } while (at < data.size());
    // Adler-32 over the uncompressed data, stored big-endian unlike the block lengths. For the
    // single byte 97, a and b both end at 98, giving 00 62 00 62.
    uint32_t a = 1, b = 0;
    for (char c : data) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(out, b << 16 | a);
    return out;
}

std::string png_with_idat(uint32_t width, uint32_t height, const std::string &idat) {
    std::string header;
    put_be32(header, width);
    put_be32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    return png_signature + png_chunk("IHDR", header) + png_chunk("IDAT", idat) + png_chunk("IEND", "");
}

// png_chunk recomputes length and CRC, so the chunks stay valid and only the zlib stream inside is
// damaged. Each IDAT is halved separately.
std::string png_with_idat_cut(const std::string &png) {
    std::string out = png_signature;
    each_chunk(png, [&](const std::string &type, const std::string &data) {
        out += png_chunk(type, type == "IDAT" ? data.substr(0, data.size() / 2) : data);
    });
    return out;
}

std::string png_with_empty_first_idat(const std::string &png) {
    std::string out = png_signature;
    bool first = true;
    each_chunk(png, [&](const std::string &type, const std::string &data) {
        if (type == "IDAT" && first) {
            out += png_chunk("IDAT", "");
            first = false;
        }
        out += png_chunk(type, data);
    });
    return out;
}

// The result is 26 bytes long whatever the side, so the declared size costs the file nothing.
std::string gif_costly(uint16_t side) {
    std::string gif = "GIF89a";
    put_le16(gif, side);
    put_le16(gif, side);
    gif += std::string("\x00\x00\x00", 3); // no global colour table
    gif += ",";
    put_le16(gif, 0);
    put_le16(gif, 0);
    put_le16(gif, side);
    put_le16(gif, side);
    gif += std::string("\x00\x02\x00;", 4); // no local table, LZW size 2, no data, trailer
    return gif;
}

std::string gif_absurd() { return gif_costly(0xffff); }

// The explicit length 17 is needed because the literal contains zero bytes.
std::string jpeg_frame_only() {
    // SOI, then a baseline frame of 8x8, one component, quantisation table 0; no tables, no scan.
    return std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00\xff\xd9", 17);
}

std::string bmp_header(int32_t width, int32_t height, uint16_t bits) {
    std::string bmp = "BM";
    put_le32(bmp, 54);    // file size: the headers alone
    put_le32(bmp, 0);     // reserved
    put_le32(bmp, 54);    // pixel data offset
    put_le32(bmp, 40);    // BITMAPINFOHEADER
    put_le32(bmp, static_cast<uint32_t>(width));
    put_le32(bmp, static_cast<uint32_t>(height));
    put_le16(bmp, 1);     // planes
    put_le16(bmp, bits);
    // These 24 bytes complete the 40-byte info header.
    for (int i = 0; i < 6; i++) put_le32(bmp, 0); // no compression, sizes and palette unset
    return bmp;
}

// Height is written before width, the reverse of the parameter order.
std::string psd_header(uint32_t width, uint32_t height) {
    std::string psd = "8BPS";
    psd += std::string("\x00\x01", 2);      // version 1
    psd += std::string(6, '\0');            // reserved
    psd += std::string("\x00\x03", 2);      // three channels
    put_be32(psd, height);
    put_be32(psd, width);
    psd += std::string("\x00\x08\x00\x03", 4); // 8 bits, RGB
    return psd;
}

} // namespace vt::fixtures
