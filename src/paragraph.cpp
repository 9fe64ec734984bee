// Paragraph layout: UTF-8 decoded once, hard breaks splitting it into paragraphs, each paragraph
// resolved by the bidirectional algorithm, cut into items (one level, one script, one font),
// shaped item by item, broken into lines at the last opportunity that fits, and each line
// reordered and placed. Leaves to src/unicode_text.cpp the Unicode algorithms, to src/text.cpp
// the atlas and drawing.
#include "paragraph.h"

#include "unicode_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ON REUSING SHAPES. Each item is shaped once, before breaking, and its advances give every
// candidate line's width. A line then takes its items' glyphs as they are wherever HarfBuzz says
// the cut is safe (no HB_GLYPH_FLAG_UNSAFE_TO_BREAK at it: lines broken at spaces, between
// ideographs); a piece cut where shaping would differ (inside an Arabic word, a ligature), or
// whose direction the line's reordering changed, is shaped again within its line. So a wrapped
// paragraph costs about one shaping a glyph, as draw_text does.
struct Item {
    uint32_t start, end;       // code points, absolute
    uint32_t script;           // ISO 15924 tag; 'Zyyy' while only common characters are in it
    uint8_t level, font;       // bidi level; index into the font chain
    uint64_t first, last;      // its glyphs in shaped, HarfBuzz's order (visual within the item)
};

struct ShapedGlyph {
    uint32_t glyph, cluster; // cluster: the absolute index of its first code point
    int32_t advance, x_offset, y_offset;
    bool unsafe; // HarfBuzz: breaking before this glyph's cluster changes the shaping
};

struct LineRecord {
    uint64_t first, end; // its glyphs in the layout
    uint32_t start, stop; // its bytes, without the spaces and hard break at its end
    int64_t width;       // 26.6
    bool last;           // of its paragraph: not justified
    bool rtl;            // its paragraph's direction
};

static constexpr uint32_t script_common = 0x5a797979;    // 'Zyyy'
static constexpr uint32_t script_inherited = 0x5a696e68; // 'Zinh'
static constexpr uint32_t script_unknown = 0x5a7a7a7a;   // 'Zzzz'
static constexpr uint32_t script_latin = 0x4c61746e;     // 'Latn'

// Reused from layout to layout; a paragraph of n code points holds about 60n bytes here.
static struct {
    GrowList<uint32_t> code_points, shaping; // shaping: tabs as spaces, so they shape as one
    GrowList<uint32_t> offsets;              // each code point's byte offset, the length last
    GrowList<LineBreak> breaks;
    GrowList<uint32_t> break_points; // code point indices of the breaks
    GrowList<uint8_t> mandatory;
    GrowList<uint8_t> fonts;     // the paragraph's code points' fonts
    GrowList<int64_t> advances;  // the paragraph's code points' advances, then their prefix sums
    GrowList<uint32_t> graphemes;
    GrowList<Item> items;
    GrowList<ShapedGlyph> shaped, piece;
    GrowList<BidiRun> runs;
    GrowList<uint32_t> clusters; // each placed glyph's code point, for justification
    GrowList<LineRecord> lines;
} work;

template <typename T>
static T *sized(GrowList<T> *list, uint64_t n) {
    if (list->capacity < n) {
        T *grown = static_cast<T *>(realloc(list->items, n * sizeof(T)));
        if (grown == nullptr) {
            fail_out_of_memory("a paragraph", n * sizeof(T));
        }
        list->items = grown;
        list->capacity = n;
    }
    list->count = n;
    return list->items;
}

static bool is_hard_break(uint32_t c) {
    return c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// Characters no font needs a glyph for: joiners and variation selectors, which shape into the
// cluster they belong to, and the controls the layout handles itself.
static bool needs_no_glyph(uint32_t c) {
    return c == '\t' || c == '\r' || c == 0x200c || c == 0x200d || (c >= 0xfe00 && c <= 0xfe0f) ||
           (c >= 0xe0100 && c <= 0xe01ef);
}

static bool font_maps(FontCore *core, uint32_t c) {
    hb_codepoint_t glyph = 0;
    return needs_no_glyph(c) || hb_font_get_nominal_glyph(core->hb_font, c, &glyph);
}

static uint32_t code_point_at(uint32_t offset) {
    const uint32_t *begin = work.offsets.items, *end = begin + work.offsets.count;
    return static_cast<uint32_t>(std::lower_bound(begin, end, offset) - begin);
}

// Each grapheme cluster of [a, c) in the first font of the chain that maps every code point of
// it, or in fonts[0] (its .notdef) when none does.
static void choose_fonts(FontCore *const *fonts, uint32_t font_count, const char *utf8,
                         uint32_t a, uint32_t c) {
    uint8_t *chosen = sized(&work.fonts, c - a);
    memset(chosen, 0, c - a);
    if (font_count == 1) {
        return;
    }
    work.graphemes.count = 0;
    uint32_t base = work.offsets.items[a];
    find_grapheme_breaks(utf8 + base, work.offsets.items[c] - base, &work.graphemes);
    uint32_t start = a;
    for (uint64_t g = 0; g < work.graphemes.count; g++) {
        uint32_t end = std::min(c, code_point_at(base + work.graphemes.items[g]));
        for (uint32_t f = 0; f < font_count; f++) {
            bool all = true;
            for (uint32_t i = start; i < end && all; i++) {
                all = font_maps(fonts[f], work.code_points.items[i]);
            }
            if (all) {
                memset(chosen + (start - a), static_cast<int>(f), end - start);
                break;
            }
        }
        start = end;
    }
}

static uint32_t script_of(uint32_t c) {
    if (c < 0x80) {
        return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? script_latin : script_common;
    }
    uint32_t tag = script_tag(c);
    return tag == script_inherited || tag == script_unknown ? script_common : tag;
}

// Items of [a, c): a new one wherever the level, the font or a real script changes; common and
// inherited characters (spaces, digits, punctuation, marks) join the item before them, and an
// item that began with them takes the first real script that follows.
static void make_items(uint32_t a, uint32_t c, bool plain) {
    work.items.count = 0;
    for (uint32_t i = a; i < c; i++) {
        uint8_t level = plain ? 0 : bidi_level(i - a);
        uint8_t font = work.fonts.items[i - a];
        uint32_t script = script_of(work.code_points.items[i]);
        if (work.items.count > 0) {
            Item &last = work.items.items[work.items.count - 1];
            if (last.level == level && last.font == font &&
                (script == script_common || last.script == script ||
                 last.script == script_common)) {
                if (last.script == script_common) {
                    last.script = script;
                }
                last.end = i + 1;
                continue;
            }
        }
        grow_list_append(&work.items, Item{i, i + 1, script, level, font, 0, 0});
    }
}

// Shapes context[offset, offset + length) in one direction and script, appending its glyphs with
// clusters made absolute by adding cluster_base.
static void shape_range(FontCore *core, const uint32_t *context, uint32_t context_length,
                        uint32_t offset, uint32_t length, bool rtl, uint32_t script,
                        uint32_t cluster_base, GrowList<ShapedGlyph> *out) {
    hb_buffer_t *buffer = core->buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_add_codepoints(buffer, context, static_cast<int>(context_length),
                             static_cast<unsigned>(offset), static_cast<int>(length));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script == script_common ? HB_SCRIPT_COMMON
                                                         : hb_script_from_iso15924_tag(script));
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_shape(core->hb_font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; i++) {
        bool unsafe = (hb_glyph_info_get_glyph_flags(&info[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        grow_list_append(out, ShapedGlyph{info[i].codepoint, info[i].cluster + cluster_base,
                                          position[i].x_advance, position[i].x_offset,
                                          position[i].y_offset, unsafe});
    }
}

// The item's glyphs whose clusters lie in [from, to): a contiguous span, clusters rising in a
// left-to-right item and falling in a right-to-left one.
static void item_span(const Item &item, uint32_t from, uint32_t to, uint64_t *first,
                      uint64_t *end) {
    const ShapedGlyph *begin = work.shaped.items + item.first, *stop = work.shaped.items + item.last;
    if (item.level % 2 == 0) {
        *first = std::partition_point(begin, stop, [&](const ShapedGlyph &g) { return g.cluster < from; }) -
                 work.shaped.items;
        *end = std::partition_point(begin, stop, [&](const ShapedGlyph &g) { return g.cluster < to; }) -
               work.shaped.items;
    } else {
        *first = std::partition_point(begin, stop, [&](const ShapedGlyph &g) { return g.cluster >= to; }) -
                 work.shaped.items;
        *end = std::partition_point(begin, stop, [&](const ShapedGlyph &g) { return g.cluster >= from; }) -
               work.shaped.items;
    }
}

// Whether the item's shaping holds on both sides of a cut before code point `at`.
static bool safe_cut(const Item &item, uint32_t at) {
    if (at <= item.start || at >= item.end) {
        return true;
    }
    uint64_t first = 0, end = 0;
    item_span(item, at, at + 1, &first, &end);
    // No glyph starts a cluster there: the cut falls inside a cluster (a ligature, a conjunct).
    if (first == end || work.shaped.items[first].cluster != at) {
        return false;
    }
    for (uint64_t g = first; g < end; g++) {
        if (work.shaped.items[g].unsafe) {
            return false;
        }
    }
    return true;
}

struct LineContext {
    FontCore *const *fonts;
    ParagraphStyle style;
    TextLayout *layout;
    uint32_t paragraph_start;
    bool paragraph_rtl;
    int64_t tab; // 26.6
    float baseline;
};

// Appends one piece's glyphs in visual order at the pen.
static void place_glyphs(const LineContext &line, const ShapedGlyph *glyphs, uint64_t count,
                         uint32_t font, int64_t *pen) {
    for (uint64_t i = 0; i < count; i++) {
        const ShapedGlyph &g = glyphs[i];
        uint32_t c = work.code_points.items[g.cluster];
        if (c == '\t') {
            *pen = (*pen / line.tab + 1) * line.tab;
            continue;
        }
        if (c == '\r') {
            continue;
        }
        grow_list_append(&line.layout->glyphs,
                         PlacedGlyph{font << placed_font_shift | g.glyph,
                                     static_cast<float>(*pen + g.x_offset) / 64.0f,
                                     line.baseline - static_cast<float>(g.y_offset) / 64.0f});
        grow_list_append(&work.clusters, g.cluster);
        *pen += g.advance;
    }
}

// Places the line of code points [s, t) (its trailing spaces already left out), its runs in
// visual order, each run's items in its direction.
static void place_line(LineContext &line, uint32_t s, uint32_t t, bool last) {
    uint64_t first_glyph = line.layout->glyphs.count;
    int64_t pen = 0;
    uint32_t base = work.offsets.items[line.paragraph_start];
    work.runs.count = 0;
    bidi_line_runs(work.offsets.items[s] - base, work.offsets.items[t] - base, &work.runs);
    const Item *items = work.items.items;
    uint64_t item_count = work.items.count;
    for (uint64_t r = 0; r < work.runs.count; r++) {
        const BidiRun &run = work.runs.items[r];
        uint32_t rs = code_point_at(base + run.start), re = code_point_at(base + run.end);
        bool rtl = run.level % 2 == 1;
        uint64_t i0 = std::partition_point(items, items + item_count,
                                           [&](const Item &it) { return it.end <= rs; }) -
                      items;
        uint64_t i1 = std::partition_point(items, items + item_count,
                                           [&](const Item &it) { return it.start < re; }) -
                      items;
        for (uint64_t k = 0; k < i1 - i0; k++) {
            const Item &item = items[rtl ? i1 - 1 - k : i0 + k];
            uint32_t ps = std::max(item.start, rs), pe = std::min(item.end, re);
            bool same = (item.level % 2 == 1) == rtl;
            if (same && safe_cut(item, ps) && safe_cut(item, pe)) {
                uint64_t from = 0, to = 0;
                item_span(item, ps, pe, &from, &to);
                place_glyphs(line, work.shaped.items + from, to - from, item.font, &pen);
            } else {
                work.piece.count = 0;
                shape_range(line.fonts[item.font], work.shaping.items + s, t - s, ps - s, pe - ps,
                            rtl, item.script, s, &work.piece);
                place_glyphs(line, work.piece.items, work.piece.count, item.font, &pen);
            }
        }
    }
    grow_list_append(&work.lines, LineRecord{first_glyph, line.layout->glyphs.count,
                                             work.offsets.items[s], work.offsets.items[t], pen,
                                             last, line.paragraph_rtl});
}

// The end of [s, e) without its trailing breaking spaces.
static uint32_t trim_spaces(uint32_t s, uint32_t e) {
    while (e > s && is_breaking_space(work.code_points.items[e - 1])) {
        e--;
    }
    return e;
}

static int64_t width_of(uint32_t a, uint32_t s, uint32_t t) {
    return work.advances.items[t - a] - work.advances.items[s - a];
}

// The paragraph [a, c) with its soft breaks break_points[first_break, end_break).
static void layout_one(LineContext &line, const char *utf8, uint32_t font_count, uint32_t a,
                       uint32_t c, uint64_t first_break, uint64_t end_break) {
    const ParagraphStyle &style = line.style;
    const float line_step = line.fonts[0]->line_height * style.line_spacing;
    auto next_baseline = [&]() {
        return static_cast<float>(work.lines.count) * line_step + line.fonts[0]->ascender;
    };
    if (a == c) {
        line.baseline = next_baseline();
        uint32_t at = work.offsets.items[a];
        grow_list_append(&work.lines, LineRecord{line.layout->glyphs.count,
                                                 line.layout->glyphs.count, at, at, 0, true, false});
        return;
    }
    uint32_t base = work.offsets.items[a];
    uint8_t level = bidi_set_paragraph(utf8 + base, work.offsets.items[c] - base,
                                       BaseDirection::automatic);
    line.paragraph_start = a;
    line.paragraph_rtl = level % 2 == 1;
    choose_fonts(line.fonts, font_count, utf8, a, c);
    make_items(a, c, bidi_all_ltr());

    // Shape every item and sum each code point's advance into its cluster's first code point.
    work.shaped.count = 0;
    int64_t *advances = sized(&work.advances, c - a + 1);
    memset(advances, 0, (c - a + 1) * sizeof(int64_t));
    for (uint64_t i = 0; i < work.items.count; i++) {
        Item &item = work.items.items[i];
        item.first = work.shaped.count;
        shape_range(line.fonts[item.font], work.shaping.items + a, c - a, item.start - a,
                    item.end - item.start, item.level % 2 == 1, item.script, a, &work.shaped);
        item.last = work.shaped.count;
    }
    for (uint64_t g = 0; g < work.shaped.count; g++) {
        const ShapedGlyph &glyph = work.shaped.items[g];
        uint32_t c0 = work.code_points.items[glyph.cluster];
        advances[glyph.cluster - a + 1] += c0 == '\t' ? line.tab : c0 == '\r' ? 0 : glyph.advance;
    }
    for (uint32_t i = 1; i <= c - a; i++) {
        advances[i] += advances[i - 1];
    }

    // Greedy breaking: the last opportunity whose line, less its trailing spaces, fits.
    bool wraps = style.width > 0.0f && !style.text_lines;
    double limit = wraps ? static_cast<double>(style.width) * 64.0 + 0.01 : INFINITY;
    uint64_t q = first_break;
    for (uint32_t s = a; s < c;) {
        while (q < end_break && work.break_points.items[q] <= s) {
            q++;
        }
        uint32_t best = 0;
        for (uint64_t k = q;; k++) {
            uint32_t e = k < end_break ? std::min(work.break_points.items[k], c) : c;
            uint32_t t = style.text_lines ? e : trim_spaces(s, e);
            if (static_cast<double>(width_of(a, s, t)) > limit) {
                break;
            }
            best = e;
            if (e == c) {
                break;
            }
        }
        if (best == 0) {
            // The first word is wider than the box: as many of its grapheme clusters as fit, and
            // at least one.
            uint32_t e = q < end_break ? std::min(work.break_points.items[q], c) : c;
            uint32_t t = trim_spaces(s, e);
            work.graphemes.count = 0;
            uint32_t from = work.offsets.items[s];
            find_grapheme_breaks(utf8 + from, work.offsets.items[t] - from, &work.graphemes);
            uint32_t end = 0;
            for (uint64_t g = 0; g < work.graphemes.count; g++) {
                uint32_t at = code_point_at(from + work.graphemes.items[g]);
                if (end != 0 && static_cast<double>(width_of(a, s, at)) > limit) {
                    break;
                }
                end = at;
            }
            if (end <= s) {
                end = std::max(t, s + 1);
            }
            line.baseline = next_baseline();
            place_line(line, s, end, false);
            s = end;
            continue;
        }
        line.baseline = next_baseline();
        place_line(line, s, style.text_lines ? best : trim_spaces(s, best), best == c);
        s = best;
    }
}

// Moves each line within the box: by its alignment, or with its spaces stretched to the width.
static void align_lines(const ParagraphStyle &style, TextLayout *layout, int64_t widest) {
    double box = style.width > 0.0f ? static_cast<double>(style.width) * 64.0
                                     : static_cast<double>(widest);
    for (uint64_t l = 0; l < work.lines.count; l++) {
        const LineRecord &line = work.lines.items[l];
        double slack = box - static_cast<double>(line.width);
        PlacedGlyph *glyphs = layout->glyphs.items;
        if (style.align == ALIGN_JUSTIFY && style.width > 0.0f && !line.last && slack > 0.0) {
            uint32_t spaces = 0;
            for (uint64_t g = line.first; g < line.end; g++) {
                uint32_t c = work.code_points.items[work.clusters.items[g]];
                spaces += c != '\t' && is_breaking_space(c);
            }
            if (spaces > 0) {
                double extra = slack / spaces, shift = 0.0;
                for (uint64_t g = line.first; g < line.end; g++) {
                    glyphs[g].x += static_cast<float>(shift / 64.0);
                    uint32_t c = work.code_points.items[work.clusters.items[g]];
                    if (c != '\t' && is_breaking_space(c)) {
                        shift += extra;
                    }
                }
                continue;
            }
        }
        double offset = 0.0;
        if (style.align == ALIGN_RIGHT || (style.align == ALIGN_JUSTIFY && line.rtl)) {
            offset = slack;
        } else if (style.align == ALIGN_CENTRE) {
            offset = slack / 2.0;
        }
        for (uint64_t g = line.first; g < line.end && offset != 0.0; g++) {
            glyphs[g].x += static_cast<float>(offset / 64.0);
        }
    }
}

void layout_paragraph(FontCore *const *fonts, uint32_t font_count, const char *utf8,
                      ParagraphStyle style, TextLayout *layout) {
    layout->glyphs.count = 0;
    layout->width = 0.0f;
    layout->lines = 0;
    work.code_points.count = work.shaping.count = work.offsets.count = 0;
    work.breaks.count = work.break_points.count = work.mandatory.count = 0;
    work.clusters.count = work.lines.count = 0;
    uint64_t bytes = strlen(utf8);
    if (bytes == 0) {
        return;
    }
    if (bytes > UINT32_MAX / 2) {
        bytes = UINT32_MAX / 2; // offsets are 32-bit; 2 GB of text lays out its first 2 GB
    }
    const char *cursor = utf8, *end = utf8 + bytes;
    while (cursor < end) {
        grow_list_append(&work.offsets, static_cast<uint32_t>(cursor - utf8));
        uint32_t c = next_code_point(&cursor);
        grow_list_append(&work.code_points, c);
        grow_list_append(&work.shaping, c == '\t' ? uint32_t{' '} : c);
    }
    // A sequence cut short by the end of the kept bytes may have read up to 3 bytes past it.
    uint32_t length = static_cast<uint32_t>(cursor - utf8);
    grow_list_append(&work.offsets, length);
    uint32_t n = static_cast<uint32_t>(work.code_points.count);

    if (style.text_lines) {
        for (uint32_t i = 0; i < n; i++) {
            if (work.code_points.items[i] == '\n') {
                grow_list_append(&work.break_points, i + 1);
                grow_list_append(&work.mandatory, uint8_t{1});
            }
        }
    } else {
        find_line_breaks(utf8, length, &work.breaks);
        uint32_t i = 0;
        for (uint64_t b = 0; b < work.breaks.count; b++) {
            while (i < n && work.offsets.items[i] < work.breaks.items[b].offset) {
                i++;
            }
            grow_list_append(&work.break_points, i);
            grow_list_append(&work.mandatory, static_cast<uint8_t>(work.breaks.items[b].mandatory));
        }
    }

    LineContext line = {fonts, style, layout, 0, false, 0, 0.0f};
    line.tab = std::max<int64_t>(1, static_cast<int64_t>(fonts[0]->tab_width * 64.0f));
    uint64_t nb = work.break_points.count;
    uint64_t first = 0;
    for (uint32_t a = 0;;) {
        uint64_t k = first;
        while (k < nb && !work.mandatory.items[k]) {
            k++;
        }
        uint32_t b = k < nb ? work.break_points.items[k] : n;
        uint32_t c = b;
        // The hard break ends the paragraph and is not drawn: '\n' alone in draw_text's lines,
        // and CR LF is one break of two characters.
        const uint32_t *cps = work.code_points.items;
        if (k < nb && c > a && (style.text_lines ? cps[c - 1] == '\n' : is_hard_break(cps[c - 1]))) {
            c--;
            if (!style.text_lines && cps[c] == '\n' && c > a && cps[c - 1] == '\r') {
                c--;
            }
        }
        layout_one(line, utf8, font_count, a, c, first, k);
        if (k >= nb || b >= n) {
            if (k < nb && work.mandatory.items[k] && b >= n) {
                line.baseline = 0.0f;
                grow_list_append(&work.lines, LineRecord{layout->glyphs.count,
                                                         layout->glyphs.count, length, length, 0,
                                                         true, false});
            }
            break;
        }
        a = b;
        first = k + 1;
    }

    int64_t widest = 0;
    for (uint64_t l = 0; l < work.lines.count; l++) {
        widest = std::max(widest, work.lines.items[l].width);
    }
    align_lines(style, layout, widest);
    layout->width = static_cast<float>(widest) / 64.0f;
    layout->lines = static_cast<uint32_t>(work.lines.count);
}

uint32_t paragraph_line_bytes(uint32_t line, uint32_t *start) {
    if (line >= work.lines.count) {
        *start = 0;
        return 0;
    }
    *start = work.lines.items[line].start;
    return work.lines.items[line].stop - work.lines.items[line].start;
}
