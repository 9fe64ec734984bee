// The SDL2 peer of the floors benchmark (scenes in floors_scene.h), on SDL's OpenGL renderer set
// up as in sdl_peer.h, each scene in SDL2's best form for it: the text in SDL2_ttf's usual form
// (each line rendered to a surface with TTF_RenderUTF8_Blended, made a texture, copied and
// destroyed, every frame); the particles as one SDL_RenderGeometry without a texture under
// SDL_BLENDMODE_ADD (no texel fetched); the opaque fill and the one-pixel regions as one
// SDL_RenderGeometry of their texture (SDL_BLENDMODE_NONE for the opaque one). A frame is timed
// from the clear to glFinish after SDL_RenderFlush, the present outside the clock.
#include "floors_scene.h"
#include "sdl_peer.h"
#include "text_scene.h"

#include <SDL2/SDL_ttf.h>

#include <cstring>
#include <vector>

int main(int argc, char **argv) {
    scene::Options options = floors_scene::parse_options(argc, argv);
    bool text = options.scene == "text-past-edge";
    // Each scene accepts exactly one form, and a wrong one ends the program before a window is
    // opened.
    if (options.form != (text ? "usual" : "geometry")) {
        std::fprintf(stderr, "--form must be %s for %s\n", text ? "usual" : "geometry",
                     options.scene.c_str());
        return 2;
    }
    auto [width, height] = floors_scene::window_size(options.scene);
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = sdl_peer::open_renderer("sdl-bench-floors", width, height, &window);
    if (renderer == nullptr || TTF_Init() != 0) {
        return 1;
    }
    // Looked up only after the renderer exists, since SDL resolves GL functions through a current
    // context.
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));

    // What stays null or empty here steers the later code: a null texture means solid particles,
    // and the text scene's empty sprite list yields no vertices, no indices and no sample points.
    TTF_Font *font = nullptr;
    std::vector<floors_scene::Sprite> sprites;
    SDL_Texture *texture = nullptr;
    int side = 0;
    if (text) {
        font = TTF_OpenFont(floors_scene::font_path, floors_scene::text_pixel_size);
        if (font == nullptr) {
            std::fprintf(stderr, "TTF_OpenFont: %s\n", TTF_GetError());
            return 1;
        }
    } else {
        sprites = floors_scene::sprites(options.scene);
    }
    if (options.scene == "opaque-rgb" || options.scene == "pixel-regions") {
        std::vector<uint8_t> rgba = floors_scene::texture_pixels(options.scene, &side);
        // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory
        // as R, G, B, A, the order texture_pixels writes. A row is side * 4 bytes.
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                    side, side);
        SDL_UpdateTexture(texture, nullptr, rgba.data(), side * 4);
        SDL_SetTextureBlendMode(texture, options.scene == "opaque-rgb" ? SDL_BLENDMODE_NONE
                                                                       : SDL_BLENDMODE_BLEND);
    }
    std::vector<SDL_Vertex> vertices(sprites.size() * 4);
    std::vector<int> indices;
    // Two triangles share the diagonal of each quad, so sprite 1 uses vertices 4, 5, 6 and 4, 6,
    // 7. The indices depend only on the number of sprites and are built once, outside the clock.
    for (size_t q = 0; q < sprites.size(); q++) {
        for (int i : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(static_cast<int>(q * 4) + i);
        }
    }

    text_scene::Options lines;
    lines.scene = "screen";
    long frame = 0;
    const SDL_Color white = {255, 255, 255, 255};
    auto draw_frame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (text) {
            char line[128];
            for (int i = 0; i < floors_scene::text_lines; i++) {
                // The frame number goes into the text, so the lines change from frame to frame and
                // their textures cannot be reused.
                text_scene::make_line(lines, i, frame, line);
                SDL_Surface *surface = TTF_RenderUTF8_Blended(font, line, white);
                SDL_Texture *texture_of_line = SDL_CreateTextureFromSurface(renderer, surface);
                SDL_SetTextureBlendMode(texture_of_line, SDL_BLENDMODE_BLEND);
                SDL_Rect dst = {int(floors_scene::text_left),
                                int(floors_scene::text_top + floors_scene::text_step * float(i)),
                                surface->w, surface->h};
                SDL_RenderCopy(renderer, texture_of_line, nullptr, &dst);
                SDL_DestroyTexture(texture_of_line);
                SDL_FreeSurface(surface);
            }
        } else {
            SDL_Vertex *v = vertices.data();
            const float cell = floors_scene::cell_side;
            for (const floors_scene::Sprite &s : sprites) {
                float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
                if (options.scene == "pixel-regions") {
                    // Turns the cell number into texture coordinates from 0 to 1. Cell 6 is column
                    // 2, row 1 of the 64-pixel sheet: u runs from 0.5 to 0.75 and v from 0.25 to
                    // 0.5.
                    u0 = cell * float(s.cell % floors_scene::sheet_cells_across) / float(side);
                    v0 = cell * float(s.cell / floors_scene::sheet_cells_across) / float(side);
                    u1 = u0 + cell / float(side);
                    v1 = v0 + cell / float(side);
                }
                SDL_Color c = {s.rgba[0], s.rgba[1], s.rgba[2], s.rgba[3]};
                float l = s.left, t = s.top, r = s.left + s.side, b = s.top + s.side;
                // Corners go top left, top right, bottom right, bottom left; the index pattern
                // relies on this order.
                v[0] = SDL_Vertex{{l, t}, c, {u0, v0}};
                v[1] = SDL_Vertex{{r, t}, c, {u1, v0}};
                v[2] = SDL_Vertex{{r, b}, c, {u1, v1}};
                v[3] = SDL_Vertex{{l, b}, c, {u0, v1}};
                v += 4;
            }
            // Without a texture SDL_RenderGeometry blends by the renderer's draw mode, with one by
            // the texture's own mode, which was set when it was created. So only the particles
            // need this.
            if (texture == nullptr) {
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_ADD);
            }
            SDL_RenderGeometry(renderer, texture, vertices.data(), int(vertices.size()),
                               indices.data(), int(indices.size()));
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        }
        // SDL queues its draws, so they are first handed to GL and then waited for; otherwise
        // glFinish could return before the queued work had even been issued.
        SDL_RenderFlush(renderer);
        finish();
        frame++;
    };

    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    });
    // Draws again after the timed frames, so the counting does not touch the timings. Nothing is
    // presented between this and the readback, as SDL treats the back buffer as invalid after a
    // present.
    sdl_peer::GlCounts counts = sdl_peer::counted(draw_frame);
    std::vector<uint8_t> pixels;
    for (auto [x, y] : floors_scene::sample_points(sprites)) {
        uint8_t rgba[4];
        SDL_Rect one{x, y, 1, 1};
        // SDL counts rows from the top here, so y needs no flip as it does with glReadPixels. The
        // pitch of 4 is a row of one pixel.
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    scene::print_result("sdl", options, frame_ms, counts.draws, counts.binds, pixels);
    // The font must be closed while SDL_ttf is still running, hence before TTF_Quit. The sheet or
    // fill texture goes with the renderer, which frees the textures it owns.
    if (font != nullptr) {
        TTF_CloseFont(font);
    }
    TTF_Quit();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
