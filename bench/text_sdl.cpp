// The SDL2_ttf peer of the text benchmark, on SDL2's OpenGL renderer (sdl_peer.h), timed from the
// clear to glFinish after SDL_RenderFlush with the present outside the clock. Forms:
//   usual         every line rendered to a surface (TTF_RenderUTF8_Blended), made a texture,
//                 copied and destroyed, every frame: what SDL2_ttf's documentation shows
//   glyphs        one texture per glyph, made the first time the glyph is drawn and kept; each
//                 frame copies glyph by glyph at the font's advances and kerning
//   cached-lines  (static text only) every line rendered once; each frame copies the textures
#include "sdl_peer.h"
#include "text_scene.h"

#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct Glyph {
    // Null when the font gave no surface for the character; draw_frame then skips the copy but
    // still moves on by the advance.
    SDL_Texture *texture;
    int width, height, advance;
};

struct Peer {
    SDL_Renderer *renderer;
    TTF_Font *font;
    // Holds glFinish, fetched through SDL at run time, so that draw_frame can wait for the GPU
    // inside the timed span.
    void (*finish)();
    // Filled by glyph_of as characters first turn up, keyed by character code.
    std::map<uint32_t, Glyph> glyphs;
    std::vector<SDL_Texture *> lines; // cached-lines
};

const SDL_Color white = {255, 255, 255, 255};

// Reads the surface without freeing it, so the caller still owns it and must also see that the
// returned texture is destroyed. Blending lets the text's transparent surroundings leave the
// background visible.
SDL_Texture *texture_of(SDL_Renderer *renderer, SDL_Surface *surface) {
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

void copy_whole(SDL_Renderer *renderer, SDL_Texture *texture, int x, int y) {
    int w = 0, h = 0;
    // The size comes from the texture itself, so the copy is one to one and the text is never
    // scaled.
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    SDL_Rect dst = {x, y, w, h};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

const Glyph &glyph_of(Peer *peer, uint32_t c) {
    auto found = peer->glyphs.find(c);
    if (found != peer->glyphs.end()) {
        return found->second;
    }
    // Zeroed so that a character without a surface is stored with a null texture; later lookups
    // find that entry and don't try to render it again.
    Glyph glyph{};
    int minx, maxx, miny, maxy;
    TTF_GlyphMetrics32(peer->font, c, &minx, &maxx, &miny, &maxy, &glyph.advance);
    SDL_Surface *surface = TTF_RenderGlyph32_Blended(peer->font, c, white);
    if (surface != nullptr) {
        glyph.texture = texture_of(peer->renderer, surface);
        glyph.width = surface->w;
        glyph.height = surface->h;
        SDL_FreeSurface(surface);
    }
    // The assignment yields the map's own element, not the local. References into a std::map
    // survive later insertions, so the returned one stays good as more glyphs are added.
    return peer->glyphs[c] = glyph;
}

void draw_frame(Peer *peer, const text_scene::Options &o, long frame, int line_skip,
                unsigned long long *glyphs) {
    SDL_SetRenderDrawColor(peer->renderer, 0, 0, 0, 255);
    SDL_RenderClear(peer->renderer);
    char line[128];
    *glyphs = 0;
    for (int i = 0; i < text_scene::lines_of(o); i++) {
        int x = int(text_scene::left), y = int(text_scene::top) + i * line_skip;
        text_scene::make_line(o, i, frame, line);
        *glyphs += strlen(line);
        if (o.form == "cached-lines") {
            copy_whole(peer->renderer, peer->lines[size_t(i)], x, y);
        } else if (o.form == "glyphs") {
            // Zero marks the start of a line, where there is no pair to kern.
            uint32_t previous = 0;
            for (const char *c = line; *c != '\0'; c++) {
                uint32_t code = uint8_t(*c);
                if (previous != 0) {
                    // Kerning shifts the pen before the glyph is placed, and the advance follows
                    // after it, so both carry over to the rest of the line.
                    x += TTF_GetFontKerningSizeGlyphs32(peer->font, previous, code);
                }
                const Glyph &glyph = glyph_of(peer, code);
                if (glyph.texture != nullptr) {
                    SDL_Rect dst = {x, y, glyph.width, glyph.height};
                    SDL_RenderCopy(peer->renderer, glyph.texture, nullptr, &dst);
                }
                x += glyph.advance;
                previous = code;
            }
        } else {
            SDL_Surface *surface = TTF_RenderUTF8_Blended(peer->font, line, white);
            SDL_Texture *texture = texture_of(peer->renderer, surface);
            copy_whole(peer->renderer, texture, x, y);
            SDL_DestroyTexture(texture);
            SDL_FreeSurface(surface);
        }
    }
    // SDL queues render commands, so they must be flushed to OpenGL before glFinish can wait for
    // them; the other way round, the clock could stop with work still queued.
    SDL_RenderFlush(peer->renderer);
    peer->finish();
}

} // namespace

int main(int argc, char **argv) {
    text_scene::Options options = text_scene::parse_options(argc, argv);
    // These textures are made once, from frame 0, while the full screen's digits depend on the
    // frame number and would go stale.
    if (options.form == "cached-lines" && options.scene != "hud") {
        fprintf(stderr, "cached-lines draws static text only\n");
        return 2;
    }
    SDL_Window *window = nullptr;
    Peer peer{};
    peer.renderer =
        sdl_peer::open_renderer("sdl-bench-text", text_scene::width, text_scene::height, &window);
    if (peer.renderer == nullptr || TTF_Init() != 0) {
        return 1;
    }
    peer.font = TTF_OpenFont(text_scene::font_path, text_scene::pixel_size);
    if (peer.font == nullptr) {
        fprintf(stderr, "TTF_OpenFont: %s\n", TTF_GetError());
        return 1;
    }
    printf("INFO sdl_ttf=%d.%d.%d\n", SDL_TTF_MAJOR_VERSION, SDL_TTF_MINOR_VERSION,
           SDL_TTF_PATCHLEVEL);
    // Looked up only after open_renderer has succeeded, so that the OpenGL renderer already
    // exists.
    peer.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    const int line_skip = TTF_FontLineSkip(peer.font);
    if (options.form == "cached-lines") {
        char line[128];
        for (int i = 0; i < text_scene::lines_of(options); i++) {
            text_scene::make_line(options, i, 0, line);
            SDL_Surface *surface = TTF_RenderUTF8_Blended(peer.font, line, white);
            // Pushed in line order, since draw_frame picks the texture by line index.
            peer.lines.push_back(texture_of(peer.renderer, surface));
            SDL_FreeSurface(surface);
        }
    }

    std::vector<double> frame_ms;
    unsigned long long glyphs = 0;
    for (int frame = 0; frame < options.warmup + options.frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        draw_frame(&peer, options, frame, line_skip, &glyphs);
        auto end = std::chrono::steady_clock::now();
        // With the defaults of 10 warm-up and 60 measured frames, frames 0 to 9 are drawn but not
        // recorded, and 10 to 69 are.
        if (frame >= options.warmup) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        SDL_RenderPresent(peer.renderer);
        SDL_PumpEvents();
    }
    // Carries on the numbering, 70 with the defaults, so the counted frame has fresh digits too.
    // draw_frame resets the glyph count, so the result reports this one frame's glyphs, not a
    // running total.
    long last = options.warmup + options.frames;
    sdl_peer::GlCounts counts =
        sdl_peer::counted([&] { draw_frame(&peer, options, last, line_skip, &glyphs); });
    text_scene::print_result("sdl", options, frame_ms, counts.draws, glyphs);
    // The font must be closed before TTF_Quit. The cached glyph and line textures aren't destroyed
    // one by one, because SDL_DestroyRenderer frees the textures that belong to it.
    TTF_CloseFont(peer.font);
    TTF_Quit();
    SDL_DestroyRenderer(peer.renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
