// The SDL2_ttf peer of the paragraph benchmark, on SDL2's OpenGL renderer (sdl_peer.h): every
// frame the changing paragraph rendered by TTF_RenderUTF8_Blended_Wrapped at 400 px into a
// surface, made a texture, copied and destroyed, SDL2_ttf's own form for wrapped text; timed from
// the clear to glFinish after SDL_RenderFlush, the present outside the clock.
#include "paragraph_scene.h"
#include "sdl_peer.h"

#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <vector>

// Each loop pass builds, draws and presents one frame. Only passes after the warmup add a time to
// frame_ms, and one more frame after the loop supplies the draw count.
int main(int argc, char **argv) {
    text_scene::Options options = text_scene::parse_options(argc, argv);
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = sdl_peer::open_renderer("sdl-bench-paragraph", paragraph_scene::width,
                                                     paragraph_scene::height, &window);
    if (renderer == nullptr || TTF_Init() != 0) {
        return 1;
    }
    TTF_Font *font = TTF_OpenFont(text_scene::font_path, paragraph_scene::pixel_size);
    if (font == nullptr) {
        fprintf(stderr, "TTF_OpenFont: %s\n", TTF_GetError());
        return 1;
    }
    printf("INFO sdl_ttf=%d.%d.%d\n", SDL_TTF_MAJOR_VERSION, SDL_TTF_MINOR_VERSION,
           SDL_TTF_PATCHLEVEL);
    // The lookup needs the GL library that creating the renderer loads, so it comes after
    // open_renderer.
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    const SDL_Color white = {255, 255, 255, 255};
    unsigned long long glyphs = 0;
    auto draw_frame = [&](long frame) {
        std::string text = paragraph_scene::make_paragraph(frame);
        // Counts bytes, spaces included, for one frame rather than a running total: 24 sentences
        // of 80 bytes give 1920.
        glyphs = text.size();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Surface *surface = TTF_RenderUTF8_Blended_Wrapped(
            font, text.c_str(), white, static_cast<Uint32>(paragraph_scene::wrap_width));
        SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, surface);
        // Blended text keeps its antialiased edges in the alpha channel, so the copy has to blend.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_Rect dst = {int(paragraph_scene::left), int(paragraph_scene::top), surface->w,
                        surface->h};
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        // SDL may hold the clear and copy in its own queue; flushing hands them to GL, so that
        // finish() waits for this frame's work.
        SDL_RenderFlush(renderer);
        finish();
        SDL_DestroyTexture(texture);
        SDL_FreeSurface(surface);
    };
    std::vector<double> frame_ms;
    // With warmup 10 and frames 100, frames 0 to 109 are drawn and 10 to 109 recorded.
    for (int frame = 0; frame < options.warmup + options.frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        draw_frame(frame);
        auto end = std::chrono::steady_clock::now();
        if (frame >= options.warmup) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    }
    long last = options.warmup + options.frames;
    // The frame number continues from the loop, so this text is new too, and its cost stays out of
    // frame_ms.
    sdl_peer::GlCounts counts = sdl_peer::counted([&] { draw_frame(last); });
    text_scene::print_result("sdl", options, frame_ms, counts.draws, glyphs);
    // The font must be closed while SDL_ttf is still initialised.
    TTF_CloseFont(font);
    TTF_Quit();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
