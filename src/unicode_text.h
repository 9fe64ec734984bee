// The Unicode algorithms text needs: line break opportunities (UAX #14), grapheme clusters
// (UAX #29) and scripts from ICU, bidirectional levels and visual runs (UAX #9) from FriBiDi, all
// addressed by byte offsets into UTF-8. Private to src/; no tables of its own.
#pragma once

#include "vantrel.h"

#include <cstdint>

struct LineBreak {
    uint32_t offset; // bytes from the text's start; the line ends before this byte
    bool mandatory;  // after a '\n', CR LF, U+2028 and the other hard breaks
};

// Every break opportunity in utf8[0, bytes), in order, appended to breaks (never 0; bytes last
// when bytes > 0). Ill-formed UTF-8 reads as U+FFFD per maximal invalid subpart.
void find_line_breaks(const char *utf8, uint32_t bytes, GrowList<LineBreak> *breaks);

// The grapheme cluster boundaries of utf8[0, bytes) after 0, in order, appended (bytes last).
void find_grapheme_breaks(const char *utf8, uint32_t bytes, GrowList<uint32_t> *breaks);

// One bidirectional paragraph's resolved levels, and its lines' runs in visual order.
enum class BaseDirection { ltr, rtl, automatic }; // automatic: from the first strong character
struct BidiRun {
    uint32_t start, end; // bytes, logical, end exclusive
    uint8_t level;       // odd: right to left
};
// Resolves utf8[0, bytes), which holds no paragraph separator, as one paragraph; returns its
// level (0 or 1). The paragraph stays current until the next call.
uint8_t bidi_set_paragraph(const char *utf8, uint32_t bytes, BaseDirection direction);
// The resolved level of the current paragraph's code point number `index`.
uint8_t bidi_level(uint32_t index);
// True when the current paragraph is all at level 0, so every line is one left-to-right run.
bool bidi_all_ltr();
// The runs of the line utf8[start, end) of the current paragraph in visual order, left to right,
// with rule L1 applied (trailing whitespace at the paragraph's level); appended to runs.
void bidi_line_runs(uint32_t start, uint32_t end, GrowList<BidiRun> *runs);

// The ISO 15924 tag of a code point's script ('Zyyy' common, 'Zinh' inherited, ...).
uint32_t script_tag(uint32_t code_point);
// Whitespace a line drops at its end: U+0020, tab, and the other breaking spaces (not U+00A0).
bool is_breaking_space(uint32_t code_point);
