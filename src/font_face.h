// What a font is without GL: a font file's bytes checked, opened by FreeType and HarfBuzz at one
// pixel size, UTF-8 text laid out into positioned glyphs, and one glyph rasterised within a bound.
// Private to src/; src/text.cpp puts the glyphs in its atlas, and the font fuzzer drives these
// functions on hostile bytes exactly as load_font and draw_text do.
#pragma once

#include "vantrel.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstddef>
#include <cstdint>

// The largest font file read: DejaVu Sans is 0.7 MB and a CJK OpenType face about 16 MB.
inline constexpr uint64_t font_file_limit = uint64_t{64} << 20;
inline constexpr float font_pixel_size_limit = 1024.0f;

// A pixel size load_font takes: finite, above 0, at most font_pixel_size_limit.
inline bool font_pixel_size_ok(float pixel_size) {
    return pixel_size > 0.0f && pixel_size <= font_pixel_size_limit; // false for NaN
}

// One line's shaping kept for the next time the same bytes are laid out (see layout_text).
struct ShapedLine;
inline constexpr uint32_t line_cache_slots = 256;   // direct-mapped by the line's hash
inline constexpr uint32_t line_cache_bytes = 256;   // longer lines are shaped every time
inline constexpr uint32_t line_cache_glyphs = 1024; // and so are lines shaped into more glyphs

// A face at one pixel size. `data` is the file's bytes, which FreeType and HarfBuzz read in place
// for the life of the face.
struct FontCore {
    uint8_t *data;
    uint64_t size;
    FT_Face face;
    hb_blob_t *blob;
    hb_face_t *hb_face;
    hb_font_t *hb_font;
    hb_buffer_t *buffer;
    float pixel_size;
    float ascender, descender, line_height; // pixels, unrounded, from the font's own metrics
    float tab_width;                        // four spaces' advance
    uint32_t glyph_count;
    GrowList<uint32_t> codepoints; // one line's code points, reused
    GrowList<uint8_t> tabs;        // 1 where that code point was a tab
    ShapedLine *line_cache;        // line_cache_slots of them, made at the first layout
    // Colour fonts (FT_HAS_COLOR): glyphs come out as RGBA. A font of colour bitmaps (CBDT) has
    // no outlines: it is drawn from its nearest strike, scaled by bitmap_scale to pixel_size.
    bool color;
    float bitmap_scale;         // 0 for outline fonts
    GrowList<uint8_t> rgba;     // the last colour glyph, straight alpha, reused
};

// Why the bytes cannot be a font vantrel reads, before FreeType sees them, or null: empty, too
// large, a face index the file does not have, a collection header or a TrueType/OpenType table
// directory that points past the file's end. *directory is the face's table directory's offset.
// Other signatures are left to open_font_core, which asks FreeType what they are.
const char *check_font_face_bytes(const uint8_t *data, uint64_t size, int64_t face_index,
                                  uint64_t *directory);
const char *check_font_bytes(const uint8_t *data, uint64_t size); // face 0

// Opens the face at pixel_size (checked here too); the reason on failure, with everything
// released, or null with core filled in. core->data must stay valid; close_font_core frees it.
const char *open_font_core(FontCore *core, uint8_t *data, uint64_t size, float pixel_size);
// The same for face face_index of a collection (0 for a single font).
const char *open_font_face_core(FontCore *core, uint8_t *data, uint64_t size, int64_t face_index,
                                float pixel_size);
void close_font_core(FontCore *core);
// open_font_core of a copy of the caller's bytes, which it may free when this returns: the form
// load_font_memory opens. The size is checked before anything is copied; the copy is released
// on a refusal, and with the face by close_font_core.
const char *open_font_memory(FontCore *core, const uint8_t *bytes, uint64_t size, float pixel_size);

// One glyph of laid-out text: its pen position relative to the text box's top-left corner, the
// baseline's y, in pixels, unrounded.
struct PlacedGlyph {
    uint32_t glyph;
    float x, y;
};

struct TextLayout {
    GrowList<PlacedGlyph> glyphs; // reused: count is reset by every layout_text
    float width;                  // the widest line's advance
    uint32_t lines;               // 0 for an empty string; a trailing '\n' starts one more
};

// The one layout measure_text and draw_text share. Invalid UTF-8 becomes U+FFFD, '\r' is skipped,
// a tab moves the pen to the next multiple of tab_width, '\n' starts a line line_height lower;
// each line is shaped on its own, with the direction and script HarfBuzz guesses for it. A line
// whose bytes were laid out before reuses that shaping when its cache slot still holds it.
void layout_text(FontCore *core, const char *utf8, TextLayout *layout);

// Decodes the code point at *text (never past its terminating NUL) and advances *text past the
// bytes it used: an ill-formed sequence becomes one U+FFFD for each maximal invalid subpart.
uint32_t next_code_point(const char **text);

// A glyph's coverage as FreeType renders it (grey, light hinting), at most max_side pixels a side;
// a colour font's glyph in its colours, RGBA, scaled to the pixel size.
struct GlyphBitmap {
    const uint8_t *pixels; // rows top to bottom, `pitch` bytes apart; owned by the face's slot
    int32_t pitch;
    uint32_t width, height;
    int32_t left, top; // from the pen position to the bitmap's left column and top row, y up
    bool rgba = false; // four bytes a pixel, straight alpha (a colour font's); else coverage
};
enum class GlyphResult { drawn, empty, too_large, failed };
GlyphResult render_glyph(FontCore *core, uint32_t glyph, uint32_t max_side, GlyphBitmap *bitmap);
