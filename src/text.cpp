// Text: font files loaded as untrusted input (load_font), glyphs rasterised on demand into paged
// atlas textures, and laid-out text queued as sprites on sprite_batch, so text draws in call order
// with every other sprite. Leaves to src/font_face.cpp: checking, shaping and rasterising; to the
// sprite renderer: runs, draw calls and the set-up assertion. Text adds no batch of its own.
#include "canvas.h" // and vantrel.h
#include "font_face.h"
#include "paragraph.h"
#include "regular_file.h"

#include <sys/stat.h>

#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ON THE ATLAS. A font's glyphs live in square R8 pages (coverage in red, read as white with
// that alpha through the texture's swizzle; draw_text samples a nearest-filtered view), packed in
// shelves with a one-texel empty border, so linear filtering under a transform never bleeds a
// neighbour in. A page is 1024 texels a side, or the power of two up to 4096 that holds the font's
// largest glyph. Pages are added as they fill, up to 64 MB of them a font; when that is reached,
// the queued sprites are drawn (one flush of sprite_batch) and the atlas starts over, so no glyph
// is ever dropped: a string with more distinct glyphs than the pages hold costs a flush and
// re-rasterisation, not holes. A glyph too large for a page, or one FreeType cannot render, draws
// as the .notdef glyph.
static constexpr uint32_t atlas_page_min_side = 1024;
static constexpr uint32_t atlas_page_max_side = 4096;
static constexpr uint64_t atlas_bytes_per_font = uint64_t{64} << 20;

enum class GlyphState : uint8_t { unknown, cached, empty, missing };

struct GlyphSlot {
    uint16_t x, y, width, height; // the glyph's texels in its page, inside the border
    int32_t left, top;            // from the pen to the bitmap's left column and top row, y up
    uint32_t page;
    GlyphState state;
};

struct AtlasPage {
    GLuint texture; // sampled linearly, by draw_text_trans
    GLuint nearest; // a view of the same texels sampled nearest, by draw_text
    uint32_t shelf_x, shelf_y, shelf_height; // the open shelf, in texels
};

struct FontFace {
    FontCore core;
    uint32_t id;
    LogPath path;
    GlyphSlot *glyphs; // one per glyph index of the face
    GrowList<AtlasPage> pages;
    uint32_t page_side, page_limit, current_page;
    TextLayout layout; // the last string's, reused
    uint8_t *upload;   // a glyph's padded rows on their way to GL, the largest glyph's size so far
    uint64_t upload_capacity;
    GrowList<FontFace *> fallbacks; // in the order added; freed and unlinked by free_font
};

static uint32_t fonts_loaded = 0;

[[noreturn]] __attribute__((format(printf, 3, 4))) static void
fail_font(uint32_t id, const LogPath &path, const char *format, ...) {
    char reason[256];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    log_printf("[Font %u, %s] Failed to load font: %s\n", id, path.text, reason);
    exit(-1);
}

// The page side that holds the font's declared largest glyph, from its bounding box at this size.
static uint32_t choose_page_side(const FontCore &core) {
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    const FT_BBox &box = core.face->bbox;
    // A bitmap face (colour bitmaps) has no em or box FreeType fills: its glyphs are the
    // strike's scaled to the pixel size, about the pixel size a side.
    double em = core.face->units_per_EM > 0 ? core.face->units_per_EM : 1.0;
    double scale = core.face->units_per_EM > 0 ? core.pixel_size / em : 0.0;
    double need = core.face->units_per_EM > 0 ? 0.0 : 1.5 * core.pixel_size;
    need += std::max(static_cast<double>(box.xMax) - box.xMin,
                           static_cast<double>(box.yMax) - box.yMin) *
                      scale +
                  4.0;
    uint32_t limit = std::min(atlas_page_max_side, static_cast<uint32_t>(std::max(max_texture, 1)));
    uint32_t side = std::min(atlas_page_min_side, limit);
    while (side < limit && side < need) {
        side *= 2;
    }
    return std::min(side, limit);
}

// Every font not yet freed: what free_font and the text functions check a font against.
static GrowList<FontFace *> loaded_fonts = {};

static bool font_loaded(const FontFace *font) {
    for (uint64_t i = 0; i < loaded_fonts.count; i++) {
        if (loaded_fonts.items[i] == font) {
            return true;
        }
    }
    return false;
}

// What load_font and load_font_memory share once the face is open: the glyph table, the atlas's
// page size, the log line.
static FontFace *finish_font(uint32_t id, const LogPath &shown, const FontCore &core) {
    FontFace *font = static_cast<FontFace *>(calloc(1, sizeof(FontFace)));
    if (font == nullptr) {
        fail_out_of_memory("a font", sizeof(FontFace));
    }
    font->core = core;
    font->id = id;
    font->path = shown;
    font->glyphs = static_cast<GlyphSlot *>(calloc(font->core.glyph_count, sizeof(GlyphSlot)));
    if (font->glyphs == nullptr) {
        fail_out_of_memory("a glyph table", uint64_t{font->core.glyph_count} * sizeof(GlyphSlot));
    }
    font->page_side = choose_page_side(font->core);
    uint64_t page_bytes = uint64_t{font->page_side} * font->page_side * (core.color ? 4 : 1);
    font->page_limit =
        static_cast<uint32_t>(std::max<uint64_t>(1, atlas_bytes_per_font / page_bytes));
    grow_list_append(&loaded_fonts, font);

    const char *family = font->core.face->family_name;
    log_printf("[Font %u, %s] Loaded successfully (%s, %g px)\n", id, shown.text,
               log_path(family != nullptr ? family : "unnamed").text,
               static_cast<double>(font->core.pixel_size));
    return font;
}

FontFace *load_font(const char *path, float pixel_size) {
    return load_font_face(path, 0, pixel_size);
}

FontFace *load_font_face(const char *path, int face_index, float pixel_size) {
    uint32_t id = ++fonts_loaded;
    LogPath shown = log_path(path);
    if (!font_pixel_size_ok(pixel_size)) {
        fail_font(id, shown, "Pixel size %g is not a finite number of pixels in (0, 1024]",
                  static_cast<double>(pixel_size));
    }
    bool not_regular = false;
    FILE *file = open_regular_file(path, &not_regular);
    if (file == nullptr) {
        fail_font(id, shown, "%s", not_regular ? "Not a regular file" : "Unable to open file");
    }
    // The size is checked before a byte is read, so a huge file costs no memory.
    struct stat status;
    if (fstat(fileno(file), &status) != 0) {
        fail_font(id, shown, "Unable to open file");
    }
    uint64_t size = static_cast<uint64_t>(status.st_size);
    const char *reason =
        size == 0 || size > font_file_limit ? check_font_bytes(nullptr, size) : nullptr;
    if (reason != nullptr) {
        fail_font(id, shown, "%s", reason);
    }
    uint8_t *data = static_cast<uint8_t *>(malloc(size));
    if (data == nullptr) {
        fail_out_of_memory("a font file", size);
    }
    if (fread(data, 1, size, file) != size) {
        fail_font(id, shown, "Unable to read file");
    }
    fclose(file);
    FontCore core;
    reason = open_font_face_core(&core, data, size, face_index, pixel_size);
    if (reason != nullptr) {
        fail_font(id, shown, "%s", reason);
    }
    return finish_font(id, shown, core);
}

// The same checks in the same order as a file's, so the same bytes are refused with the same line.
FontFace *load_font_memory(const uint8_t *bytes, size_t size, float pixel_size, const char *name) {
    uint32_t id = ++fonts_loaded;
    LogPath shown = log_path(name != nullptr ? name : "memory");
    if (!font_pixel_size_ok(pixel_size)) {
        fail_font(id, shown, "Pixel size %g is not a finite number of pixels in (0, 1024]",
                  static_cast<double>(pixel_size));
    }
    assert((bytes != NULL || size == 0) && "load_font_memory() needs the font's bytes");
    FontCore core;
    const char *reason = open_font_memory(&core, bytes, size, pixel_size);
    if (reason != nullptr) {
        fail_font(id, shown, "%s", reason);
    }
    return finish_font(id, shown, core);
}

// ON FALLBACK FONTS. A font's chain is the font, then each fallback in the order added followed
// by that fallback's own chain, each font once; the layout gives a cluster to the first font of
// the chain that maps all of it. A font without fallbacks never builds one: draw_text and
// measure_text take the line cache's path exactly as before.
static GrowList<FontFace *> chain_faces;
static GrowList<FontCore *> chain_cores;

static void append_chain(FontFace *font) {
    for (uint64_t i = 0; i < chain_faces.count; i++) {
        if (chain_faces.items[i] == font) {
            return;
        }
    }
    // A placed glyph names its font in 16 bits and an item in 8: 255 fonts are plenty.
    if (chain_faces.count == 255) {
        return;
    }
    grow_list_append(&chain_faces, font);
    grow_list_append(&chain_cores, &font->core);
    for (uint64_t i = 0; i < font->fallbacks.count; i++) {
        append_chain(font->fallbacks.items[i]);
    }
}

static void build_chain(FontFace *font) {
    chain_faces.count = chain_cores.count = 0;
    append_chain(font);
}

// Lays utf8 out through font's chain into font->layout.
static void lay_out_chain(FontFace *font, const char *utf8, ParagraphStyle style) {
    build_chain(font);
    layout_paragraph(chain_cores.items, static_cast<uint32_t>(chain_cores.count), utf8, style,
                     &font->layout);
}

// measure_text's and draw_text's layout: lines at '\n', spaces counted, no wrapping; through
// the chain when the font has fallbacks (then reordered as a paragraph is), else layout_text.
static void lay_out_text(FontFace *font, const char *utf8) {
    if (font->fallbacks.count == 0) {
        layout_text(&font->core, utf8, &font->layout);
    } else {
        lay_out_chain(font, utf8, ParagraphStyle{0.0f, ALIGN_LEFT, 1.0f, true});
    }
}

// Whether `to` is in from's chain: adding it as from's fallback's fallback would close a cycle.
static bool chain_reaches(const FontFace *from, const FontFace *to) {
    if (from == to) {
        return true;
    }
    for (uint64_t i = 0; i < from->fallbacks.count; i++) {
        if (chain_reaches(from->fallbacks.items[i], to)) {
            return true;
        }
    }
    return false;
}

void add_fallback_font(FontFace *font, FontFace *fallback) {
    assert(font != NULL && fallback != NULL &&
           "add_fallback_font() needs two fonts from load_font()");
    assert(font_loaded(font) && font_loaded(fallback) &&
           "add_fallback_font() of a freed font, load it again");
    assert(font != fallback && "add_fallback_font() of a font to itself: it already has its glyphs");
    assert(!chain_reaches(fallback, font) &&
           "add_fallback_font() would make a cycle: font is already a fallback of fallback");
    for (uint64_t i = 0; i < font->fallbacks.count; i++) {
        if (font->fallbacks.items[i] == fallback) {
            return;
        }
    }
    grow_list_append(&font->fallbacks, fallback);
}

FontMetrics font_metrics(const FontFace *font) {
    assert(font != NULL && "font is null, was it made by load_font()?");
    assert(font_loaded(font) && "font_metrics() of a freed font, load it again");
    return FontMetrics{font->core.ascender, font->core.descender, font->core.line_height};
}

Vector2 measure_text(FontFace *font, const char *utf8) {
    assert(font != NULL && utf8 != NULL &&
           "measure_text() needs a font from load_font() and a string");
    assert(font_loaded(font) && "measure_text() with a freed font, load it again");
    lay_out_text(font, utf8);
    return Vector2{font->layout.width,
                   static_cast<float>(font->layout.lines) * font->core.line_height};
}

// One page, twice: the texture, filtered linearly for transformed text, and a view of its texels
// filtered nearest for draw_text, whose texels land on pixels one to one. Nearest makes that
// exact whatever the driver's filtering precision, and is the cheaper sample.
// A colour font's pages are RGBA8, its glyphs' own colours, read as they are.
static void set_page_sampling(GLuint texture, GLint filter, bool color) {
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    if (!color) {
        glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, filter);
}

static void add_page(FontFace *font) {
    AtlasPage page = {};
    glCreateTextures(GL_TEXTURE_2D, 1, &page.texture);
    GLsizei side = static_cast<GLsizei>(font->page_side);
    bool color = font->core.color;
    GLenum format = color ? GL_RGBA8 : GL_R8;
    glTextureStorage2D(page.texture, 1, format, side, side);
    set_page_sampling(page.texture, GL_LINEAR, color);
    // A view's name must be new, never bound: glGenTextures, not glCreateTextures.
    glGenTextures(1, &page.nearest);
    glTextureView(page.nearest, GL_TEXTURE_2D, page.texture, format, 0, 1, 0, 1);
    set_page_sampling(page.nearest, GL_NEAREST, color);
    grow_list_append(&font->pages, page);
}

// Room for a cell of width x height texels on the current page or the next; false when every
// page the font may have is full.
static bool find_room(FontFace *font, uint32_t width, uint32_t height, uint32_t *x, uint32_t *y) {
    if (font->pages.count == 0) {
        add_page(font);
    }
    AtlasPage *page = &font->pages.items[font->current_page];
    if (page->shelf_x + width > font->page_side) {
        page->shelf_y += page->shelf_height;
        page->shelf_x = 0;
        page->shelf_height = 0;
    }
    if (page->shelf_y + height > font->page_side) {
        if (font->current_page + 1 == font->pages.count) {
            if (font->pages.count == font->page_limit) {
                return false;
            }
            add_page(font);
        }
        font->current_page += 1;
        page = &font->pages.items[font->current_page];
    }
    *x = page->shelf_x;
    *y = page->shelf_y;
    page->shelf_x += width;
    page->shelf_height = std::max(page->shelf_height, height);
    return true;
}

// Every queued sprite is drawn before a page is written over, so none shows a later glyph. It is
// drawn as any early run is, over what the batches before it hold, and counted as a texture
// break: the page's texels change under the same name.
static void restart_atlas(FontFace *font) {
    if (sprite_batch != nullptr) {
        end_sprite_run(sprite_batch, DRAW_BREAK_TEXTURE);
    }
    memset(font->glyphs, 0, uint64_t{font->core.glyph_count} * sizeof(GlyphSlot));
    for (uint64_t i = 0; i < font->pages.count; i++) {
        font->pages.items[i].shelf_x = font->pages.items[i].shelf_y = 0;
        font->pages.items[i].shelf_height = 0;
    }
    font->current_page = 0;
}

// The bitmap with a border of empty texels, its rows padded to GL's default unpack alignment
// of four bytes, uploaded into a new cell.
static void store_glyph(FontFace *font, GlyphSlot *slot, const GlyphBitmap &bitmap) {
    uint32_t width = bitmap.width + 2, height = bitmap.height + 2;
    uint32_t x = 0, y = 0;
    if (!find_room(font, width, height, &x, &y)) {
        restart_atlas(font);
        find_room(font, width, height, &x, &y); // an empty page holds any glyph render_glyph passes
    }
    uint32_t texel = bitmap.rgba ? 4 : 1;
    uint32_t stride = (width * texel + 3) & ~3u;
    uint64_t bytes = uint64_t{stride} * height;
    if (bytes > font->upload_capacity) {
        void *grown = realloc(font->upload, bytes);
        if (grown == nullptr) {
            fail_out_of_memory("a glyph upload", bytes);
        }
        font->upload = static_cast<uint8_t *>(grown);
        font->upload_capacity = bytes;
    }
    memset(font->upload, 0, bytes);
    for (uint32_t row = 0; row < bitmap.height; row++) {
        memcpy(font->upload + (row + 1) * stride + texel, bitmap.pixels + row * bitmap.pitch,
               uint64_t{bitmap.width} * texel);
    }
    GLuint texture = font->pages.items[font->current_page].texture;
    glTextureSubImage2D(texture, 0, static_cast<GLint>(x), static_cast<GLint>(y),
                        static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                        bitmap.rgba ? GL_RGBA : GL_RED, GL_UNSIGNED_BYTE, font->upload);
    *slot = GlyphSlot{static_cast<uint16_t>(x + 1),
                      static_cast<uint16_t>(y + 1),
                      static_cast<uint16_t>(bitmap.width),
                      static_cast<uint16_t>(bitmap.height),
                      bitmap.left,
                      bitmap.top,
                      font->current_page,
                      GlyphState::cached};
}

// The glyph's place in the atlas, rasterised the first time it is asked for; the .notdef glyph's
// for one that cannot be drawn; null for one without pixels (a space).
static const GlyphSlot *glyph_slot(FontFace *font, uint32_t glyph) {
    if (glyph >= font->core.glyph_count) {
        glyph = 0;
    }
    GlyphSlot *slot = &font->glyphs[glyph];
    if (slot->state == GlyphState::unknown) {
        GlyphBitmap bitmap;
        switch (render_glyph(&font->core, glyph, font->page_side - 2, &bitmap)) {
        case GlyphResult::drawn: store_glyph(font, slot, bitmap); break;
        case GlyphResult::empty: slot->state = GlyphState::empty; break;
        case GlyphResult::too_large:
        case GlyphResult::failed:
            log_printf(
                "[Font %u, %s] Glyph %u cannot be rasterised into a %u px page; drawn as .notdef\n",
                font->id, font->path.text, glyph, font->page_side);
            slot->state = GlyphState::missing;
            break;
        }
    }
    if (slot->state == GlyphState::missing) {
        return glyph == 0 ? nullptr : glyph_slot(font, 0);
    }
    return slot->state == GlyphState::cached ? slot : nullptr;
}

// One glyph of face queued as a sprite of its page (the view sampled nearest, or the page
// itself) over the corners place() makes; nothing for a glyph without pixels.
template <typename Place>
[[gnu::always_inline]] static inline void queue_glyph(FontFace *face, uint32_t glyph,
                                                      const PlacedGlyph &placed, Vector4 tint,
                                                      bool nearest, Place &place) {
    const GlyphSlot *slot = glyph_slot(face, glyph);
    if (slot == nullptr) {
        return;
    }
    Vector2 corners[4];
    place(placed, *slot, corners);
    const AtlasPage &page = face->pages.items[slot->page];
    Rect region = {static_cast<float>(slot->x), static_cast<float>(slot->y),
                   static_cast<float>(slot->width), static_cast<float>(slot->height)};
    push_sprite_corners(sprite_batch, nearest ? page.nearest : page.texture, region, corners,
                        tint);
}

// queue_text's loop for a layout of the chain: each glyph from its own font's atlas.
template <typename Place>
static void queue_chain_layout(const TextLayout &layout, Vector4 tint, bool nearest,
                               Place &&place) {
    for (uint64_t i = 0; i < layout.glyphs.count; i++) {
        const PlacedGlyph &placed = layout.glyphs.items[i];
        FontFace *face = chain_faces.items[placed.glyph >> placed_font_shift];
        // A colour glyph keeps its own colours; the tint's alpha still fades it.
        Vector4 shade = face->core.color ? Vector4{1.0f, 1.0f, 1.0f, tint.w} : tint;
        queue_glyph(face, placed.glyph & placed_glyph_mask, placed, shade, nearest, place);
    }
}

// What draw_text and draw_text_trans share: the set-up assertion, the one layout, and each
// glyph with pixels queued as a sprite of its page (the view sampled nearest, or the page itself)
// over the corners place() makes from the glyph's bitmap box {left, top, right, bottom} relative
// to the text box's top-left corner, unrounded.
template <typename Place>
static void queue_text(FontFace *font, const char *utf8, Vector4 tint, bool nearest,
                       Place &&place) {
    if (sprite_batch == nullptr) {
        // The sprite renderer owns the set-up assertion and its message.
        draw_sprite_trans(0, Rect{}, MatrixIdentity(), tint);
    }
    assert(font != NULL && utf8 != NULL && "text needs a font from load_font() and a string");
    assert(font_loaded(font) && "text drawn with a freed font, load it again");
    if (font->fallbacks.count != 0 || font->core.color) {
        lay_out_text(font, utf8); // then build_chain has made the chain, font alone or more
        if (font->fallbacks.count == 0) {
            build_chain(font);
        }
        queue_chain_layout(font->layout, tint, nearest, place);
        return;
    }
    layout_text(&font->core, utf8, &font->layout);
    for (uint64_t i = 0; i < font->layout.glyphs.count; i++) {
        const PlacedGlyph &placed = font->layout.glyphs.items[i];
        queue_glyph(font, placed.glyph, placed, tint, nearest, place);
    }
}

// The four corners of a glyph's box in the unit quad's order: (left, bottom), (left, top),
// (right, top), (right, bottom), y down.
static inline void box_corners(float left, float top, const GlyphSlot &slot, Vector2 corners[4]) {
    float right = left + slot.width, bottom = top + slot.height;
    corners[0] = Vector2{left, bottom};
    corners[1] = Vector2{left, top};
    corners[2] = Vector2{right, top};
    corners[3] = Vector2{right, bottom};
}

// Where draw_text puts a glyph's bitmap, its top-left texel, relative to the rounded origin.
static inline Vector2 crisp_bitmap_corner(const PlacedGlyph &placed, const GlyphSlot &slot) {
    return Vector2{std::round(placed.x) + static_cast<float>(slot.left),
                   std::round(placed.y) - static_cast<float>(slot.top)};
}

// Crisp and steady: the origin is rounded once, and each glyph's offset from it is rounded on
// its own, so the same string at x and at x + 0.3 lights the same pixels or the same shifted by
// one, and every glyph's texels land on pixels one to one.
void draw_text(FontFace *font, const char *utf8, Vector2 position, Vector4 tint) {
    float origin_x = std::round(position.x), origin_y = std::round(position.y);
    queue_text(font, utf8, tint, true,
               [&](const PlacedGlyph &placed, const GlyphSlot &slot, Vector2 corners[4]) {
                   Vector2 corner = crisp_bitmap_corner(placed, slot);
                   box_corners(origin_x + corner.x, origin_y + corner.y, slot, corners);
               });
}

Rect measure_text_ink(FontFace *font, const char *utf8) {
    assert(font != NULL && utf8 != NULL &&
           "measure_text_ink() needs a font from load_font() and a string");
    assert(font_loaded(font) && "measure_text_ink() with a freed font, load it again");
    lay_out_text(font, utf8);
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (uint64_t i = 0; i < font->layout.glyphs.count; i++) {
        const PlacedGlyph &placed = font->layout.glyphs.items[i];
        const GlyphSlot *slot =
            font->fallbacks.count == 0
                ? glyph_slot(font, placed.glyph)
                : glyph_slot(chain_faces.items[placed.glyph >> placed_font_shift],
                             placed.glyph & placed_glyph_mask);
        if (slot == nullptr) {
            continue;
        }
        Vector2 corner = crisp_bitmap_corner(placed, *slot);
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x + static_cast<float>(slot->width));
        bottom = std::max(bottom, corner.y + static_cast<float>(slot->height));
    }
    if (right < left) {
        return Rect{0.0f, 0.0f, 0.0f, 0.0f};
    }
    return Rect{left, top, right - left, bottom - top};
}

// The box's top-left corner is the transform's origin; glyphs keep their unrounded positions and
// the atlas's linear filtering does the rest.
void draw_text_trans(FontFace *font, const char *utf8, Matrix transform, Vector4 tint) {
    const Matrix &m = transform;
    queue_text(font, utf8, tint, false,
               [&](const PlacedGlyph &placed, const GlyphSlot &slot, Vector2 corners[4]) {
                   box_corners(placed.x + static_cast<float>(slot.left),
                               placed.y - static_cast<float>(slot.top), slot, corners);
                   for (int c = 0; c < 4; c++) {
                       Vector2 local = corners[c];
                       corners[c] = Vector2{m.m0 * local.x + m.m4 * local.y + m.m12,
                                            m.m1 * local.x + m.m5 * local.y + m.m13};
                   }
               });
}

// Everything a font holds, released in one place: its queued glyphs drawn first, then its atlas
// pages (each texture and its view), its tables and buffers, and the face with its FreeType and
// HarfBuzz objects and shaping caches.
static void release_font(FontFace *font) {
    for (uint64_t i = 0; i < font->pages.count; i++) {
        const AtlasPage &page = font->pages.items[i];
        draw_queued_uses(page.texture);
        draw_queued_uses(page.nearest);
        GLuint names[2] = {page.nearest, page.texture};
        glDeleteTextures(2, names);
    }
    free(font->pages.items);
    free(font->glyphs);
    free(font->layout.glyphs.items);
    free(font->upload);
    free(font->fallbacks.items);
    close_font_core(&font->core);
    free(font);
}

void free_font(FontFace *font) {
    if (font == nullptr) {
        return;
    }
    assert(font_loaded(font) && "free_font() of a font that is not loaded: freed twice?");
    for (uint64_t i = 0; i < loaded_fonts.count; i++) {
        if (loaded_fonts.items[i] == font) {
            loaded_fonts.items[i] = loaded_fonts.items[loaded_fonts.count - 1];
            loaded_fonts.count -= 1;
            break;
        }
    }
    // No font keeps a freed one as its fallback.
    for (uint64_t i = 0; i < loaded_fonts.count; i++) {
        GrowList<FontFace *> &fallbacks = loaded_fonts.items[i]->fallbacks;
        uint64_t kept = 0;
        for (uint64_t j = 0; j < fallbacks.count; j++) {
            if (fallbacks.items[j] != font) {
                fallbacks.items[kept++] = fallbacks.items[j];
            }
        }
        fallbacks.count = kept;
    }
    release_font(font);
}

// What the box means to the layout, or false when it holds a NaN or an infinity.
static bool paragraph_style(TextBox box, ParagraphStyle *style) {
    if (!std::isfinite(box.width) || !std::isfinite(box.line_spacing)) {
        return false;
    }
    *style = ParagraphStyle{box.width, box.align, box.line_spacing == 0.0f ? 1.0f : box.line_spacing,
                            false};
    return true;
}

ParagraphSize measure_paragraph(FontFace *font, const char *utf8, TextBox box) {
    assert(font != NULL && utf8 != NULL &&
           "measure_paragraph() needs a font from load_font() and a string");
    assert(font_loaded(font) && "measure_paragraph() with a freed font, load it again");
    ParagraphStyle style;
    if (!paragraph_style(box, &style)) {
        return ParagraphSize{};
    }
    lay_out_chain(font, utf8, style);
    float height = static_cast<float>(font->layout.lines) * font->core.line_height *
                   style.line_spacing;
    return ParagraphSize{Vector2{font->layout.width, height}, font->layout.lines};
}

// Crisp as draw_text: the origin rounded once, each glyph's offset from it on its own.
void draw_paragraph(FontFace *font, const char *utf8, Vector2 position, TextBox box,
                    Vector4 tint) {
    if (sprite_batch == nullptr) {
        draw_sprite_trans(0, Rect{}, MatrixIdentity(), tint); // the sprites' set-up assertion
    }
    assert(font != NULL && utf8 != NULL &&
           "draw_paragraph() needs a font from load_font() and a string");
    assert(font_loaded(font) && "draw_paragraph() with a freed font, load it again");
    ParagraphStyle style;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) ||
        !paragraph_style(box, &style)) {
        return;
    }
    lay_out_chain(font, utf8, style);
    float origin_x = std::round(position.x), origin_y = std::round(position.y);
    queue_chain_layout(font->layout, tint, true,
                       [&](const PlacedGlyph &placed, const GlyphSlot &slot, Vector2 corners[4]) {
                           Vector2 corner = crisp_bitmap_corner(placed, slot);
                           box_corners(origin_x + corner.x, origin_y + corner.y, slot, corners);
                       });
}
