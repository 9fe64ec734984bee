// Text on the real driver against outside references: widths against hb-shape's advances, line
// heights against the font's own hhea table (read here), glyph pixels against FreeType's own
// bitmap, the lit pixels inside the measured box, whole-pixel steadiness at fractional positions,
// a transform, call order and draw calls with sprites, and the atlas starting over when full.
#include "gl.h"
#include "gl_calls.h"
#include "harness.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr int window_width = 800, window_height = 600;

// The font's vertical metrics and em, from its own 'head' and 'hhea' tables.
struct FontTables {
    int units_per_em, ascender, descender, line_gap;
};

FontTables read_tables(const std::string &path) {
    std::string font = vt::read_text(path);
    auto u16 = [&](size_t at) { return int(uint8_t(font[at])) << 8 | int(uint8_t(font[at + 1])); };
    auto s16 = [&](size_t at) { return int(int16_t(uint16_t(u16(at)))); };
    auto u32 = [&](size_t at) { return size_t(u16(at)) << 16 | size_t(u16(at + 2)); };
    FontTables tables = {};
    for (int i = 0; i < u16(4); i++) {
        size_t record = 12 + 16 * size_t(i), offset = u32(record + 8);
        std::string tag = font.substr(record, 4);
        if (tag == "head") {
            tables.units_per_em = u16(offset + 18);
        } else if (tag == "hhea") {
            tables.ascender = s16(offset + 4);
            tables.descender = s16(offset + 6);
            tables.line_gap = s16(offset + 8);
        }
    }
    return tables;
}

// hb-shape's advances for one line of code points, in font units (its default size is the em).
std::vector<int> shaped_advances(const std::string &font, const std::vector<uint32_t> &line) {
    if (line.empty()) {
        return {};
    }
    std::string unicodes;
    for (uint32_t c : line) {
        char hex[16];
        snprintf(hex, sizeof hex, "%sU+%04X", unicodes.empty() ? "" : ",", c);
        unicodes += hex;
    }
    vt::ProcessResult shaped =
        vt::run({HB_SHAPE_PATH, "--no-glyph-names", "--no-clusters", "-u", unicodes, font});
    EXPECT_EQ(shaped.exit_status, 0) << shaped.err;
    // [gid+advance|gid@x,y+advance|...]
    std::vector<int> advances;
    for (size_t plus = shaped.out.find('+'); plus != std::string::npos;
         plus = shaped.out.find('+', plus + 1)) {
        advances.push_back(std::stoi(shaped.out.substr(plus + 1)));
    }
    return advances;
}

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom
    const uint8_t *at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Frame read_frame() {
    Frame frame;
    glfwGetFramebufferSize(vt::test_window(), &frame.width, &frame.height);
    std::vector<uint8_t> rows(size_t(frame.width) * frame.height * 4);
    glFinish();
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    frame.rgba.resize(rows.size());
    size_t row = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; y++) {
        memcpy(&frame.rgba[y * row], &rows[(frame.height - 1 - y) * row], row);
    }
    return frame;
}

// The box of pixels whose red is above zero, on a black background; empty when none is.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < left; }
};
Box lit_box(const Frame &frame) {
    Box box;
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            if (frame.at(x, y)[0] > 0) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class Text : public vt::GlStateTest {
  protected:
    static void SetUpTestSuite() {
        if (sprite_batch == nullptr) {
            setup_sprites();
        }
    }
    void SetUp() override {
        flush_batches();
        vt::upload_test_camera();
        clear();
    }
    static void clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Fonts are loaded once per size and path, as a program keeps them; the log line is not
    // this file's subject.
    static FontFace *font(float size, const char *path = TEST_FONT) {
        testing::internal::CaptureStdout();
        FontFace *face = load_font(path, size);
        testing::internal::GetCapturedStdout();
        return face;
    }
};

struct TextCase {
    const char *name;
    std::string utf8;
    std::vector<std::vector<uint32_t>> lines; // the code points hb-shape shapes, line by line
};
void PrintTo(const TextCase &c, std::ostream *out) {
    *out << c.name;
}

// Invalid UTF-8 follows Unicode's practice of one U+FFFD per maximal invalid subpart, as
// Python's and the WHATWG decoders do.
const TextCase text_cases[] = {
    {"Ascii", "Hello, world", {{'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}}},
    {"KerningPairs", "AV To Wa", {{'A', 'V', ' ', 'T', 'o', ' ', 'W', 'a'}}},
    {"Ligature", "office", {{'o', 'f', 'f', 'i', 'c', 'e'}}},
    {"Greek", "Καλημέρα", {{0x39a, 0x3b1, 0x3bb, 0x3b7, 0x3bc, 0x3ad, 0x3c1, 0x3b1}}},
    {"Cyrillic", "Жёлтый", {{0x416, 0x451, 0x43b, 0x442, 0x44b, 0x439}}},
    {"MissingCodePoint", "\xe6\xbc\xa2", {{0x6f22}}}, // alone, so only its .notdef box lights
    {"InvalidUtf8",
     "a\x80"
     "b\xc0\xaf"
     "c\xed\xa0\x80"
     "d\xf0\x80\x80\x80"
     "e\xf4\x90\x80\x80"
     "g\xe0\x80\xaf" // an overlong '/'
     "f\xe2\x82",
     {{'a',    0xfffd, 'b',    0xfffd, 0xfffd, 'c', 0xfffd, 0xfffd, 0xfffd,
       'd',    0xfffd, 0xfffd, 0xfffd, 0xfffd, 'e', 0xfffd, 0xfffd, 0xfffd,
       0xfffd, 'g',    0xfffd, 0xfffd, 0xfffd, 'f', 0xfffd}}},
    {"Empty", "", {}},
    {"TrailingNewline", "abc\n", {{'a', 'b', 'c'}, {}}},
    {"ThreeLines",
     "one\ntwo words\nthree",
     {{'o', 'n', 'e'}, {'t', 'w', 'o', ' ', 'w', 'o', 'r', 'd', 's'}, {'t', 'h', 'r', 'e', 'e'}}},
    {"CarriageReturnsIgnored", "ab\r\ncd\r", {{'a', 'b'}, {'c', 'd'}}},
    // The same bytes on three lines: laid out once, then from the line cache on later baselines.
    {"RepeatedLine",
     "Wave\nWave\nWave",
     {{'W', 'a', 'v', 'e'}, {'W', 'a', 'v', 'e'}, {'W', 'a', 'v', 'e'}}},
    // A line first shaped below another is cached with its own glyphs alone.
    {"RepeatedLaterLine",
     "Top\nWave\nWave",
     {{'T', 'o', 'p'}, {'W', 'a', 'v', 'e'}, {'W', 'a', 'v', 'e'}}},
};

class TextLayout : public Text, public testing::WithParamInterface<TextCase> {};

// Faults: kerning or ligatures left out (shaping per code point), advances at the wrong scale,
// invalid UTF-8 decoded differently or read past the end, missing glyphs dropped, lines counted
// wrongly, line height not the font's, glyphs drawn outside the measured box or not at all.
TEST_P(TextLayout, MeasuresAsShapedAndDrawsInsideItsBox) {
    const TextCase &c = GetParam();
    const float px = 32.0f;
    FontFace *face = font(px);
    FontTables tables = read_tables(TEST_FONT);
    const float scale = px / float(tables.units_per_em);

    float expected_width = 0.0f;
    int glyphs = 0, last_lit_line = -1;
    for (size_t i = 0; i < c.lines.size(); i++) {
        std::vector<int> advances = shaped_advances(TEST_FONT, c.lines[i]);
        int sum = 0;
        for (int advance : advances) {
            sum += advance;
        }
        expected_width = std::max(expected_width, float(sum) * scale);
        glyphs += int(advances.size());
        if (!advances.empty()) {
            last_lit_line = int(i);
        }
    }
    const float line_height = float(tables.ascender - tables.descender + tables.line_gap) * scale;

    // A heap copy of exactly the string's bytes, so reading past its end is seen by ASan.
    std::vector<char> bytes(c.utf8.begin(), c.utf8.end());
    bytes.push_back('\0');
    Vector2 size = measure_text(face, bytes.data());
    // Each advance is HarfBuzz's, rounded to 1/64 pixel.
    EXPECT_NEAR(size.x, expected_width, glyphs / 128.0f + 0.01f);
    EXPECT_NEAR(size.y, float(c.lines.size()) * line_height, 0.001f);

    const Vector2 at = {37.0f, 41.0f};
    draw_text(face, bytes.data(), at, white);
    flush_batches();
    Box lit = lit_box(read_frame());
    if (last_lit_line < 0) {
        EXPECT_TRUE(lit.empty());
        return;
    }
    ASSERT_FALSE(lit.empty());
    // The glyphs' own overhang: two pixels at this size.
    const int overhang = 2;
    EXPECT_GE(lit.left, at.x - overhang);
    EXPECT_GE(lit.top, at.y - overhang);
    EXPECT_LE(lit.right + 1, at.x + size.x + overhang);
    EXPECT_LE(lit.bottom + 1, at.y + size.y + overhang);
    // And the text fills it: it starts at the box's left, ends at its right, and its last lit
    // line reaches down to that line's baseline.
    EXPECT_LE(lit.left, at.x + 3);
    EXPECT_GE(lit.right + 1, at.x + size.x - 3);
    float last_baseline =
        at.y + float(tables.ascender) * scale + float(last_lit_line) * line_height;
    EXPECT_GE(lit.bottom + 1, last_baseline - 1);
    EXPECT_LE(lit.top, at.y + line_height);
}

INSTANTIATE_TEST_SUITE_P(Strings, TextLayout, testing::ValuesIn(text_cases),
                         [](const testing::TestParamInfo<TextCase> &param) {
                             return param.param.name;
                         });

struct InkCase {
    const char *name;
    const char *font;
    float px;
    const char *utf8;
};
void PrintTo(const InkCase &c, std::ostream *out) {
    *out << c.name;
}

class TextInk : public Text, public testing::WithParamInterface<InkCase> {};

// Faults: the ink box taken from the advances (an italic "fluff" reaches about 10 px past its
// box at 64 px), from one line or one glyph only, without the rounding draw_text places glyphs
// with, or without the .notdef box a missing glyph draws.
TEST_P(TextInk, HoldsEveryLitPixelAndNoMore) {
    const InkCase &c = GetParam();
    FontFace *face = font(c.px, c.font);
    Rect ink = measure_text_ink(face, c.utf8);
    const Vector2 at = {37.0f, 41.0f};
    draw_text(face, c.utf8, at, white);
    flush_batches();
    Box lit = lit_box(read_frame());
    if (lit.empty()) {
        EXPECT_EQ(ink.width, 0.0f);
        EXPECT_EQ(ink.height, 0.0f);
        EXPECT_EQ(ink.x, 0.0f);
        EXPECT_EQ(ink.y, 0.0f);
        return;
    }
    // Every lit pixel inside, and each edge at most the one texel of a bitmap's edge from the
    // nearest lit pixel.
    const float left = at.x + ink.x, top = at.y + ink.y;
    const float right = left + ink.width, bottom = top + ink.height;
    EXPECT_LE(left, lit.left);
    EXPECT_LE(top, lit.top);
    EXPECT_GE(right, lit.right + 1);
    EXPECT_GE(bottom, lit.bottom + 1);
    EXPECT_GE(left + 1, lit.left);
    EXPECT_GE(top + 1, lit.top);
    EXPECT_LE(right - 1, lit.right + 1);
    EXPECT_LE(bottom - 1, lit.bottom + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, TextInk,
    testing::Values(InkCase{"ItalicPastItsBox", TEST_ITALIC_FONT, 64.0f, "fluff"},
                    InkCase{"TwoLines", TEST_FONT, 32.0f, "jolly\nWave"},
                    InkCase{"MissingCodePoint", TEST_FONT, 32.0f, "\xe6\xbc\xa2"},
                    InkCase{"SpacesOnly", TEST_FONT, 32.0f, "   \t "},
                    InkCase{"Empty", TEST_FONT, 32.0f, ""}),
    [](const testing::TestParamInfo<InkCase> &param) { return param.param.name; });

// Faults: the line cache serving another line's shaping (slots matched by length, or by hash
// alone), or a stale advance. 600 three-letter words of varied widths share 256 slots; each is
// measured against the same word padded with 300 ignored '\r', longer than any cached line, so
// shaped afresh every time.
TEST_F(Text, CachedLinesMeasureAsShapedAfresh) {
    FontFace *face = font(32.0f);
    auto word = [](int i) {
        const char letters[] = "iWmlAVjwTfoMrs";
        return std::string{letters[i % 14], letters[(i / 14) % 14], letters[(i / 196) % 14]};
    };
    std::vector<float> fresh(600);
    for (int i = 0; i < 600; i++) {
        fresh[size_t(i)] = measure_text(face, (word(i) + std::string(300, '\r')).c_str()).x;
    }
    int wrong = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < 600; k++) {
            int i = pass == 0 ? k : 599 - k; // the second pass meets the slots in the other order
            wrong += measure_text(face, word(i).c_str()).x != fresh[size_t(i)];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Faults: a line cached with glyphs that are not its own (the lines above it in the same
// layout, or stale ones past the layout's end), so drawing it from the cache adds glyphs. The
// same lines padded with ignored '\r' past line_cache_bytes are shaped afresh every time.
TEST_F(Text, CachedLinesDrawAsShapedAfresh) {
    FontFace *face = font(24.0f);
    const std::vector<std::string> lines = {"Top", "Wave", "Wave", "jolly", "Wave"};
    std::string cached, fresh;
    for (const std::string &line : lines) {
        cached += (cached.empty() ? "" : "\n") + line;
        fresh += (fresh.empty() ? "" : "\n") + line + std::string(300, '\r');
    }
    const Vector2 at = {20.0f, 20.0f};
    draw_text(face, fresh.c_str(), at, white);
    flush_batches();
    Frame expected = read_frame();
    ASSERT_FALSE(lit_box(expected).empty());
    // The first draw caches "Wave" as a second line and draws the later ones from it; the
    // second draws every line from the cache.
    for (int pass = 0; pass < 2; pass++) {
        clear();
        draw_text(face, cached.c_str(), at, white);
        flush_batches();
        EXPECT_TRUE(read_frame().rgba == expected.rgba) << "pass " << pass;
    }
}

// Fault: tab stops counted from the wrong place, or a tab shaped as an ordinary space.
TEST_F(Text, TabsAdvanceToTheNextMultipleOfFourSpaces) {
    const float px = 32.0f;
    FontFace *face = font(px);
    float scale = px / float(read_tables(TEST_FONT).units_per_em);
    float space = float(shaped_advances(TEST_FONT, {' '})[0]) * scale;
    float b = float(shaped_advances(TEST_FONT, {'b'})[0]) * scale;
    std::vector<int> word = shaped_advances(TEST_FONT, {'m', 'm'});
    float word_width = 0.0f;
    for (int advance : word) {
        word_width += float(advance) * scale;
    }
    // So its tab goes to the second stop.
    ASSERT_GT(word_width, 4 * space);
    ASSERT_LT(word_width, 8 * space);
    EXPECT_NEAR(measure_text(face, "\tb").x, 4 * space + b, 0.05f);
    EXPECT_NEAR(measure_text(face, "a\tb").x, 4 * space + b, 0.05f);
    EXPECT_NEAR(measure_text(face, "mm\tb").x, 8 * space + b, 0.05f);
    EXPECT_NEAR(measure_text(face, "\t\t").x, 8 * space, 0.05f);
}

// Fault: a combining mark after a tab merged into the tab's cluster and taken for the tab: the
// pen went to one stop more and the mark was never drawn.
TEST_F(Text, AMarkAfterATabIsDrawnAndTakesNoStop) {
    FontFace *face = font(32.0f);
    const char tab_mark[] = "\t\xcc\x81"; // U+0301 COMBINING ACUTE ACCENT
    EXPECT_NEAR(measure_text(face, (std::string(tab_mark) + "x").c_str()).x,
                measure_text(face, "\tx").x, 0.02f);
    const Vector2 at = {40.0f, 40.0f};
    draw_text(face, tab_mark, at, white);
    flush_batches();
    Box lit = lit_box(read_frame());
    ASSERT_FALSE(lit.empty()) << "the mark is drawn";
    // Over the tab's own span, not a stop further on.
    EXPECT_GE(lit.left, at.x);
    EXPECT_LE(lit.right + 1, at.x + measure_text(face, "\t").x + 2);
}

// Fault: metrics other than the font's own (FreeType's rounded size metrics, or a guess from the
// pixel size).
TEST_F(Text, MetricsAreTheFontsOwnAtItsSize) {
    FontTables tables = read_tables(TEST_FONT);
    for (float px : {10.0f, 17.5f, 64.0f}) {
        FontMetrics metrics = font_metrics(font(px));
        float scale = px / float(tables.units_per_em);
        EXPECT_NEAR(metrics.ascender, float(tables.ascender) * scale, 0.001f) << px;
        EXPECT_NEAR(metrics.descender, float(tables.descender) * scale, 0.001f) << px;
        EXPECT_LT(metrics.descender, 0.0f);
        EXPECT_NEAR(metrics.line_height,
                    float(tables.ascender - tables.descender + tables.line_gap) * scale, 0.001f)
            << px;
    }
}

// Faults: glyph bitmaps scaled, filtered, offset or flipped on their way through the atlas (the
// pixels must be exactly FreeType's, texel to pixel); the baseline not at the rounded ascender;
// the bearing ignored.
TEST_F(Text, GlyphPixelsAreFreeTypesBitmap) {
    const float px = 24.0f;
    FontFace *face = font(px);
    FontTables tables = read_tables(TEST_FONT);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face reference;
    ASSERT_EQ(FT_New_Face(library, TEST_FONT, 0, &reference), 0);
    ASSERT_EQ(FT_Set_Char_Size(reference, 0, FT_F26Dot6(px * 64), 72, 72), 0);
    const struct {
        const char *utf8;
        uint32_t code_point;
    } glyphs[] = {{"g", 'g'}, {"W", 'W'}, {"\xd0\x96", 0x416}, {"&", '&'}};
    for (const auto &glyph : glyphs) {
        clear();
        const int x = 100, y = 80;
        draw_text(face, glyph.utf8, Vector2{float(x), float(y)}, white);
        flush_batches();
        Frame frame = read_frame();

        ASSERT_EQ(
            FT_Load_Char(reference, glyph.code_point, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(reference->glyph, FT_RENDER_MODE_LIGHT), 0);
        const FT_Bitmap &bitmap = reference->glyph->bitmap;
        int baseline =
            y + int(std::lround(float(tables.ascender) * px / float(tables.units_per_em)));
        int left = x + reference->glyph->bitmap_left, top = baseline - reference->glyph->bitmap_top;
        int mismatches = 0;
        for (int row = -3; row < int(bitmap.rows) + 3; row++) {
            for (int column = -3; column < int(bitmap.width) + 3; column++) {
                bool inside =
                    row >= 0 && column >= 0 && row < int(bitmap.rows) && column < int(bitmap.width);
                int expected = inside ? bitmap.buffer[row * bitmap.pitch + column] : 0;
                int got = frame.at(left + column, top + row)[0];
                if (got != expected && mismatches++ < 5) {
                    ADD_FAILURE() << glyph.utf8 << " at (" << column << ", " << row << "): " << got
                                  << ", FreeType " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << glyph.utf8;
    }
    FT_Done_Face(reference);
    FT_Done_FreeType(library);
}

// Fault: each glyph rounded at its own window position (or none rounded), so text at a
// fractional x shows other pixels: shimmer while scrolling, and blur.
TEST_F(Text, FractionalPositionsShowTheSamePixelsShiftedByWholePixels) {
    FontFace *face = font(19.0f);
    const char text[] = "Wave AV 0123 jolly";
    auto draw_at = [&](float x, float y) {
        clear();
        draw_text(face, text, Vector2{x, y}, white);
        flush_batches();
        return read_frame();
    };
    Frame base = draw_at(100.0f, 100.0f);
    ASSERT_FALSE(lit_box(base).empty());
    const struct {
        float dx, dy;
        int shift_x, shift_y;
    } moves[] = {{0.3f, 0.0f, 0, 0}, {0.7f, 0.0f, 1, 0},   {0.0f, 0.4f, 0, 0},
                 {0.0f, 0.6f, 0, 1}, {0.45f, 0.55f, 0, 1}, {-0.7f, -0.2f, -1, 0}};
    for (const auto &move : moves) {
        Frame moved = draw_at(100.0f + move.dx, 100.0f + move.dy);
        int differences = 0;
        for (int y = 60; y < 160; y++) {
            for (int x = 60; x < 400; x++) {
                differences +=
                    memcmp(base.at(x, y), moved.at(x + move.shift_x, y + move.shift_y), 4) != 0;
            }
        }
        EXPECT_EQ(differences, 0) << "moved by " << move.dx << ", " << move.dy;
    }
}

// Fault: the transform applied transposed (turning the other way), or before the layout.
TEST_F(Text, TransformTurnsTheBox) {
    FontFace *face = font(24.0f);
    const char text[] = "Turned text";
    Vector2 size = measure_text(face, text);
    // A quarter turn, y down: the box's x axis runs down the window, its y axis to the left.
    Matrix turn = MatrixIdentity();
    turn.m0 = 0.0f, turn.m4 = -1.0f, turn.m1 = 1.0f, turn.m5 = 0.0f;
    turn.m12 = 300.0f, turn.m13 = 100.0f;
    draw_text_trans(face, text, turn, white);
    flush_batches();
    Box lit = lit_box(read_frame());
    ASSERT_FALSE(lit.empty());
    EXPECT_GE(lit.left, 300.0f - size.y - 2);
    EXPECT_LE(lit.right + 1, 300.0f + 2);
    EXPECT_LE(lit.right + 1, 300.0f - size.y + font_metrics(face).ascender + 3);
    EXPECT_NEAR(lit.top, 100.0f, 3.0f);
    EXPECT_NEAR(lit.bottom + 1, 100.0f + size.x, 3.0f);
}

// Faults: text drawn in a batch of its own (under or over every sprite), runs split per string,
// or its draw calls missing from frame_stats.
TEST_F(Text, LayersInCallOrderWithSpritesInOneRunPerPage) {
    FontFace *face = font(40.0f);
    flush_batches();
    flush_batches();
    const uint32_t empty_frame = frame_stats().draw_calls;
    // Two strings of one font: one run, no draw call of their own.
    draw_text(face, "one run", Vector2{10, 300}, white);
    draw_text(face, "two strings", Vector2{10, 350}, white);
    flush_batches();
    EXPECT_EQ(frame_stats().draw_calls, empty_frame);

    clear();
    const char block[] = "\xe2\x96\x88"; // U+2588 FULL BLOCK: every pixel of its cell lit
    const Vector4 blue = {0, 0, 1, 1}, green = {0, 1, 0, 1};
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{100, 100}, Vector2{200, 200}, blue);
    draw_text(face, block, Vector2{80, 80}, white);
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{100 + 30, 100}, Vector2{40, 200}, green);
    flush_batches();
    EXPECT_EQ(frame_stats().draw_calls,
              empty_frame + 2); // sprite, text, sprite: two runs end early
    Frame frame = read_frame();
    EXPECT_TRUE(vt::near_rgba(frame.at(90, 100), 255, 255, 255)) << "text over the first sprite";
    EXPECT_TRUE(vt::near_rgba(frame.at(130, 100), 0, 255, 0)) << "the second sprite over the text";
    EXPECT_TRUE(vt::near_rgba(frame.at(20, 190), 0, 0, 255)) << "the first sprite elsewhere";
}

// Fault: a glyph too large for a page drawing nothing, while .notdef, which fits, would show
// that something is missing. The face's declared bounding box is made tiny, so its pages are the
// smallest, 1024 texels a side, and at 1024 px the vertical line, an em tall, does not fit in one
// while .notdef, half an em wide and under nine tenths of one tall, does.
TEST_F(Text, AGlyphTooLargeForAPageDrawsNotdef) {
    std::string face_bytes = vt::read_text(TEST_FONT);
    auto u16 = [&](size_t at) {
        return size_t(uint8_t(face_bytes[at])) << 8 | size_t(uint8_t(face_bytes[at + 1]));
    };
    for (size_t i = 0; i < u16(4); i++) {
        size_t record = 12 + 16 * i;
        if (face_bytes.compare(record, 4, "head") == 0) {
            size_t head = u16(record + 8) << 16 | u16(record + 10);
            // xMin, yMin, xMax, yMax: 0, 0, 16, 16 units.
            const char box[8] = {0, 0, 0, 0, 0, 16, 0, 16};
            face_bytes.replace(head + 36, 8, box, 8);
        }
    }
    std::string path = vt::make_temp_dir("text-small-pages") + "/small-pages.ttf";
    vt::write_file(path, face_bytes);
    FontFace *face = font(1024.0f, path.c_str());
    const Matrix quarter = MatrixScale(0.25f, 0.25f, 1.0f);
    auto drawn = [&](const char *utf8) {
        clear();
        draw_text_trans(face, utf8, quarter, white);
        flush_batches();
        return read_frame();
    };
    testing::internal::CaptureStdout();
    Frame too_large = drawn("|");
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(log.find("cannot be rasterised into a 1024 px page; drawn as .notdef"),
              std::string::npos)
        << "the fixture's glyph fits after all: " << log;
    Frame notdef = drawn("\xe6\xbc\xa2"); // U+6F22, which the face lacks
    ASSERT_FALSE(lit_box(notdef).empty());
    EXPECT_TRUE(too_large.rgba == notdef.rgba) << "not drawn as .notdef";
}

// Faults: a glyph dropped when the atlas is full, or a page written over while sprites that
// sample it are still queued. A monospaced face at the largest size fills its pages partway
// through the text; every new glyph follows a '!', cached first on the first page, so the run
// queued when the atlas starts over is on the page written first. The reference draws each glyph
// alone and flushes, so nothing is ever queued when its atlas starts over, at exactly the same
// (power-of-two scaled) positions.
TEST_F(Text, FullAtlasStartsOverWithoutLosingQueuedGlyphs) {
    const float px = 1024.0f, scale = 1.0f / 64.0f;
    FontFace *filled = font(px, TEST_MONO_FONT);
    FontFace *reference = font(px, TEST_MONO_FONT);
    // 315 distinct glyphs of Latin-1 and Latin Extended-A, in nine lines of 35, each after a '!';
    // not the soft hyphen, which HarfBuzz shapes without an advance.
    std::vector<std::string> lines(9);
    int count = 0;
    for (uint32_t c = 0x22; count < 315; c++) {
        if ((c >= 0x7f && c < 0xa1) || c == 0xad) {
            continue;
        }
        std::string &line = lines[size_t(count++ / 35)];
        line += '!';
        if (c < 0x80) {
            line += char(c);
        } else {
            line += char(0xc0 | c >> 6);
            line += char(0x80 | (c & 0x3f));
        }
    }
    auto line_matrix = [&](int line, float x) {
        Matrix m = MatrixScale(scale, scale, 1.0f);
        m.m12 = 20.0f + x;
        m.m13 = 20.0f + 24.0f * float(line);
        return m;
    };
    uint64_t atlas_bytes = 0;
    {
        // Every R8 texture made meanwhile is an atlas page: the font's pages together are at
        // most its 64 MB, and this text fills them.
        vt::GlCallRecorder recorder;
        for (int i = 0; i < 9; i++) {
            draw_text_trans(filled, lines[size_t(i)].c_str(), line_matrix(i, 0.0f), white);
        }
        flush_batches();
        const std::string storage = "glTextureStorage2D(";
        for (const std::string &call : recorder.calls) {
            unsigned name = 0, levels = 0, format = 0, width = 0, height = 0;
            if (call.compare(0, storage.size(), storage) == 0 &&
                sscanf(call.c_str() + storage.size(), "%u, %u, %u, %u, %u", &name, &levels, &format,
                       &width, &height) == 5 &&
                format == GL_R8) {
                atlas_bytes += uint64_t{width} * height;
            }
        }
    }
    EXPECT_EQ(atlas_bytes, uint64_t{64} << 20) << "the atlas's pages, in bytes";
    Frame frame = read_frame();
    // Every glyph of the text lights its own cell.
    float advance = measure_text(reference, "M").x;
    float line_height = font_metrics(filled).line_height * scale;
    for (int i = 0; i < 9; i++) {
        for (int column = 0; column < 70; column++) {
            int lit = 0;
            int left = int(20.0f + float(column) * advance * scale), top = 20 + 24 * i;
            for (int y = top; y < top + int(line_height) + 2; y++) {
                for (int x = left; x < int(20.0f + float(column + 1) * advance * scale); x++) {
                    lit += frame.at(x, y)[0] > 0;
                }
            }
            EXPECT_GT(lit, 0) << "line " << i << ", glyph " << column;
        }
    }

    clear();
    for (int i = 0; i < 9; i++) {
        const char *cursor = lines[size_t(i)].c_str();
        for (int column = 0; *cursor != '\0'; column++) {
            int length = (uint8_t(*cursor) < 0x80) ? 1 : 2;
            std::string glyph(cursor, size_t(length));
            cursor += length;
            draw_text_trans(reference, glyph.c_str(),
                            line_matrix(i, float(column) * advance * scale), white);
            flush_batches();
        }
    }
    Frame expected = read_frame();
    int differences = 0, lit = 0;
    for (size_t i = 0; i < frame.rgba.size(); i += 4) {
        differences += std::abs(frame.rgba[i] - expected.rgba[i]) > 2;
        lit += expected.rgba[i] > 0;
    }
    EXPECT_GT(lit, 315 * 4); // the glyphs show
    EXPECT_EQ(differences, 0);
}

} // namespace
