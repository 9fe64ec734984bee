// Fonts without GL: the checks a font file passes, the FreeType face and HarfBuzz font made from
// its bytes at one pixel size, UTF-8 decoding, the layout of lines of shaped glyphs, and glyph
// rasterisation under a size bound. Leaves to src/text.cpp: files, logging, the atlas, drawing.
#include "font_face.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstring>

static FT_Library library = nullptr;

// ON THE LINE CACHE. Text drawn every frame is mostly the same lines (labels, a HUD), and shaping
// is nine tenths of text's CPU cost, so each font keeps the shaping of the last line that hashed
// to each of its line_cache_slots: the line's bytes, compared in full before use, its advance and
// its glyphs, x from the line's start and y from its baseline. A hit appends those glyphs at the
// new baseline by the same arithmetic a shaped line uses, so a cached line lays out bit for bit
// as it was shaped. Lines longer than line_cache_bytes, or shaped into more than
// line_cache_glyphs glyphs, are shaped every time; at most about 3 MB a font.
struct ShapedLine {
    uint64_t hash;
    uint32_t bytes; // 0: the slot holds nothing
    uint32_t glyph_count;
    float advance;
    char text[line_cache_bytes];
    PlacedGlyph *glyphs; // line_cache_glyphs of them, made with the slot's first line
};

static uint32_t read_u32(const uint8_t *bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// TrueType (1.0 or 'true') or OpenType with CFF outlines ('OTTO'): what HarfBuzz reads in place.
static bool has_sfnt_signature(const uint8_t *data, uint64_t size) {
    if (size < 4) {
        return false;
    }
    uint32_t signature = read_u32(data);
    return signature == 0x00010000 ||
           signature == read_u32(reinterpret_cast<const uint8_t *>("OTTO")) ||
           signature == read_u32(reinterpret_cast<const uint8_t *>("true"));
}

// A TrueType or OpenType file's table directory is checked here because FreeType opens a file
// cut short as long as the tables it needs at once are whole, and quietly does without the rest
// (DejaVu Sans cut 2000 bytes short opens, its hinting program gone); refusing such a file at
// load time gives one clear line instead of a font that is not what it claims. A collection
// ('ttcf') is a header of face offsets, each to a table directory like a single font's, whose
// table offsets count from the file's start: the chosen face's directory is checked the same way.
const char *check_font_face_bytes(const uint8_t *data, uint64_t size, int64_t face_index,
                                  uint64_t *directory) {
    static char reason[128];
    *directory = 0;
    if (size == 0) {
        return "Empty file";
    }
    if (size > font_file_limit) {
        return "File is larger than the 64 MB a font may be";
    }
    uint64_t faces = 1, at = 0;
    if (size >= 4 && std::memcmp(data, "ttcf", 4) == 0) {
        faces = size >= 12 ? read_u32(data + 8) : 0;
        if (size < 12 || 12 + 4 * faces > size) {
            return "Truncated font: its collection header ends past the end of the file";
        }
        if (faces == 0) {
            return "Font collection has no faces";
        }
        if (face_index >= 0 && static_cast<uint64_t>(face_index) < faces) {
            at = read_u32(data + 12 + 4 * face_index);
            if (!has_sfnt_signature(data + std::min(at, size), size - std::min(at, size))) {
                return "A face of the collection is not TrueType or OpenType";
            }
        }
    } else if (!has_sfnt_signature(data, size)) {
        return nullptr; // FreeType says what it is
    }
    if (face_index < 0 || static_cast<uint64_t>(face_index) >= faces) {
        snprintf(reason, sizeof reason, "Face %lld is out of range: the file has %llu face%s",
                 static_cast<long long>(face_index), static_cast<unsigned long long>(faces),
                 faces == 1 ? "" : "s");
        return reason;
    }
    *directory = at;
    const uint8_t *face = data + at;
    uint64_t tables = size - at >= 6 ? (uint32_t{face[4]} << 8 | face[5]) : 0;
    if (size - at < 12 || 12 + 16 * tables > size - at) {
        return "Truncated font: its table directory ends past the end of the file";
    }
    for (uint64_t i = 0; i < tables; i++) {
        const uint8_t *record = face + 12 + 16 * i;
        uint64_t offset = read_u32(record + 8), length = read_u32(record + 12);
        if (offset + length > size) {
            char tag[5];
            for (int c = 0; c < 4; c++) {
                tag[c] = record[c] >= 0x20 && record[c] < 0x7f ? static_cast<char>(record[c]) : '?';
            }
            tag[4] = '\0';
            snprintf(reason, sizeof reason,
                     "Truncated font: table '%s' ends past the end of the file", tag);
            return reason;
        }
    }
    return nullptr;
}

const char *check_font_bytes(const uint8_t *data, uint64_t size) {
    uint64_t directory = 0;
    return check_font_face_bytes(data, size, 0, &directory);
}

void close_font_core(FontCore *core) {
    hb_buffer_destroy(core->buffer);
    hb_font_destroy(core->hb_font);
    hb_face_destroy(core->hb_face);
    hb_blob_destroy(core->blob);
    if (core->face != nullptr) {
        FT_Done_Face(core->face);
    }
    free(core->data);
    free(core->codepoints.items);
    free(core->tabs.items);
    free(core->rgba.items);
    for (uint32_t i = 0; core->line_cache != nullptr && i < line_cache_slots; i++) {
        free(core->line_cache[i].glyphs);
    }
    free(core->line_cache);
    *core = FontCore{};
}

// The reason, after closing what was opened.
static const char *refuse(FontCore *core, const char *reason) {
    core->data = nullptr; // the caller still owns the bytes on failure
    close_font_core(core);
    return reason;
}

const char *open_font_memory(FontCore *core, const uint8_t *bytes, uint64_t size,
                             float pixel_size) {
    *core = FontCore{};
    if (size == 0 || size > font_file_limit) {
        return check_font_bytes(nullptr, size);
    }
    uint8_t *data = static_cast<uint8_t *>(malloc(size));
    if (data == nullptr) {
        fail_out_of_memory("a font's bytes", size);
    }
    memcpy(data, bytes, size);
    const char *reason = open_font_core(core, data, size, pixel_size);
    if (reason != nullptr) {
        free(data);
    }
    return reason;
}

const char *open_font_core(FontCore *core, uint8_t *data, uint64_t size, float pixel_size) {
    return open_font_face_core(core, data, size, 0, pixel_size);
}

const char *open_font_face_core(FontCore *core, uint8_t *data, uint64_t size, int64_t face_index,
                                float pixel_size) {
    *core = FontCore{};
    if (!font_pixel_size_ok(pixel_size)) {
        return "Pixel size must be a finite number of pixels in (0, 1024]";
    }
    uint64_t directory = 0;
    const char *reason = check_font_face_bytes(data, size, face_index, &directory);
    if (reason != nullptr) {
        return reason;
    }
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        return "FreeType did not start";
    }
    core->data = data;
    core->size = size;
    FT_Error error = FT_New_Memory_Face(library, data, static_cast<FT_Long>(size),
                                        static_cast<FT_Long>(face_index), &core->face);
    if (error != 0) {
        core->face = nullptr;
        return refuse(core, error == FT_Err_Unknown_File_Format ? "Not a font file"
                                                                : "FreeType cannot read the font");
    }
    FT_Face face = core->face;
    // Colour bitmaps (CBDT/CBLC, as Noto Color Emoji) are drawn scaled from a strike; other
    // bitmap-only fonts are refused.
    bool color_bitmaps = !FT_IS_SCALABLE(face) && FT_HAS_COLOR(face) && face->num_fixed_sizes > 0;
    if (!FT_IS_SCALABLE(face) && !color_bitmaps) {
        return refuse(core, "Bitmap-only fonts are not supported");
    }
    // FreeType also reads WOFF, Type 1 and others, which HarfBuzz cannot shape from the bytes.
    if (!FT_IS_SFNT(face) || !has_sfnt_signature(data + directory, size - directory)) {
        return refuse(core, "Only TrueType and OpenType fonts are supported");
    }
    // FreeType fills the em and the metrics of scalable faces only; a bitmap face has them in its
    // 'head' and 'hhea' tables, which HarfBuzz scales its advances by too.
    int64_t units_per_em = face->units_per_EM;
    int64_t ascender = face->ascender, descender = face->descender, height = face->height;
    if (color_bitmaps) {
        const TT_Header *head = static_cast<const TT_Header *>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        const TT_HoriHeader *hhea =
            static_cast<const TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        units_per_em = head != nullptr ? head->Units_Per_EM : 0;
        if (hhea != nullptr) {
            ascender = hhea->Ascender;
            descender = hhea->Descender;
            height = int64_t{hhea->Ascender} - hhea->Descender + hhea->Line_Gap;
        }
    }
    if (face->num_glyphs <= 0 || units_per_em == 0) {
        return refuse(core, "Font has no glyphs");
    }
    // At 72 dots per inch a point is a pixel, so the character size is the pixel size in 26.6.
    long size_26_6 = std::max(1L, std::lround(pixel_size * 64.0f));
    if (color_bitmaps) {
        // The smallest strike at least as large as the size, so glyphs are scaled down, or the
        // largest there is.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; i++) {
            FT_Pos have = face->available_sizes[best].y_ppem, next = face->available_sizes[i].y_ppem;
            if ((have < size_26_6 && next > have) || (next >= size_26_6 && next < have)) {
                best = i;
            }
        }
        if (face->available_sizes[best].y_ppem <= 0 || FT_Select_Size(face, best) != 0) {
            return refuse(core, "FreeType cannot scale the font to this size");
        }
        core->bitmap_scale = static_cast<float>(size_26_6) /
                             static_cast<float>(face->available_sizes[best].y_ppem);
    } else if (FT_Set_Char_Size(face, 0, size_26_6, 72, 72) != 0) {
        return refuse(core, "FreeType cannot scale the font to this size");
    }
    core->color = FT_HAS_COLOR(face);

    core->blob = hb_blob_create(reinterpret_cast<const char *>(data), static_cast<unsigned>(size),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    core->hb_face = hb_face_create(core->blob, static_cast<unsigned>(face_index));
    core->hb_font = hb_font_create(core->hb_face);
    // HarfBuzz's positions come out in 26.6 pixels, FreeType's unit.
    hb_font_set_scale(core->hb_font, static_cast<int>(size_26_6), static_cast<int>(size_26_6));
    core->buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(core->buffer)) {
        fail_out_of_memory("a shaping buffer", 0);
    }

    core->pixel_size = pixel_size;
    core->glyph_count = static_cast<uint32_t>(face->num_glyphs);
    float scale = pixel_size / static_cast<float>(units_per_em);
    core->ascender = static_cast<float>(ascender) * scale;
    core->descender = static_cast<float>(descender) * scale;
    core->line_height = static_cast<float>(height) * scale;
    if (!(core->line_height > 0.0f)) {
        core->line_height = core->ascender - core->descender;
    }
    if (!(core->line_height > 0.0f)) {
        core->line_height = pixel_size;
    }
    hb_codepoint_t space = 0;
    hb_position_t space_advance = 0;
    if (hb_font_get_nominal_glyph(core->hb_font, ' ', &space)) {
        space_advance = hb_font_get_glyph_h_advance(core->hb_font, space);
    }
    // A font without a space (or with a zero-width one) still needs tab stops that move the pen.
    core->tab_width =
        space_advance > 0 ? 4.0f * static_cast<float>(space_advance) / 64.0f : pixel_size * 2.0f;
    return nullptr;
}

uint32_t next_code_point(const char **text) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*text);
    uint8_t lead = bytes[0];
    if (lead < 0x80) {
        *text += 1;
        return lead;
    }
    // The second byte's range excludes overlong forms (E0, F0), surrogates (ED) and code points
    // past U+10FFFF (F4); the later bytes are plain continuation bytes.
    int continuation = 0;
    uint32_t code_point = 0;
    uint8_t low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        continuation = 1;
        code_point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        continuation = 2;
        code_point = lead & 0x0f;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        continuation = 3;
        code_point = lead & 0x07;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        *text += 1; // a stray continuation byte, C0, C1 or F5 to FF
        return 0xfffd;
    }
    int used = 1;
    for (int i = 0; i < continuation; i++) {
        // The terminating NUL is no continuation byte, so a truncated sequence stops on it.
        uint8_t byte = bytes[used];
        if (byte < low || byte > high) {
            *text += used;
            return 0xfffd;
        }
        code_point = code_point << 6 | (byte & 0x3f);
        used++;
        low = 0x80;
        high = 0xbf;
    }
    *text += used;
    return code_point;
}

// Shapes core->codepoints as one line and appends its glyphs, y from the baseline (layout_text
// adds the baseline); returns the line's advance. Pens add HarfBuzz's 26.6 integers, so a line's
// width is exact.
static float shape_line(FontCore *core, TextLayout *layout) {
    uint32_t count = static_cast<uint32_t>(core->codepoints.count);
    if (count == 0) {
        return 0.0f;
    }
    hb_buffer_t *buffer = core->buffer;
    hb_buffer_clear_contents(buffer);
    // Marks keep clusters of their own, so a mark after a tab is not taken for the tab.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_add_codepoints(buffer, core->codepoints.items, static_cast<int>(count), 0,
                             static_cast<int>(count));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(core->hb_font, buffer, nullptr, 0);
    unsigned glyphs = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &glyphs);
    const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &glyphs);
    // At least 1/64 pixel: at the tiniest sizes the advance rounds to nothing.
    const int64_t tab = std::max<int64_t>(1, static_cast<int64_t>(core->tab_width * 64.0f));
    int64_t pen = 0;
    for (unsigned i = 0; i < glyphs; i++) {
        // A tab was shaped as a space, so the glyphs around it shape as around a space; its
        // glyph draws nothing, and the pen goes to the next stop instead of the space's advance.
        // A mark on it keeps its offset from the pen, now at the stop: over the tab's last space.
        if (info[i].cluster < count && core->tabs.items[info[i].cluster]) {
            pen = (pen / tab + 1) * tab;
            continue;
        }
        grow_list_append(&layout->glyphs,
                         PlacedGlyph{info[i].codepoint,
                                     static_cast<float>(pen + position[i].x_offset) / 64.0f,
                                     -(static_cast<float>(position[i].y_offset) / 64.0f)});
        pen += position[i].x_advance;
    }
    return static_cast<float>(pen) / 64.0f;
}

static uint64_t hash_bytes(const char *bytes, uint64_t count) {
    uint64_t hash = 0xcbf29ce484222325u; // FNV-1a
    for (uint64_t i = 0; i < count; i++) {
        hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3u;
    }
    return hash;
}

// The cache slot holding exactly these bytes, or null.
static const ShapedLine *cached_line(const FontCore *core, const char *line, uint32_t bytes,
                                     uint64_t hash) {
    const ShapedLine &slot = core->line_cache[hash % line_cache_slots];
    bool same = slot.bytes == bytes && slot.hash == hash && memcmp(slot.text, line, bytes) == 0;
    return same ? &slot : nullptr;
}

// Keeps the glyphs layout_text just appended from `first` on, y still from the baseline.
static void cache_line(FontCore *core, const char *line, uint32_t bytes, uint64_t hash,
                       const TextLayout &layout, uint64_t first, float advance) {
    uint64_t count = layout.glyphs.count - first;
    if (count > line_cache_glyphs) {
        return;
    }
    ShapedLine &slot = core->line_cache[hash % line_cache_slots];
    if (slot.glyphs == nullptr) {
        slot.glyphs = static_cast<PlacedGlyph *>(malloc(line_cache_glyphs * sizeof(PlacedGlyph)));
        if (slot.glyphs == nullptr) {
            fail_out_of_memory("a shaped line", line_cache_glyphs * sizeof(PlacedGlyph));
        }
    }
    slot.hash = hash;
    slot.bytes = bytes;
    slot.glyph_count = static_cast<uint32_t>(count);
    slot.advance = advance;
    memcpy(slot.text, line, bytes);
    memcpy(slot.glyphs, layout.glyphs.items + first, count * sizeof(PlacedGlyph));
}

void layout_text(FontCore *core, const char *utf8, TextLayout *layout) {
    layout->glyphs.count = 0;
    layout->width = 0.0f;
    layout->lines = 0;
    if (*utf8 == '\0') {
        return;
    }
    if (core->line_cache == nullptr) {
        core->line_cache = static_cast<ShapedLine *>(calloc(line_cache_slots, sizeof(ShapedLine)));
        if (core->line_cache == nullptr) {
            fail_out_of_memory("a line cache", line_cache_slots * sizeof(ShapedLine));
        }
    }
    const char *cursor = utf8;
    for (;;) {
        const char *line = cursor;
        uint64_t bytes = strcspn(line, "\n");
        uint64_t hash = hash_bytes(line, bytes);
        bool cacheable = bytes != 0 && bytes <= line_cache_bytes;
        const ShapedLine *cached =
            cacheable ? cached_line(core, line, static_cast<uint32_t>(bytes), hash) : nullptr;
        uint64_t first = layout->glyphs.count;
        float width = 0.0f;
        if (cached != nullptr) {
            for (uint32_t i = 0; i < cached->glyph_count; i++) {
                grow_list_append(&layout->glyphs, cached->glyphs[i]);
            }
            width = cached->advance;
        } else {
            core->codepoints.count = 0;
            core->tabs.count = 0;
            while (cursor < line + bytes) {
                uint32_t code_point = next_code_point(&cursor);
                if (code_point == '\r') {
                    continue;
                }
                grow_list_append(&core->codepoints,
                                 code_point == '\t' ? uint32_t{' '} : code_point);
                grow_list_append(&core->tabs, static_cast<uint8_t>(code_point == '\t'));
            }
            width = shape_line(core, layout);
            if (cacheable) {
                cache_line(core, line, static_cast<uint32_t>(bytes), hash, *layout, first, width);
            }
        }
        // Both ways, the same sum puts the line's glyphs on its baseline.
        float baseline = static_cast<float>(layout->lines) * core->line_height + core->ascender;
        for (uint64_t i = first; i < layout->glyphs.count; i++) {
            layout->glyphs.items[i].y = baseline + layout->glyphs.items[i].y;
        }
        layout->width = std::max(layout->width, width);
        layout->lines += 1;
        cursor = line + bytes;
        if (*cursor == '\0') {
            return;
        }
        cursor++; // the '\n'
    }
}

// A colour glyph as FreeType renders it (BGRA, premultiplied; or grey coverage) into core->rgba,
// straight alpha, scaled by `scale`: each pixel the average of the source pixels it covers, taken
// premultiplied so transparent texels lend no colour.
static GlyphResult color_bitmap(FontCore *core, const FT_GlyphSlot slot, float scale,
                                uint32_t max_side, GlyphBitmap *bitmap) {
    const FT_Bitmap &source = slot->bitmap;
    if (source.width == 0 || source.rows == 0) {
        return GlyphResult::empty;
    }
    bool bgra = source.pixel_mode == FT_PIXEL_MODE_BGRA;
    if ((!bgra && source.pixel_mode != FT_PIXEL_MODE_GRAY) || source.pitch <= 0) {
        return GlyphResult::failed;
    }
    uint32_t width = std::max(1u, static_cast<uint32_t>(std::lround(source.width * scale)));
    uint32_t height = std::max(1u, static_cast<uint32_t>(std::lround(source.rows * scale)));
    if (width > max_side || height > max_side) {
        return GlyphResult::too_large;
    }
    core->rgba.count = 0;
    for (uint64_t i = 0; i < uint64_t{width} * height * 4; i++) {
        grow_list_append(&core->rgba, uint8_t{0});
    }
    uint8_t *out = core->rgba.items;
    for (uint32_t y = 0; y < height; y++) {
        uint32_t y0 = std::min(source.rows - 1, static_cast<uint32_t>(y / scale));
        uint32_t y1 = std::max(y0 + 1, std::min(source.rows, static_cast<uint32_t>((y + 1) / scale)));
        for (uint32_t x = 0; x < width; x++) {
            uint32_t x0 = std::min(source.width - 1, static_cast<uint32_t>(x / scale));
            uint32_t x1 =
                std::max(x0 + 1, std::min(source.width, static_cast<uint32_t>((x + 1) / scale)));
            uint64_t sum[4] = {0, 0, 0, 0}; // premultiplied red, green, blue, and alpha
            for (uint32_t sy = y0; sy < y1; sy++) {
                const uint8_t *row = source.buffer + static_cast<uint64_t>(sy) * source.pitch;
                for (uint32_t sx = x0; sx < x1; sx++) {
                    if (bgra) {
                        sum[0] += row[sx * 4 + 2], sum[1] += row[sx * 4 + 1], sum[2] += row[sx * 4];
                        sum[3] += row[sx * 4 + 3];
                    } else {
                        sum[0] += row[sx], sum[1] += row[sx], sum[2] += row[sx], sum[3] += row[sx];
                    }
                }
            }
            uint64_t n = uint64_t{y1 - y0} * (x1 - x0);
            uint8_t *pixel = out + (uint64_t{y} * width + x) * 4;
            pixel[3] = static_cast<uint8_t>((sum[3] + n / 2) / n);
            for (int c = 0; c < 3 && sum[3] > 0; c++) {
                pixel[c] = static_cast<uint8_t>(std::min<uint64_t>(255, (sum[c] * 255 + sum[3] / 2) / sum[3]));
            }
        }
    }
    *bitmap = GlyphBitmap{out,
                          static_cast<int32_t>(width * 4),
                          width,
                          height,
                          static_cast<int32_t>(std::lround(slot->bitmap_left * scale)),
                          static_cast<int32_t>(std::lround(slot->bitmap_top * scale)),
                          true};
    return GlyphResult::drawn;
}

GlyphResult render_glyph(FontCore *core, uint32_t glyph, uint32_t max_side, GlyphBitmap *bitmap) {
    if (core->color && glyph < core->glyph_count) {
        // FreeType renders CBDT bitmaps and, where it can, COLR layers in colour.
        if (FT_Load_Glyph(core->face, glyph, FT_LOAD_COLOR) != 0) {
            return GlyphResult::failed;
        }
        FT_GlyphSlot slot = core->face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (slot->outline.n_points == 0) {
                return GlyphResult::empty;
            }
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            if (((int64_t{box.xMax} + 63) >> 6) - (int64_t{box.xMin} >> 6) > max_side ||
                ((int64_t{box.yMax} + 63) >> 6) - (int64_t{box.yMin} >> 6) > max_side) {
                return GlyphResult::too_large;
            }
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
                return GlyphResult::failed;
            }
        } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
            return GlyphResult::failed;
        }
        float scale = slot->format == FT_GLYPH_FORMAT_BITMAP && core->bitmap_scale > 0.0f
                          ? core->bitmap_scale
                          : 1.0f;
        return color_bitmap(core, slot, scale, max_side, bitmap);
    }
    if (glyph >= core->glyph_count ||
        FT_Load_Glyph(core->face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) {
        return GlyphResult::failed;
    }
    FT_GlyphSlot slot = core->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        return GlyphResult::failed;
    }
    if (slot->outline.n_points == 0) {
        return GlyphResult::empty;
    }
    // The outline's pixel box, measured before FreeType allocates the bitmap for it: a hostile
    // glyph can span thousands of em.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    int64_t width = ((int64_t{box.xMax} + 63) >> 6) - (int64_t{box.xMin} >> 6);
    int64_t height = ((int64_t{box.yMax} + 63) >> 6) - (int64_t{box.yMin} >> 6);
    if (width > max_side || height > max_side) {
        return GlyphResult::too_large;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) {
        return GlyphResult::failed;
    }
    const FT_Bitmap &rendered = slot->bitmap;
    if (rendered.width == 0 || rendered.rows == 0) {
        return GlyphResult::empty;
    }
    if (rendered.pixel_mode != FT_PIXEL_MODE_GRAY || rendered.pitch <= 0) {
        return GlyphResult::failed;
    }
    if (rendered.width > max_side || rendered.rows > max_side) {
        return GlyphResult::too_large;
    }
    *bitmap = GlyphBitmap{rendered.buffer, rendered.pitch,    rendered.width,
                          rendered.rows,   slot->bitmap_left, slot->bitmap_top};
    return GlyphResult::drawn;
}
