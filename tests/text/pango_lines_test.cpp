// Wrapped paragraphs against Pango, as pango-view lays them out with the same font file, pixel
// size and width: the same number of lines and the same text on each, for English, German (long
// compounds), Chinese, Thai, Arabic and mixed Hebrew and English. Pango's lines come from its
// own serialised layout; vantrel's from the paragraph layout that draw_paragraph draws. Also the
// glyphs that layout places for brackets in a right-to-left paragraph: mirrored.
#include "harness.h"
#include "paragraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PangoCase {
    const char *name;
    const char *font_path;
    int face_index;
    const char *pango_font; // the same face, as Pango's font description names it
    float width;
    const char *text;
};
void PrintTo(const PangoCase &c, std::ostream *out) {
    *out << c.name;
}

const char *const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const PangoCase pango_cases[] = {
    {"English", dejavu, 0, "DejaVu Sans", 300,
     "It was the best of times, it was the worst of times, it was the age of wisdom, it was the "
     "age of foolishness, it was the epoch of belief, it was the epoch of incredulity."},
    {"German", dejavu, 0, "DejaVu Sans", 260,
     "Die Donaudampfschifffahrtsgesellschaftskapit\xc3\xa4nsm\xc3\xbctze liegt neben der "
     "Rindfleischetikettierungs\xc3\xbc" "berwachungsaufgaben\xc3\xbc" "bertragungsgesetz-"
     "Brosch\xc3\xbcre auf dem Tisch."},
    {"Chinese", CJK_FONT_PATH, 2, "Noto Sans CJK SC", 200,
     "\xe6\x88\x91\xe4\xbb\xac\xe5\x9c\xa8\xe5\x8c\x97\xe4\xba\xac\xe7\x9a\x84\xe4\xb8\x80\xe5"
     "\xae\xb6\xe5\xb0\x8f\xe9\xa4\x90\xe9\xa6\x86\xe9\x87\x8c\xe5\x90\x83\xe4\xba\x86\xe6\x99"
     "\x9a\xe9\xa5\xad\xef\xbc\x8c\xe7\x84\xb6\xe5\x90\x8e\xe5\x8e\xbb\xe5\x85\xac\xe5\x9b\xad"
     "\xe6\x95\xa3\xe6\xad\xa5\xe3\x80\x82\xe5\xa4\xa9\xe6\xb0\x94\xe5\xbe\x88\xe5\xa5\xbd\xef"
     "\xbc\x8c\xe5\xa4\xa7\xe5\xae\xb6\xe9\x83\xbd\xe5\xbe\x88\xe5\xbc\x80\xe5\xbf\x83\xe3\x80"
     "\x82"},
    {"Thai", THAI_FONT_PATH, 0, "Noto Sans Thai", 200,
     "\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2 "
     "\xe0\xb9\x80\xe0\xb8\x9b\xe0\xb9\x87\xe0\xb8\x99\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0"
     "\xb8\xb2\xe0\xb8\x97\xe0\xb8\xb5\xe0\xb9\x88\xe0\xb9\x84\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8"
     "\xa1\xe0\xb8\xb5\xe0\xb8\x81\xe0\xb8\xb2\xe0\xb8\xa3\xe0\xb9\x80\xe0\xb8\xa7\xe0\xb9\x89"
     "\xe0\xb8\x99\xe0\xb8\xa7\xe0\xb8\xa3\xe0\xb8\xa3\xe0\xb8\x84\xe0\xb8\xa3\xe0\xb8\xb0\xe0"
     "\xb8\xab\xe0\xb8\xa7\xe0\xb9\x88\xe0\xb8\xb2\xe0\xb8\x87\xe0\xb8\x84\xe0\xb8\xb3"},
    {"Arabic", dejavu, 0, "DejaVu Sans", 200,
     "\xd9\x87\xd8\xb0\xd8\xa7 \xd9\x86\xd8\xb5 \xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a \xd8\xb7\xd9"
     "\x88\xd9\x8a\xd9\x84 \xd9\x8a\xd8\xac\xd8\xa8 \xd8\xa3\xd9\x86 \xd9\x8a\xd9\x84\xd8\xaa"
     "\xd9\x81 \xd8\xb9\xd9\x84\xd9\x89 \xd8\xb9\xd8\xaf\xd8\xa9 \xd8\xa3\xd8\xb3\xd8\xb7\xd8"
     "\xb1 \xd9\x81\xd9\x8a \xd8\xa7\xd9\x84\xd8\xb5\xd9\x86\xd8\xaf\xd9\x88\xd9\x82 \xd8\xa7"
     "\xd9\x84\xd8\xb5\xd8\xba\xd9\x8a\xd8\xb1."},
    {"HebrewAndEnglish", dejavu, 0, "DejaVu Sans", 240,
     "The word \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d means peace, and \xd7\xaa\xd7\x95\xd7\x93\xd7\x94 "
     "\xd7\xa8\xd7\x91\xd7\x94 means thank you very much; \xd7\x91\xd7\x95\xd7\xa7\xd7\xa8 "
     "\xd7\x98\xd7\x95\xd7\x91 is good morning."},
};

std::string trim_end(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

// pango-view's lines: each {"start-index" : N, "length" : M, ...} of its serialised output. Pango
// would put a hyphen where it breaks inside a word, which vantrel does not do: its markup turns
// that off (the texts hold no markup characters). Pango rounds each glyph's position to whole
// pixels, vantrel does not, so each case's width keeps its lines clear of a rounding tie.
std::vector<std::string> pango_lines(const PangoCase &c) {
    std::string json = vt::make_temp_dir(std::string("pango-") + c.name) + "/layout.json";
    char width[32];
    snprintf(width, sizeof width, "--width=%g", double(c.width));
    vt::ProcessResult result = vt::run(
        {PANGO_VIEW_PATH, "--no-display", "--pixels", "--font", std::string(c.pango_font) + " 20px",
         width, "--wrap=word-char", "--hinting=none", "--hint-metrics=off",
         "--serialize-to=" + json, "--markup", "--text",
         std::string("<span insert_hyphens=\"false\">") + c.text + "</span>"},
        {.timeout_seconds = 120});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string layout = vt::read_text(json);
    std::string text = c.text;
    std::vector<std::string> lines;
    for (size_t at = layout.find("\"start-index\""); at != std::string::npos;
         at = layout.find("\"start-index\"", at + 1)) {
        size_t start = std::stoul(layout.substr(layout.find(':', at) + 1));
        size_t length_at = layout.find("\"length\"", at);
        size_t length = std::stoul(layout.substr(layout.find(':', length_at) + 1));
        lines.push_back(trim_end(text.substr(start, length)));
    }
    return lines;
}

// A face of the file at 20 px, as load_font_face opens it; false with the reason on failure.
bool open_face(const char *path, int face_index, FontCore *core) {
    std::string bytes = vt::read_text(path);
    uint8_t *data = static_cast<uint8_t *>(malloc(bytes.size()));
    memcpy(data, bytes.data(), bytes.size());
    const char *reason = open_font_face_core(core, data, bytes.size(), face_index, 20.0f);
    EXPECT_EQ(reason, nullptr) << reason;
    if (reason != nullptr) {
        free(data);
    }
    return reason == nullptr;
}

std::vector<std::string> vantrel_lines(const PangoCase &c) {
    FontCore core;
    if (!open_face(c.font_path, c.face_index, &core)) {
        return {};
    }
    FontCore *chain[1] = {&core};
    TextLayout layout = {};
    layout_paragraph(chain, 1, c.text, ParagraphStyle{c.width, ALIGN_LEFT, 1.0f, false}, &layout);
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < layout.lines; i++) {
        uint32_t start = 0, length = paragraph_line_bytes(i, &start);
        lines.push_back(std::string(c.text + start, length));
    }
    free(layout.glyphs.items);
    close_font_core(&core);
    return lines;
}

class PangoLines : public testing::TestWithParam<PangoCase> {};

// Faults: breaking where UAX #14 allows no break (before a comma, inside a Thai word), missing
// an opportunity (between ideographs), widths measured otherwise than shaped (so a line holds a
// word more or less), trailing spaces counted, a long compound not broken where Pango breaks it.
TEST_P(PangoLines, SameLinesAsPangoView) {
    const PangoCase &c = GetParam();
    std::vector<std::string> pango = pango_lines(c);
    std::vector<std::string> ours = vantrel_lines(c);
    ASSERT_GT(pango.size(), 1u) << "the case does not wrap";
    EXPECT_EQ(ours.size(), pango.size());
    for (size_t i = 0; i < std::max(ours.size(), pango.size()); i++) {
        EXPECT_EQ(i < ours.size() ? ours[i] : "", i < pango.size() ? pango[i] : "")
            << "line " << i;
    }
}
INSTANTIATE_TEST_SUITE_P(Languages, PangoLines, testing::ValuesIn(pango_cases),
                         [](const testing::TestParamInfo<PangoCase> &param) {
                             return std::string(param.param.name);
                         });

// In a right-to-left paragraph, brackets around left-to-right text resolve right to left and
// HarfBuzz mirrors them: left to right on screen the glyphs read "(abc)" even though the logical
// "(" comes after "abc" visually. Faults: brackets shaped left to right inside a right-to-left run
// (drawn ")abc("), or the run's items laid out in logical order.
TEST(ParagraphLayout, BracketsInARightToLeftParagraphAreMirrored) {
    FontCore core;
    ASSERT_TRUE(open_face(dejavu, 0, &core));
    FontCore *chain[1] = {&core};
    TextLayout layout = {};
    const char *text = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d (abc) \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d";
    layout_paragraph(chain, 1, text, ParagraphStyle{0, ALIGN_LEFT, 1.0f, false}, &layout);
    ASSERT_EQ(layout.lines, 1u);
    std::vector<PlacedGlyph> glyphs(layout.glyphs.items, layout.glyphs.items + layout.glyphs.count);
    std::sort(glyphs.begin(), glyphs.end(),
              [](const PlacedGlyph &a, const PlacedGlyph &b) { return a.x < b.x; });
    std::vector<uint32_t> order;
    for (const PlacedGlyph &g : glyphs) {
        order.push_back(g.glyph & placed_glyph_mask);
    }
    auto glyph_of = [&](uint32_t c) { return uint32_t(FT_Get_Char_Index(core.face, c)); };
    std::vector<uint32_t> latin = {glyph_of('('), glyph_of('a'), glyph_of('b'), glyph_of('c'),
                                   glyph_of(')')};
    EXPECT_NE(std::search(order.begin(), order.end(), latin.begin(), latin.end()), order.end())
        << "no \"(abc)\" left to right on screen";
    // The paragraph reads right to left: its first word is at the right end.
    EXPECT_EQ(order.back(), glyph_of(0x05e9)); // shin, the first letter
    free(layout.glyphs.items);
    close_font_core(&core);
}

} // namespace
