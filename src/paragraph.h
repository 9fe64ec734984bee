// Paragraph layout without GL: text broken into lines that fit a width, each line reordered for
// display and its runs shaped by a chain of fonts. Private to src/; src/text.cpp draws what it
// places. The Unicode algorithms come from src/unicode_text.cpp.
#pragma once

#include "font_face.h"

// A placed glyph's font: its index in the chain given to layout_paragraph, in the glyph's top
// bits (a face has at most 65535 glyphs).
inline constexpr uint32_t placed_font_shift = 16;
inline constexpr uint32_t placed_glyph_mask = (1u << placed_font_shift) - 1;

struct ParagraphStyle {
    float width; // pixels; <= 0 lays out every line whole
    TextAlign align;
    float line_spacing; // multiplies line_height
    // draw_text's lines: only '\n' breaks, '\r' is skipped, spaces at a line's end count.
    bool text_lines;
};

// Lays utf8 out with fonts[0]'s metrics, each grapheme cluster in the first font of the chain
// that maps all of it (or fonts[0], which shows .notdef). Glyphs are placed relative to the box's
// top-left corner, as layout_text places them; layout->width is the widest line's advance.
void layout_paragraph(FontCore *const *fonts, uint32_t font_count, const char *utf8,
                      ParagraphStyle style, TextLayout *layout);

// Line `line` of the last layout_paragraph: its first byte in *start, and how many bytes it draws
// (its trailing spaces and hard break left out); 0 past the last line.
uint32_t paragraph_line_bytes(uint32_t line, uint32_t *start);
