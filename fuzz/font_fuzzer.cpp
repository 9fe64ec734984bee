// libFuzzer target for the font path: bytes copied, checked and opened by open_font_memory, as
// load_font_memory opens them and load_font opens a file's (the project's own src/font_face.cpp,
// compiled in), a fixed text laid out with them as
// draw_text lays it out, and every glyph it shapes rasterised under the atlas's bound, each
// bitmap byte read back as the upload would read it. The pixel size comes from the last byte.
#include "font_face.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The library's own ends the process after a log line; here an allocation that fails is a find.
void fail_out_of_memory(const char *, uint64_t) {
    abort();
}

// Latin with kerning pairs and ligatures, Greek, Cyrillic, combining marks, Arabic (joined,
// right to left), a tab, lines, a code point most fonts lack and ill-formed UTF-8.
static const char sample[] =
    "AV To Wa office fi\tTab\n"
    "\xce\x9a\xce\xb1\xce\xbb\xce\xb7 \xd0\x96\xd1\x91\xd0\xbb\n"
    "e\xcc\x81 \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe6\xbc\xa2 \xf0\x9f\x98\x80\n"
    "\x80\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82";

static unsigned read_bitmap(const GlyphBitmap &bitmap) {
    unsigned sum = 0;
    for (uint32_t row = 0; row < bitmap.height; row++) {
        for (uint32_t column = 0; column < bitmap.width; column++) {
            sum += bitmap.pixels[row * bitmap.pitch + column];
        }
    }
    return sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    float pixel_size = size > 0 ? 4.0f + static_cast<float>(data[size - 1] % 61) : 16.0f;
    FontCore core;
    if (open_font_memory(&core, data, size, pixel_size) != nullptr) {
        return 0; // refused: the copy is already released, which LeakSanitizer checks
    }
    TextLayout layout = {};
    layout_text(&core, sample, &layout);
    unsigned sum = 0;
    for (uint64_t i = 0; i < layout.glyphs.count; i++) {
        GlyphBitmap bitmap;
        if (render_glyph(&core, layout.glyphs.items[i].glyph, 1022, &bitmap) ==
            GlyphResult::drawn) {
            sum += read_bitmap(bitmap);
        }
    }
    // The first glyphs by index too, .notdef among them, whatever the cmap maps.
    for (uint32_t glyph = 0; glyph < core.glyph_count && glyph < 16; glyph++) {
        GlyphBitmap bitmap;
        if (render_glyph(&core, glyph, 1022, &bitmap) == GlyphResult::drawn) {
            sum += read_bitmap(bitmap);
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    free(layout.glyphs.items);
    close_font_core(&core);
    return 0;
}
