// Texture loading against the driver: the texture object's state, its texels as read back, and the
// success line, for RGBA and RGB images of awkward sizes.
#include "gl.h"
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Loaded {
    GLuint texture;
    std::string out; // what load_texture printed
};

Loaded load_captured(const std::string &path) {
    testing::internal::CaptureStdout();
    GLuint texture = load_texture(path.c_str());
    return {texture, testing::internal::GetCapturedStdout()};
}

std::string write_png(const std::string &name, int width, int height, vt::PngColour colour,
                      const std::vector<uint8_t> &pixels) {
    static const std::string dir = vt::make_temp_dir("texture-loading");
    std::string path = dir + "/" + name;
    vt::write_file(path, vt::png_file(width, height, colour, pixels));
    return path;
}

// Distinct bytes everywhere, so a swapped row, a skipped byte or a shifted channel shows.
std::vector<uint8_t> numbered_pixels(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(7 + 11 * i);
    return pixels;
}

std::vector<uint8_t> texels(GLuint texture, int width, int height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size()), out.data());
    return out;
}

std::string success_line(GLuint texture, const std::string &path, int width, int height, int channels) {
    return "[Texture " + std::to_string(texture) + ", " + path + "] Loaded successfully (" +
           std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(channels) +
           " channels)\n";
}

// Faults: mutable storage, extra mip levels, another internal format or size, repeat wrapping or
// nearest/mipmap filtering left at GL's defaults.
TEST(TextureLoading, MakesAnImmutableSingleLevelRgba8TextureClampedAndLinear) {
    std::string path = write_png("state.png", 5, 3, vt::png_rgba, numbered_pixels(5, 3, 4));
    GLuint texture = load_captured(path).texture;
    ASSERT_NE(texture, 0u);
    ASSERT_TRUE(glIsTexture(texture));

    auto parameter = [&](GLenum name) {
        GLint value = -1;
        glGetTextureParameteriv(texture, name, &value);
        return value;
    };
    auto level_parameter = [&](GLenum name) {
        GLint value = -1;
        glGetTextureLevelParameteriv(texture, 0, name, &value);
        return value;
    };
    EXPECT_EQ(parameter(GL_TEXTURE_TARGET), GL_TEXTURE_2D);
    EXPECT_EQ(parameter(GL_TEXTURE_IMMUTABLE_FORMAT), GL_TRUE);
    EXPECT_EQ(parameter(GL_TEXTURE_IMMUTABLE_LEVELS), 1);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(level_parameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(level_parameter(GL_TEXTURE_WIDTH), 5);
    EXPECT_EQ(level_parameter(GL_TEXTURE_HEIGHT), 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct ImageCase {
    const char *name;
    int width, height;
    vt::PngColour colour;
};

void PrintTo(const ImageCase &image, std::ostream *out) { *out << image.name; }

class TextureTexels : public testing::TestWithParam<ImageCase> {};

// Faults: rows flipped (the first row must be the image's top, t = 0), rows misaligned for odd
// widths, an RGB image uploaded as three-channel data or without opaque alpha, a wrong channel
// count in the success line.
TEST_P(TextureTexels, ReadBackEqualsTheFileTopRowFirst) {
    const ImageCase &image = GetParam();
    int channels = image.colour == vt::png_rgba ? 4 : 3;
    std::vector<uint8_t> pixels = numbered_pixels(image.width, image.height, channels);
    std::string path = write_png(std::string(image.name) + ".png", image.width, image.height,
                                 image.colour, pixels);

    Loaded loaded = load_captured(path);
    EXPECT_EQ(loaded.out, success_line(loaded.texture, path, image.width, image.height, channels));

    std::vector<uint8_t> expected;
    for (size_t i = 0; i < pixels.size(); i += channels) {
        expected.insert(expected.end(), pixels.begin() + i, pixels.begin() + i + channels);
        if (channels == 3) expected.push_back(255);
    }
    EXPECT_EQ(texels(loaded.texture, image.width, image.height), expected);
}

INSTANTIATE_TEST_SUITE_P(Images, TextureTexels,
                         testing::Values(ImageCase{"rgba_3x2", 3, 2, vt::png_rgba},
                                         ImageCase{"rgb_3x2", 3, 2, vt::png_rgb},
                                         ImageCase{"rgb_5x3", 5, 3, vt::png_rgb},
                                         ImageCase{"rgba_1x1", 1, 1, vt::png_rgba},
                                         ImageCase{"rgb_1x1", 1, 1, vt::png_rgb},
                                         ImageCase{"rgba_1x7", 1, 7, vt::png_rgba}),
                         [](const testing::TestParamInfo<ImageCase> &param) { return param.param.name; });

struct OtherFormat {
    const char *name;
    std::string bytes;
    int width, height, channels;
    std::vector<uint8_t> rgba; // expected texels, top row first
};

void PrintTo(const OtherFormat &format, std::ostream *out) { *out << format.name; }

std::vector<OtherFormat> other_formats() {
    const std::vector<uint8_t> rgb = {200, 10, 20, 30, 210, 40, 50, 60, 220, 250, 240, 230};
    const std::vector<uint8_t> rgba = {200, 10, 20, 255, 30, 210, 40, 255, 50, 60, 220, 255, 250, 240, 230, 255};
    return {
        {"Tga", vt::tga_file(2, 2, rgb), 2, 2, 3, rgba},
        {"Bmp", vt::bmp_file(2, 2, rgb), 2, 2, 3, rgba},
        {"Gif", vt::gif_file_1x1(12, 34, 56), 1, 1, 4, {12, 34, 56, 255}},
    };
}

class TextureFormats : public testing::TestWithParam<OtherFormat> {};

// Fault: a decoder the build keeps turned off along with the unsafe ones, or its rows reversed.
TEST_P(TextureFormats, KeptDecodersLoadUpright) {
    const OtherFormat &format = GetParam();
    static const std::string dir = vt::make_temp_dir("texture-formats");
    std::string path = dir + "/image." + format.name;
    vt::write_file(path, format.bytes);
    Loaded loaded = load_captured(path);
    EXPECT_EQ(loaded.out, success_line(loaded.texture, path, format.width, format.height, format.channels));
    EXPECT_EQ(texels(loaded.texture, format.width, format.height), format.rgba);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureFormats, testing::ValuesIn(other_formats()),
                         [](const testing::TestParamInfo<OtherFormat> &param) { return param.param.name; });

// Fault: a cache keyed by path, which would hand out one texture (and print one line) for two loads.
TEST(TextureLoading, SamePathTwiceGivesTwoTexturesAndTwoLines) {
    std::string path = write_png("twice.png", 2, 2, vt::png_rgba, numbered_pixels(2, 2, 4));
    Loaded first = load_captured(path);
    Loaded second = load_captured(path);
    EXPECT_NE(first.texture, second.texture);
    EXPECT_EQ(first.out, success_line(first.texture, path, 2, 2, 4));
    EXPECT_EQ(second.out, success_line(second.texture, path, 2, 2, 4));
    EXPECT_EQ(texels(first.texture, 2, 2), texels(second.texture, 2, 2));
}

} // namespace
