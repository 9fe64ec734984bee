// Line breaking, grapheme clusters and scripts through ICU (libicu-dev), bidirectional order
// through FriBiDi (libfribidi-dev): maintained implementations of the Unicode algorithms with
// their data; vantrel keeps no Unicode table.
// Leaves to src/paragraph.cpp: which breaks to take, fonts, shaping and placement.
#include "unicode_text.h"

#include "font_face.h" // next_code_point: the one UTF-8 decoding the layouts share

#include <fribidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ICU without its data is a broken installation, not bad input: one line and the end.
static void check_icu(UErrorCode status, const char *what) {
    if (U_FAILURE(status)) {
        log_printf("[Text] ICU cannot %s: %s\n", what, u_errorName(status));
        exit(-1);
    }
}

// A break iterator costs tens of microseconds to open, so each kind is opened once and pointed
// at each text in turn; UText reads the UTF-8 in place and reports byte offsets.
static UBreakIterator *open_iterator(UBreakIterator **iterator, UBreakIteratorType type,
                                     const char *utf8, uint32_t bytes) {
    static UText text = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    if (*iterator == nullptr) {
        *iterator = ubrk_open(type, "", nullptr, 0, &status);
        check_icu(status, "open a break iterator");
    }
    utext_openUTF8(&text, utf8, bytes, &status);
    check_icu(status, "read UTF-8 text");
    ubrk_setUText(*iterator, &text, &status);
    check_icu(status, "read UTF-8 text");
    return *iterator;
}

void find_line_breaks(const char *utf8, uint32_t bytes, GrowList<LineBreak> *breaks) {
    static UBreakIterator *lines = nullptr;
    if (bytes == 0) {
        return;
    }
    UBreakIterator *iterator = open_iterator(&lines, UBRK_LINE, utf8, bytes);
    ubrk_first(iterator);
    for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
        int32_t status = ubrk_getRuleStatus(iterator);
        bool mandatory = status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT;
        grow_list_append(breaks, LineBreak{static_cast<uint32_t>(at), mandatory});
    }
}

void find_grapheme_breaks(const char *utf8, uint32_t bytes, GrowList<uint32_t> *breaks) {
    static UBreakIterator *characters = nullptr;
    if (bytes == 0) {
        return;
    }
    UBreakIterator *iterator = open_iterator(&characters, UBRK_CHARACTER, utf8, bytes);
    ubrk_first(iterator);
    for (int32_t at = ubrk_next(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
        grow_list_append(breaks, static_cast<uint32_t>(at));
    }
}

// ON BIDI. FriBiDi resolves the levels and reorders lines: it passes every line of the Unicode
// consortium's BidiCharacterTest.txt, where ICU 72's ubidi fails 37 (bracket pairs across
// embeddings, marks after brackets, numbers after Arabic digits), and it reads code points, the
// form the layout already holds. Each code point keeps its byte offset, through which every
// offset the layout asks about is mapped. A paragraph of ASCII under an automatic or
// left-to-right direction has no right-to-left character and no embedding, so it is all level 0
// without asking FriBiDi.
static struct {
    GrowList<FriBidiChar> code_points;
    GrowList<uint32_t> offsets; // each code point's byte offset, and the paragraph's length last
    GrowList<FriBidiCharType> types;
    GrowList<FriBidiBracketType> brackets;
    GrowList<FriBidiLevel> levels, line_levels;
    GrowList<FriBidiStrIndex> visual; // a line's logical indices in visual order
    FriBidiParType direction;
    bool plain; // all level 0, FriBiDi not asked
    uint8_t level;
} bidi;

// GrowList's count set to n, its items left for the caller to fill.
template <typename T>
static T *resize(GrowList<T> *list, uint64_t n) {
    list->count = 0;
    if (list->capacity < n) {
        T *grown = static_cast<T *>(realloc(list->items, n * sizeof(T)));
        if (grown == nullptr) {
            fail_out_of_memory("a bidi paragraph", n * sizeof(T));
        }
        list->items = grown;
        list->capacity = n;
    }
    list->count = n;
    return list->items;
}

static uint32_t index_at(uint32_t offset) {
    const uint32_t *begin = bidi.offsets.items, *end = begin + bidi.offsets.count;
    return static_cast<uint32_t>(std::lower_bound(begin, end, offset) - begin);
}

uint8_t bidi_set_paragraph(const char *utf8, uint32_t bytes, BaseDirection direction) {
    bidi.code_points.count = 0;
    bidi.offsets.count = 0;
    bidi.plain = direction != BaseDirection::rtl;
    for (uint32_t i = 0; i < bytes && bidi.plain; i++) {
        bidi.plain = static_cast<uint8_t>(utf8[i]) < 0x80;
    }
    bidi.level = direction == BaseDirection::rtl ? 1 : 0;
    if (bidi.plain) {
        return 0;
    }
    const char *cursor = utf8, *end = utf8 + bytes;
    while (cursor < end) {
        grow_list_append(&bidi.offsets, static_cast<uint32_t>(cursor - utf8));
        grow_list_append(&bidi.code_points, static_cast<FriBidiChar>(next_code_point(&cursor)));
    }
    grow_list_append(&bidi.offsets, bytes);
    uint64_t count = bidi.code_points.count;
    FriBidiStrIndex length = static_cast<FriBidiStrIndex>(count);
    FriBidiCharType *types = resize(&bidi.types, count);
    FriBidiBracketType *brackets = resize(&bidi.brackets, count);
    FriBidiLevel *levels = resize(&bidi.levels, count);
    fribidi_get_bidi_types(bidi.code_points.items, length, types);
    fribidi_get_bracket_types(bidi.code_points.items, length, types, brackets);
    bidi.direction = direction == BaseDirection::automatic ? FRIBIDI_PAR_ON
                     : direction == BaseDirection::rtl     ? FRIBIDI_PAR_RTL
                                                           : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types, brackets, length, &bidi.direction, levels) == 0) {
        fail_out_of_memory("bidi levels", count * sizeof(FriBidiLevel));
    }
    bidi.level = FRIBIDI_DIR_TO_LEVEL(bidi.direction);
    bidi.plain = bidi.level == 0;
    for (uint64_t i = 0; i < count && bidi.plain; i++) {
        bidi.plain = levels[i] == 0;
    }
    return bidi.level;
}

uint8_t bidi_level(uint32_t index) {
    return bidi.plain ? 0 : bidi.levels.items[index];
}

bool bidi_all_ltr() {
    return bidi.plain;
}

void bidi_line_runs(uint32_t start, uint32_t end, GrowList<BidiRun> *runs) {
    if (start >= end) {
        return;
    }
    if (bidi.plain) {
        grow_list_append(runs, BidiRun{start, end, 0});
        return;
    }
    uint32_t first = index_at(start), count = index_at(end) - first;
    FriBidiLevel *levels = resize(&bidi.line_levels, count);
    memcpy(levels, bidi.levels.items + first, count * sizeof(FriBidiLevel));
    FriBidiStrIndex *visual = resize(&bidi.visual, count);
    for (uint32_t i = 0; i < count; i++) {
        visual[i] = static_cast<FriBidiStrIndex>(first + i);
    }
    // Rules L1 and L2: trailing whitespace back to the paragraph's level, then the reversals.
    // No flags: marks stay after their bases in logical order, for HarfBuzz to place.
    if (fribidi_reorder_line(0, bidi.types.items + first, static_cast<FriBidiStrIndex>(count), 0,
                             bidi.direction, levels, nullptr, visual) == 0) {
        fail_out_of_memory("a bidi line", count * sizeof(FriBidiStrIndex));
    }
    // Consecutive visual positions that step through consecutive code points, forwards at an even
    // level and backwards at an odd one, are one run.
    for (uint32_t v = 0; v < count;) {
        uint32_t low = static_cast<uint32_t>(visual[v]), high = low;
        uint8_t level = levels[low - first];
        uint32_t next = v + 1;
        int32_t step = level % 2 == 0 ? 1 : -1;
        while (next < count && levels[visual[next] - first] == level &&
               static_cast<int32_t>(visual[next]) == static_cast<int32_t>(visual[next - 1]) + step) {
            low = std::min(low, static_cast<uint32_t>(visual[next]));
            high = std::max(high, static_cast<uint32_t>(visual[next]));
            next++;
        }
        grow_list_append(runs, BidiRun{bidi.offsets.items[low], bidi.offsets.items[high + 1], level});
        v = next;
    }
}

uint32_t script_tag(uint32_t code_point) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(code_point), &status);
    const char *name = U_SUCCESS(status) ? uscript_getShortName(script) : nullptr;
    if (name == nullptr || name[0] == '\0' || name[1] == '\0' || name[2] == '\0' ||
        name[3] == '\0') {
        return 0x5a7a7a7a; // 'Zzzz', unknown
    }
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

bool is_breaking_space(uint32_t code_point) {
    if (code_point < 0x80) {
        return code_point == ' ' || code_point == '\t';
    }
    UChar32 c = static_cast<UChar32>(code_point);
    return u_charType(c) == U_SPACE_SEPARATOR &&
           u_getIntPropertyValue(c, UCHAR_LINE_BREAK) != U_LB_GLUE;
}

uint32_t line_breaks(const char *utf8, uint32_t *offsets, uint32_t capacity) {
    assert(utf8 != nullptr && (offsets != nullptr || capacity == 0) &&
           "line_breaks() needs a string, and room for capacity offsets");
    static GrowList<LineBreak> breaks;
    breaks.count = 0;
    size_t bytes = strlen(utf8);
    assert(bytes <= UINT32_MAX && "line_breaks() takes text under 4 GB");
    find_line_breaks(utf8, static_cast<uint32_t>(bytes), &breaks);
    for (uint32_t i = 0; i < breaks.count && i < capacity; i++) {
        offsets[i] = breaks.items[i].offset;
    }
    return static_cast<uint32_t>(breaks.count);
}
