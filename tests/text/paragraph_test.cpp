// Paragraphs on the real driver: lines counted as the rules break them, each alignment's edges
// read back, justification stretching only the spaces between words, a right-to-left word drawn
// where HarfBuzz's own shaping of it puts its glyphs, a word wider than the box broken between
// grapheme clusters, and bad input queueing nothing.
#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> red; // rows top to bottom
    uint8_t at(int x, int y) const { return red[size_t(y) * width + x]; }
};

Frame read_frame() {
    Frame frame;
    glfwGetFramebufferSize(vt::test_window(), &frame.width, &frame.height);
    std::vector<uint8_t> rgba(size_t(frame.width) * frame.height * 4);
    glFinish();
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    frame.red.resize(size_t(frame.width) * frame.height);
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            frame.red[size_t(y) * frame.width + x] =
                rgba[(size_t(frame.height - 1 - y) * frame.width + x) * 4];
        }
    }
    return frame;
}

// The lit columns of rows [top, bottom) within [left, right): their extent, right inclusive.
struct Box {
    int left = 1 << 30, right = -1;
    bool empty() const { return right < left; }
};
Box lit_columns(const Frame &f, int top, int bottom, int left = 0, int right = 1 << 30) {
    Box box;
    for (int y = std::max(top, 0); y < std::min(bottom, f.height); y++) {
        for (int x = std::max(left, 0); x < std::min(right, f.width); x++) {
            if (f.at(x, y) > 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
        }
    }
    return box;
}

// The runs of lit columns in a band of rows separated by at least min_gap dark columns.
std::vector<Box> word_boxes(const Frame &f, int top, int bottom, int min_gap) {
    std::vector<Box> words;
    int dark = min_gap;
    for (int x = 0; x < f.width; x++) {
        bool lit = false;
        for (int y = top; y < bottom && !lit; y++) {
            lit = f.at(x, y) > 0;
        }
        if (!lit) {
            dark++;
            continue;
        }
        if (dark >= min_gap || words.empty()) {
            words.push_back(Box{x, x});
        }
        words.back().right = x;
        dark = 0;
    }
    return words;
}

class Paragraph : public vt::GlStateTest {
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
    static FontFace *font(float size, const char *path = TEST_FONT) {
        testing::internal::CaptureStdout();
        FontFace *face = load_font(path, size);
        testing::internal::GetCapturedStdout();
        return face;
    }
    // Line i's rows: from its top to the next line's, as draw_paragraph stacks them.
    static int line_top(FontFace *face, Vector2 at, int i) {
        return int(std::round(at.y + float(i) * font_metrics(face).line_height));
    }
};

struct LineCountCase {
    const char *name;
    const char *utf8;
    float width;
    uint32_t lines;
};
void PrintTo(const LineCountCase &c, std::ostream *out) {
    *out << c.name;
}

// Widths at 20 px of DejaVu Sans: "one two three" is 139.3 px, "one two" 80.0, "three" 52.9.
const LineCountCase line_count_cases[] = {
    {"Empty", "", 0.0f, 0},
    {"OneLine", "one two three", 0.0f, 1},
    {"Fits", "one two three", 200.0f, 1},
    {"Wraps", "one two three", 100.0f, 2},
    {"EachWord", "one two three", 55.0f, 3},
    {"TrailingSpacesDoNotCount", "one two   three", 80.5f, 2},
    {"NewlineBreaks", "a\nb", 0.0f, 2},
    {"FinalNewlineAddsALine", "a\nb\n", 0.0f, 3},
    {"CrLfIsOneBreak", "a\r\nb", 0.0f, 2},
    {"LineSeparator", "a\xe2\x80\xa8" "b", 0.0f, 2},
    {"EmptyLines", "\n\n", 0.0f, 3},
    {"ChineseWrapsBetweenIdeographs", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87", 41.0f, 2},
    {"LongWordAtGraphemes", "Donaudampfschifffahrtsgesellschaft", 100.0f, 4},
    {"InvalidUtf8", "\xff\xfe\xc0 \xe2\x82", 0.0f, 1},
};

class ParagraphLines : public Paragraph, public testing::WithParamInterface<LineCountCase> {};

// Faults: a mandatory break not breaking or counted twice (CR LF), no final empty line, spaces
// at a line's end counted, no break between ideographs, an over-wide word left whole, the width
// reported as the box's rather than the widest line's.
TEST_P(ParagraphLines, CountsTheLinesTheRulesMake) {
    const LineCountCase &c = GetParam();
    FontFace *face = font(20);
    ParagraphSize size = measure_paragraph(face, c.utf8, TextBox{c.width, ALIGN_LEFT, 0});
    EXPECT_EQ(size.lines, c.lines);
    EXPECT_FLOAT_EQ(size.size.y, float(c.lines) * font_metrics(face).line_height);
    if (c.width > 0.0f) {
        EXPECT_LE(size.size.x, c.width);
    }
    ParagraphSize spaced = measure_paragraph(face, c.utf8, TextBox{c.width, ALIGN_LEFT, 1.5f});
    EXPECT_FLOAT_EQ(spaced.size.y, 1.5f * size.size.y);
}
INSTANTIATE_TEST_SUITE_P(Cases, ParagraphLines, testing::ValuesIn(line_count_cases),
                         [](const auto &param) { return std::string(param.param.name); });

// Faults: the widest line measured with its trailing spaces, or the box's width given instead.
TEST_F(Paragraph, WidthIsTheWidestLineWithoutTrailingSpaces) {
    FontFace *face = font(20);
    ParagraphSize size = measure_paragraph(face, "one two   \nthree   ", TextBox{0, ALIGN_LEFT, 0});
    EXPECT_FLOAT_EQ(size.size.x, measure_text(face, "one two").x);
    size = measure_paragraph(face, "one two three", TextBox{500, ALIGN_RIGHT, 0});
    EXPECT_FLOAT_EQ(size.size.x, measure_text(face, "one two three").x);
}

// Faults: an alignment measured from the wrong edge, trailing spaces drawn or counted (they
// would push right-aligned text off the edge), centring off by the trailing space.
TEST_F(Paragraph, EachAlignmentMeetsItsEdgeOfTheBox) {
    FontFace *face = font(20);
    const char *text = "The quick brown fox jumps over the lazy dog   ";
    const Vector2 at = {50, 40};
    const float width = 180;
    for (TextAlign align : {ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT}) {
        clear();
        draw_paragraph(face, text, at, TextBox{width, align, 0}, white);
        flush_batches();
        Frame frame = read_frame();
        ParagraphSize size = measure_paragraph(face, text, TextBox{width, align, 0});
        ASSERT_EQ(size.lines, 3u);
        for (uint32_t i = 0; i < size.lines; i++) {
            Box line = lit_columns(frame, line_top(face, at, int(i)), line_top(face, at, int(i) + 1));
            ASSERT_FALSE(line.empty()) << "line " << i << " align " << align;
            // A glyph's bearing may reach a pixel past its pen.
            EXPECT_GE(line.left, int(at.x) - 1) << "line " << i << " align " << align;
            EXPECT_LE(line.right, int(at.x + width) + 1) << "line " << i << " align " << align;
            if (align == ALIGN_LEFT) {
                EXPECT_LE(line.left, int(at.x) + 2) << "line " << i;
            } else if (align == ALIGN_RIGHT) {
                EXPECT_GE(line.right, int(at.x + width) - 3) << "line " << i;
            } else {
                float middle = float(line.left + line.right + 1) / 2.0f;
                EXPECT_NEAR(middle, at.x + width / 2, 2.5f) << "line " << i;
            }
        }
    }
}

// Faults: justification spreading the slack over letters as well as spaces, stretching the
// paragraph's last line, or missing the box's right edge.
TEST_F(Paragraph, JustifyStretchesOnlyTheSpacesBetweenWordsAndNotTheLastLine) {
    FontFace *face = font(20);
    const char *text = "mmm nnn ooo ppp qqq rrr sss";
    const Vector2 at = {40, 40};
    const float width = 300; // two lines, the first with a few pixels to spare
    draw_paragraph(face, text, at, TextBox{width, ALIGN_LEFT, 0}, white);
    flush_batches();
    Frame left = read_frame();
    clear();
    draw_paragraph(face, text, at, TextBox{width, ALIGN_JUSTIFY, 0}, white);
    flush_batches();
    Frame justified = read_frame();
    ASSERT_EQ(measure_paragraph(face, text, TextBox{width, ALIGN_JUSTIFY, 0}).lines, 2u);

    int top = line_top(face, at, 0), bottom = line_top(face, at, 1);
    std::vector<Box> plain = word_boxes(left, top, bottom, 5);
    std::vector<Box> wide = word_boxes(justified, top, bottom, 5);
    ASSERT_GE(plain.size(), 3u);
    ASSERT_EQ(wide.size(), plain.size());
    EXPECT_EQ(wide.front().left, plain.front().left);
    EXPECT_GE(wide.back().right, int(at.x + width) - 3);
    EXPECT_LE(wide.back().right, int(at.x + width));
    // The slack of the first line's words, shared by its spaces.
    std::string first_line = "mmm nnn ooo ppp qqq rrr sss";
    first_line.resize(4 * plain.size() - 1);
    float extra = (width - measure_text(face, first_line.c_str()).x) / float(plain.size() - 1);
    ASSERT_GT(extra, 3.0f);
    for (size_t i = 0; i < wide.size(); i++) {
        // Each word keeps its own width, give or take the rounding of its glyphs' positions.
        EXPECT_NEAR(wide[i].right - wide[i].left, plain[i].right - plain[i].left, 1) << "word " << i;
        if (i > 0) {
            int gap = wide[i].left - wide[i - 1].right, plain_gap = plain[i].left - plain[i - 1].right;
            EXPECT_NEAR(float(gap - plain_gap), extra, 1.5f) << "gap " << i;
        }
    }

    top = line_top(face, at, 1), bottom = line_top(face, at, 2);
    std::vector<Box> last_plain = word_boxes(left, top, bottom, 5);
    std::vector<Box> last_wide = word_boxes(justified, top, bottom, 5);
    ASSERT_FALSE(last_wide.empty());
    ASSERT_EQ(last_wide.size(), last_plain.size());
    for (size_t i = 0; i < last_wide.size(); i++) {
        EXPECT_EQ(last_wide[i].left, last_plain[i].left) << "the last line is left as it is";
        EXPECT_EQ(last_wide[i].right, last_plain[i].right);
    }
}

// A right-to-left word inside a left-to-right line: the layout must reorder it and shape it as
// right to left. Its pixels are compared with draw_text of the word alone, which HarfBuzz shapes
// as one right-to-left run, drawn at the advance of what precedes it.
// Faults: the word's glyphs in logical order (reversed on screen), shaped left to right, or the
// words after it moved by a wrong width.
TEST_F(Paragraph, RightToLeftWordIsDrawnInVisualOrderWhereHarfBuzzPutsIt) {
    FontFace *face = font(24);
    const char *hebrew = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"; // shin lamed vav final-mem
    std::string line = std::string("abc ") + hebrew + " def";
    const Vector2 at = {40, 40};
    draw_paragraph(face, line.c_str(), at, TextBox{0, ALIGN_LEFT, 0}, white);
    flush_batches();
    Frame mixed = read_frame();
    clear();
    float before = measure_text(face, "abc ").x, word = measure_text(face, hebrew).x;
    draw_text(face, "abc ", at, white);
    draw_text(face, hebrew, Vector2{at.x + before, at.y}, white);
    draw_text(face, " def", Vector2{at.x + before + word, at.y}, white);
    flush_batches();
    Frame reference = read_frame();

    int top = int(at.y), bottom = int(at.y + font_metrics(face).line_height);
    int from = int(at.x + before) - 1, to = int(at.x + before + word) + 2;
    // Glyph positions round on their own in each layout, so a column either way is allowed.
    int best = 1 << 30;
    for (int shift = -1; shift <= 1; shift++) {
        int differing = 0;
        for (int y = top; y < bottom; y++) {
            for (int x = from; x < to; x++) {
                differing += std::abs(int(mixed.at(x + shift, y)) - int(reference.at(x, y))) > 8;
            }
        }
        best = std::min(best, differing);
    }
    EXPECT_LE(best, 6) << "the Hebrew word's pixels are not HarfBuzz's right-to-left shaping";
    Box whole_mixed = lit_columns(mixed, top, bottom);
    Box whole_reference = lit_columns(reference, top, bottom);
    EXPECT_NEAR(whole_mixed.right, whole_reference.right, 1);
}

// Faults: a word wider than the box drawn past it on one line, or split inside a grapheme
// cluster (an e and its combining acute would land on different lines).
TEST_F(Paragraph, WordWiderThanTheBoxBreaksBetweenGraphemeClusters) {
    FontFace *face = font(20);
    const float width = 60;
    const float cluster = measure_text(face, "e\xcc\x81").x;
    const uint32_t per_line = uint32_t(width / cluster);
    std::string word;
    for (uint32_t n = 1; n <= 14; n++) {
        word += "e\xcc\x81"; // each cluster two code points
        uint32_t lines = measure_paragraph(face, word.c_str(), TextBox{width, ALIGN_LEFT, 0}).lines;
        EXPECT_EQ(lines, (n + per_line - 1) / per_line) << n << " clusters";
    }
    const Vector2 at = {30, 30};
    ParagraphSize size = measure_paragraph(face, word.c_str(), TextBox{width, ALIGN_LEFT, 0});
    draw_paragraph(face, word.c_str(), at, TextBox{width, ALIGN_LEFT, 0}, white);
    flush_batches();
    Frame frame = read_frame();
    for (uint32_t i = 0; i < size.lines; i++) {
        Box line = lit_columns(frame, line_top(face, at, int(i)), line_top(face, at, int(i) + 1));
        ASSERT_FALSE(line.empty()) << "line " << i;
        EXPECT_LE(line.right, int(at.x + width) + 1) << "line " << i;
    }
}

// Faults: NaN or infinity reaching the batch (sprites at NaN corners), invalid UTF-8 read past
// its end, a huge paragraph laid out in memory that grows faster than its length.
TEST_F(Paragraph, BadInputQueuesNothingAndAHugeParagraphStaysBounded) {
    FontFace *face = font(20);
    const float nan = std::nanf(""), inf = INFINITY;
    struct Bad {
        Vector2 at;
        TextBox box;
    };
    const Bad bad[] = {
        {{nan, 10}, {100, ALIGN_LEFT, 0}}, {{10, inf}, {100, ALIGN_LEFT, 0}},
        {{10, 10}, {nan, ALIGN_LEFT, 0}},  {{10, 10}, {-inf, ALIGN_RIGHT, 0}},
        {{10, 10}, {100, ALIGN_LEFT, nan}},
    };
    for (const Bad &b : bad) {
        draw_paragraph(face, "nothing at all", b.at, b.box, white);
    }
    EXPECT_EQ(measure_paragraph(face, "abc", TextBox{nan, ALIGN_LEFT, 0}).lines, 0u);
    flush_batches();
    EXPECT_TRUE(lit_columns(read_frame(), 0, 600).empty());

    draw_paragraph(face, "ab \xe2\x82", Vector2{10, 10}, TextBox{0, ALIGN_LEFT, 0}, white);
    flush_batches();
    EXPECT_FALSE(lit_columns(read_frame(), 0, 600).empty());

    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    std::string huge;
    while (huge.size() < (1u << 20)) {
        huge += "Lorem ipsum dolor sit amet, \xe4\xb8\xad\xe6\x96\x87 consectetur adipiscing. ";
    }
    ParagraphSize size = measure_paragraph(face, huge.c_str(), TextBox{400, ALIGN_JUSTIFY, 0});
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_GT(size.lines, 10000u);
    // About 60 bytes a code point of scratch, and the placed glyphs: well under 400 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400L * 1024) << "kilobytes grown";
}

// The fewest pixels of region [left, right) x [top, bottom) of `got` that differ from `want`,
// over shifts of got by up to a pixel each way (glyph positions round on their own).
int fewest_differing(const Frame &got, const Frame &want, int left, int top, int right, int bottom) {
    int best = 1 << 30;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            int differing = 0;
            for (int y = top; y < bottom; y++) {
                for (int x = left; x < right; x++) {
                    differing += std::abs(int(got.at(x + dx, y + dy)) - int(want.at(x, y))) > 8;
                }
            }
            best = std::min(best, differing);
        }
    }
    return best;
}

// A Latin UI font with a CJK fallback: the Chinese name comes from the fallback, shaped by it, on
// the Latin font's baseline; the Latin around it from the Latin font; draw_text, measure_text and
// the paragraphs alike.
// Faults: .notdef boxes where a fallback has the glyphs, the fallback's glyphs on its own
// baseline or at the Latin font's advances, the text after the name misplaced, draw_text or
// measure_text ignoring the fallback.
TEST_F(Paragraph, ChineseNameInALatinLineDrawsFromTheFallbackFont) {
    FontFace *latin = font(24), *plain = font(24);
    testing::internal::CaptureStdout();
    FontFace *cjk = load_font_face(TEST_CJK_FONT, 2, 24); // Noto Sans CJK SC
    testing::internal::GetCapturedStdout();
    add_fallback_font(latin, cjk);
    const char *name = "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e"; // wang xiao ming
    std::string line = std::string("Player ") + name + " joined";
    const Vector2 at = {30, 60};
    float before = measure_text(plain, "Player ").x, width = measure_text(cjk, name).x;
    EXPECT_NEAR(measure_text(latin, line.c_str()).x,
                before + width + measure_text(plain, " joined").x, 0.05f);
    EXPECT_NEAR(measure_paragraph(latin, line.c_str(), TextBox{0, ALIGN_LEFT, 0}).size.x,
                measure_text(latin, line.c_str()).x, 0.05f);

    float baseline_shift = font_metrics(latin).ascender - font_metrics(cjk).ascender;
    draw_text(plain, "Player ", at, white);
    draw_text(cjk, name, Vector2{at.x + before, at.y + baseline_shift}, white);
    draw_text(plain, " joined", Vector2{at.x + before + width, at.y}, white);
    flush_batches();
    Frame reference = read_frame();
    int top = int(at.y) - 8, bottom = int(at.y + font_metrics(latin).line_height) + 8;
    int left = int(at.x), right = int(at.x + measure_text(latin, line.c_str()).x) + 3;

    struct Way {
        const char *name;
        void (*draw)(FontFace *, const char *, Vector2);
    };
    const Way ways[] = {
        {"draw_text", [](FontFace *f, const char *t, Vector2 p) { draw_text(f, t, p, white); }},
        {"draw_paragraph",
         [](FontFace *f, const char *t, Vector2 p) {
             draw_paragraph(f, t, p, TextBox{0, ALIGN_LEFT, 0}, white);
         }},
    };
    for (const Way &way : ways) {
        clear();
        way.draw(latin, line.c_str(), at);
        flush_batches();
        Frame fallback = read_frame();
        // The name, then what follows it: each placed on its own, so each compared on its own.
        int name_left = int(at.x + before), name_right = int(at.x + before + width);
        EXPECT_LE(fewest_differing(fallback, reference, name_left + 1, top, name_right - 1, bottom),
                  8)
            << way.name;
        // After the name, each glyph's rounding differs between the two layouts' origins: the
        // text must start and end where the reference's does, to the pixel.
        Box after_name = lit_columns(fallback, top, bottom, name_right + 1, right);
        Box reference_after = lit_columns(reference, top, bottom, name_right + 1, right);
        EXPECT_NEAR(after_name.left, reference_after.left, 1) << way.name;
        EXPECT_NEAR(after_name.right, reference_after.right, 1) << way.name;
        EXPECT_LE(fewest_differing(fallback, reference, left, top, name_left - 1, bottom), 8)
            << way.name;
    }
    // Without the fallback the name is three boxes, which the reference does not show.
    clear();
    draw_text(plain, line.c_str(), at, white);
    flush_batches();
    Frame boxes = read_frame();
    EXPECT_GT(fewest_differing(boxes, reference, int(at.x + before), top, int(at.x + before + width),
                               bottom),
              100);

    // Fault: a freed fallback left in the chain, read after it is gone.
    free_font(cjk);
    EXPECT_FLOAT_EQ(measure_text(latin, line.c_str()).x, measure_text(plain, line.c_str()).x);
    draw_text(latin, line.c_str(), at, white);
    flush_batches();
}

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // rows top to bottom
    const uint8_t *at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};
Rgba read_rgba() {
    Rgba frame;
    glfwGetFramebufferSize(vt::test_window(), &frame.width, &frame.height);
    std::vector<uint8_t> rows(size_t(frame.width) * frame.height * 4);
    glFinish();
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    frame.pixels.resize(rows.size());
    size_t row = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; y++) {
        memcpy(&frame.pixels[y * row], &rows[(frame.height - 1 - y) * row], row);
    }
    return frame;
}

// What a frame shows of a colour emoji: its yellow pixels (the face of U+1F600), the brightest
// red, and the rows they span.
struct EmojiPixels {
    int yellow = 0, brightest = 0, top = 1 << 30, bottom = -1;
};
EmojiPixels emoji_pixels(const Rgba &f, int left, int right) {
    EmojiPixels seen;
    for (int y = 0; y < f.height; y++) {
        for (int x = left; x < right; x++) {
            const uint8_t *p = f.at(x, y);
            seen.brightest = std::max(seen.brightest, int(p[0]));
            if (p[0] > 0 || p[1] > 0 || p[2] > 0) {
                seen.top = std::min(seen.top, y), seen.bottom = std::max(seen.bottom, y);
            }
            seen.yellow += p[0] > 2 * p[2] + 40 && p[1] > 2 * p[2] + 20;
        }
    }
    return seen;
}

// Noto Color Emoji is CBDT bitmaps at 109 px: drawn in its own colours whatever the tint's, the
// tint's alpha fading it, scaled to the face's pixel size, alone and as a fallback.
// Faults: colour fonts refused or drawn as coverage (white or tinted), the tint's colour
// multiplied in, the strike drawn at 109 px, premultiplied texels blended as straight ones.
TEST_F(Paragraph, ColourEmojiDrawsInItsOwnColoursAtThePixelSize) {
    const char *grin = "\xf0\x9f\x98\x80"; // U+1F600
    FontFace *emoji = font(32, TEST_EMOJI_FONT);
    draw_text(emoji, grin, Vector2{40, 40}, Vector4{1, 0, 0, 1});
    flush_batches();
    EmojiPixels opaque = emoji_pixels(read_rgba(), 0, 800);
    EXPECT_GT(opaque.yellow, 200) << "the face is not yellow";
    EXPECT_GE(opaque.brightest, 230);
    int rows = opaque.bottom - opaque.top + 1;
    EXPECT_GE(rows, 26) << "smaller than 32 px";
    EXPECT_LE(rows, 40) << "larger than 32 px";
    EXPECT_NEAR(measure_text(emoji, grin).y, font_metrics(emoji).line_height, 0.01f);

    clear();
    draw_text(emoji, grin, Vector2{40, 40}, Vector4{1, 1, 1, 0.5f});
    flush_batches();
    EmojiPixels faded = emoji_pixels(read_rgba(), 0, 800);
    EXPECT_NEAR(faded.brightest, opaque.brightest / 2, 12) << "the tint's alpha not applied";
    EXPECT_GT(faded.yellow, 200);

    FontFace *latin = font(32);
    add_fallback_font(latin, emoji);
    clear();
    // DejaVu Sans has U+1F600 in black and white, but no U+1F31F (a glowing star, yellow).
    std::string line = std::string("ok ") + "\xf0\x9f\x8c\x9f";
    float before = measure_text(latin, "ok ").x;
    draw_paragraph(latin, line.c_str(), Vector2{40, 40}, TextBox{0, ALIGN_LEFT, 0}, Vector4{1, 1, 1, 1});
    flush_batches();
    Rgba mixed = read_rgba();
    EmojiPixels after = emoji_pixels(mixed, int(40 + before), 800);
    EXPECT_GT(after.yellow, 200) << "the emoji did not come from the fallback";
    EXPECT_EQ(emoji_pixels(mixed, 0, int(40 + before)).yellow, 0) << "'ok' drawn in colour";
}

} // namespace
