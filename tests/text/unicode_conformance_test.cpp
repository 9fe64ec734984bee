// The Unicode consortium's own conformance files, one table each, against what the paragraph
// layout uses: every line of LineBreakTest.txt through line_breaks(), and every line of
// BidiCharacterTest.txt through the layout's bidi runs (levels and visual order). Lines ICU is
// known to treat otherwise are listed with the reason; any other line that fails is printed.
#include "harness.h"
#include "unicode_text.h"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

void append_utf8(std::string *out, uint32_t c) {
    if (c < 0x80) {
        *out += char(c);
    } else if (c < 0x800) {
        *out += char(0xc0 | c >> 6);
        *out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        *out += char(0xe0 | c >> 12);
        *out += char(0x80 | (c >> 6 & 0x3f));
        *out += char(0x80 | (c & 0x3f));
    } else {
        *out += char(0xf0 | c >> 18);
        *out += char(0x80 | (c >> 12 & 0x3f));
        *out += char(0x80 | (c >> 6 & 0x3f));
        *out += char(0x80 | (c & 0x3f));
    }
}

std::vector<std::string> data_lines(const std::string &path) {
    std::istringstream in(vt::read_text(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// ICU 72's line rules differ from LineBreakTest.txt 15.0 in two places, on purpose: a hyphen at
// the start of the text stays with the letter after it (the word-initial hyphen, LB20a, which
// Unicode 15.1 then added), and a full stop or comma before a digit stays with the digit (the
// regular-expression form of LB25 that UAX #14's section 8.2 suggests for numbers, so " .35"
// breaks before the full stop, not after it). A line may
// differ from the file only at such places; every other difference fails the test.
enum class LineBreakDeparture { none, word_initial_hyphen, number_prefix, other };

LineBreakDeparture classify(const std::vector<uint32_t> &code_points,
                            const std::vector<uint32_t> &ends, uint32_t offset) {
    size_t after = 0;
    while (after < ends.size() && ends[after] <= offset) {
        after++;
    }
    if (after == 0 || after == code_points.size()) {
        return LineBreakDeparture::other;
    }
    size_t before = after - 1;
    while (before > 0 && code_points[before] == 0x0308) { // a combining mark takes its base's class
        before--;
    }
    if (before == 0 && code_points[0] == 0x002d) {
        return LineBreakDeparture::word_initial_hyphen;
    }
    uint32_t next = code_points[after];
    if ((code_points[before] == 0x002c || code_points[before] == 0x002e) && next >= '0' &&
        next <= '9') {
        return LineBreakDeparture::number_prefix;
    }
    bool stop_then_digit = after + 1 < code_points.size() && (next == 0x002c || next == 0x002e) &&
                           code_points[after + 1] >= '0' && code_points[after + 1] <= '9';
    if (code_points[before] == 0x0020 && stop_then_digit) { // " .35": the break moves before it
        return LineBreakDeparture::number_prefix;
    }
    return LineBreakDeparture::other;
}

TEST(UnicodeConformance, LineBreakTestEveryLine) {
    std::vector<std::string> lines = data_lines(LINE_BREAK_TEST_PATH);
    ASSERT_GT(lines.size(), 7000u) << "LineBreakTest.txt is not the whole file";
    int passed = 0, hyphen = 0, number = 0;
    for (const std::string &line : lines) {
        // "× 0023 × 0020 ÷ 0023 ÷": a code point between marks, ÷ a break after the text so far.
        std::istringstream fields(line);
        std::string text;
        std::vector<uint32_t> expected, code_points, ends;
        for (std::string field; fields >> field;) {
            if (field == "\xc3\xb7") { // ÷
                if (!text.empty()) {
                    expected.push_back(uint32_t(text.size()));
                }
            } else if (field != "\xc3\x97") { // ×
                code_points.push_back(uint32_t(std::stoul(field, nullptr, 16)));
                append_utf8(&text, code_points.back());
                ends.push_back(uint32_t(text.size()));
            }
        }
        std::vector<uint32_t> got(text.size() + 1);
        uint32_t count = line_breaks(text.c_str(), got.data(), uint32_t(got.size()));
        ASSERT_LE(count, got.size()) << line;
        got.resize(count);
        if (got == expected) {
            passed++;
            continue;
        }
        std::vector<uint32_t> differing;
        std::set_symmetric_difference(got.begin(), got.end(), expected.begin(), expected.end(),
                                      std::back_inserter(differing));
        LineBreakDeparture kind = LineBreakDeparture::none;
        for (uint32_t offset : differing) {
            LineBreakDeparture at = classify(code_points, ends, offset);
            kind = kind == LineBreakDeparture::none || kind == at ? at : LineBreakDeparture::other;
        }
        if (kind == LineBreakDeparture::word_initial_hyphen) {
            hyphen++;
        } else if (kind == LineBreakDeparture::number_prefix) {
            number++;
        } else {
            ADD_FAILURE() << "breaks differ: " << line;
        }
    }
    printf("LineBreakTest.txt: %d of %zu lines pass; %d differ by the word-initial hyphen, %d by "
           "the number prefix\n",
           passed, lines.size(), hyphen, number);
}

// Each line: code points; paragraph direction (0 LTR, 1 RTL, 2 auto); resolved paragraph level;
// resolved levels (x for a character rule X9 removes); visual order of the characters not removed.
TEST(UnicodeConformance, BidiCharacterTestEveryLine) {
    std::vector<std::string> lines = data_lines(BIDI_CHARACTER_TEST_PATH);
    ASSERT_GT(lines.size(), 90000u) << "BidiCharacterTest.txt is not the whole file";
    int passed = 0, failed = 0;
    for (const std::string &line : lines) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, ';');) {
            fields.push_back(field);
        }
        ASSERT_EQ(fields.size(), 5u) << line;
        std::string text;
        std::vector<uint32_t> starts;
        std::istringstream code_points(fields[0]);
        for (std::string field; code_points >> field;) {
            starts.push_back(uint32_t(text.size()));
            append_utf8(&text, uint32_t(std::stoul(field, nullptr, 16)));
        }
        BaseDirection direction = fields[1] == "0"   ? BaseDirection::ltr
                                  : fields[1] == "1" ? BaseDirection::rtl
                                                     : BaseDirection::automatic;
        std::vector<std::string> expected_levels;
        std::istringstream levels(fields[3]);
        for (std::string field; levels >> field;) {
            expected_levels.push_back(field);
        }
        std::vector<int> expected_order;
        std::istringstream order(fields[4]);
        for (std::string field; order >> field;) {
            expected_order.push_back(std::stoi(field));
        }

        int paragraph = bidi_set_paragraph(text.data(), uint32_t(text.size()), direction);
        GrowList<BidiRun> runs = {};
        bidi_line_runs(0, uint32_t(text.size()), &runs);
        std::vector<std::string> got_levels(starts.size(), "?");
        std::vector<int> got_order;
        for (uint64_t r = 0; r < runs.count; r++) {
            const BidiRun &run = runs.items[r];
            std::vector<int> run_order;
            for (size_t i = 0; i < starts.size(); i++) {
                if (starts[i] >= run.start && starts[i] < run.end) {
                    got_levels[i] = expected_levels[i] == "x" ? "x" : std::to_string(run.level);
                    if (expected_levels[i] != "x") {
                        run_order.push_back(int(i));
                    }
                }
            }
            if (run.level % 2 == 1) {
                std::reverse(run_order.begin(), run_order.end());
            }
            got_order.insert(got_order.end(), run_order.begin(), run_order.end());
        }
        free(runs.items);
        if (std::to_string(paragraph) == fields[2] && got_levels == expected_levels &&
            got_order == expected_order) {
            passed++;
        } else if (++failed <= 20) {
            ADD_FAILURE() << "bidi differs: " << line;
        }
    }
    printf("BidiCharacterTest.txt: %d of %zu lines pass\n", passed, lines.size());
    EXPECT_EQ(failed, 0);
}

// What line_breaks() promises beyond the rules: the count whatever the capacity, only the first
// capacity written, and ill-formed UTF-8 read as U+FFFD, never past the end.
TEST(LineBreaks, CapacityMandatoryBreaksAndBadBytes) {
    struct Case {
        const char *text;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {1}},
        {"one two", {4, 7}},
        {"a\nb", {2, 3}},
        {"a\r\nb", {3, 4}},
        {"a \xe2\x80\xa8" "b", {5, 6}},           // U+2028 after a space
        {"\xe4\xb8\xad\xe6\x96\x87", {3, 6}},     // 中文: between ideographs
        {"http://example.com/a/b", {7, 19, 21, 22}}, // after the slashes that start a part
        {"a\xff\xc0" "b", {4}},           // two maximal invalid parts, each U+FFFD, a letter-like AI
        {"a \xff\xc0", {2, 4}},           // which breaks after a space like a letter
        {"ab \xe4\xb8", {3, 5}},          // a sequence cut short by the end
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> all(16, 0xdeadbeef);
        uint32_t count = line_breaks(c.text, all.data(), uint32_t(all.size()));
        all.resize(std::min<size_t>(count, all.size()));
        EXPECT_EQ(all, c.offsets) << c.text;
        uint32_t first = 0xdeadbeef;
        EXPECT_EQ(line_breaks(c.text, nullptr, 0), c.offsets.size()) << c.text;
        EXPECT_EQ(line_breaks(c.text, &first, 1), c.offsets.size()) << c.text;
        EXPECT_EQ(first, c.offsets.empty() ? 0xdeadbeef : c.offsets[0]) << c.text;
    }
}

} // namespace
