// The SDL2 peer of the frame benchmark: the same scenes through SDL's 2D renderer on its OpenGL
// driver (batching on, vsync off), timed from the clear to glFinish with the present outside the
// clock. Forms: geometry (one SDL_RenderGeometry for every quad), fillrect (one
// SDL_RenderFillRectF per quad), copy (one SDL_RenderCopyF per quad), geometry-per-texture (one
// SDL_RenderGeometry per run of quads sharing a texture). Sprite scenes' sheet cells are source
// rectangles (copy) or texture coordinates (geometry forms); SDL samples nearest by default.
#include "scene.h"
#include "sdl_peer.h"

#include <string>
#include <vector>

namespace {

// What outlives a single frame: main fills textures, indices and finish once before timing starts,
// and draw_frame only rewrites vertices.
struct Peer {
    SDL_Renderer *renderer;
    std::vector<SDL_Texture *> textures;
    std::vector<SDL_Vertex> vertices;
    // Six entries per quad for the whole scene. A shorter run of quads uses just the front of this
    // list, because its vertices also start at 0.
    std::vector<int> indices;
    void (*finish)();
};

// The sheet cell a sprite shows, in texels.
SDL_Rect cell_rect(int cell) {
    int x = 0, y = 0;
    scene::sheet_cell_origin(cell, &x, &y);
    return SDL_Rect{x, y, scene::sheet_cell, scene::sheet_cell};
}

// Four vertices of a quad, appended; a sheet cell's texture coordinates when it shows one.
void append_quad(std::vector<SDL_Vertex> *out, const scene::Quad &q) {
    SDL_Color colour{q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]};
    float l = q.left, t = q.top, r = q.left + q.side, b = q.top + q.side;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    // A negative cell means the quad shows no sheet cell, so its coordinates stay at 0 to 1 and
    // span the whole texture.
    if (q.cell >= 0) {
        SDL_Rect cell = cell_rect(q.cell);
        const float texel = 1.0f / scene::sheet_side;
        u0 = cell.x * texel, v0 = cell.y * texel;
        u1 = (cell.x + cell.w) * texel, v1 = (cell.y + cell.h) * texel;
    }
    // The corners go clockwise from the top left; the index pattern built in main relies on this
    // order.
    out->push_back(SDL_Vertex{{l, t}, colour, {u0, v0}});
    out->push_back(SDL_Vertex{{r, t}, colour, {u1, v0}});
    out->push_back(SDL_Vertex{{r, b}, colour, {u1, v1}});
    out->push_back(SDL_Vertex{{l, b}, colour, {u0, v1}});
}

void draw_frame(Peer *peer, const scene::Scene &s, const std::string &form) {
    SDL_Renderer *renderer = peer->renderer;
    // The fillrect form leaves the last quad's colour set, so black has to be set again before
    // each clear.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (form == "geometry") {
        // Clearing keeps the capacity main reserved, so refilling does not allocate inside the
        // timed frame.
        peer->vertices.clear();
        for (const scene::Quad &q : s.quads) {
            append_quad(&peer->vertices, q);
        }
        SDL_RenderGeometry(renderer, nullptr, peer->vertices.data(), static_cast<int>(peer->vertices.size()),
                           peer->indices.data(), static_cast<int>(s.quads.size() * 6));
    } else if (form == "fillrect") {
        for (const scene::Quad &q : s.quads) {
            SDL_SetRenderDrawColor(renderer, q.rgba[0], q.rgba[1], q.rgba[2], q.rgba[3]);
            SDL_FRect rect{q.left, q.top, q.side, q.side};
            SDL_RenderFillRectF(renderer, &rect);
        }
    } else if (form == "copy") {
        for (const scene::Quad &q : s.quads) {
            SDL_FRect rect{q.left, q.top, q.side, q.side};
            // A null source copies the whole texture, so the empty rectangle made for a quad
            // without a cell is never passed on.
            SDL_Rect source = q.cell >= 0 ? cell_rect(q.cell) : SDL_Rect{};
            SDL_RenderCopyF(renderer, peer->textures[static_cast<size_t>(q.texture)],
                            q.cell >= 0 ? &source : nullptr, &rect);
        }
    } else if (form == "geometry-per-texture") {
        size_t first = 0;
        while (first < s.quads.size()) {
            size_t last = first;
            peer->vertices.clear();
            // Only neighbouring quads merge, which keeps the scene's drawing order. Textures 0, 0,
            // 1, 0 give three calls with 12, 6 and 6 indices. The first quad always matches
            // itself, so each run advances by at least one.
            while (last < s.quads.size() && s.quads[last].texture == s.quads[first].texture) {
                append_quad(&peer->vertices, s.quads[last]);
                last++;
            }
            SDL_RenderGeometry(renderer, peer->textures[static_cast<size_t>(s.quads[first].texture)],
                               peer->vertices.data(), static_cast<int>(peer->vertices.size()),
                               peer->indices.data(), static_cast<int>((last - first) * 6));
            first = last;
        }
    }
    // With batching on, SDL holds commands back. Without this flush, glFinish could return before
    // the frame's draws were issued, and their cost would land in the present, outside the clock.
    SDL_RenderFlush(renderer);
    peer->finish();
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    scene::Scene s = scene::scene_from_options(options);
    SDL_Window *window = nullptr;
    Peer peer{};
    peer.renderer = sdl_peer::open_renderer("sdl-bench", scene::width, scene::height, &window);
    if (peer.renderer == nullptr) {
        return 1;
    }
    // Looked up only after the renderer exists, since SDL needs an OpenGL library loaded to
    // resolve the name.
    peer.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    // This mode covers filled rectangles and geometry without a texture; each texture carries its
    // own blend mode, set below.
    SDL_SetRenderDrawBlendMode(peer.renderer, SDL_BLENDMODE_BLEND); // vantrel always blends
    if (s.sheet) {
        SDL_Texture *texture = SDL_CreateTexture(peer.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                                 scene::sheet_side, scene::sheet_side);
        SDL_UpdateTexture(texture, nullptr, scene::sheet_pixels().data(), scene::sheet_side * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        peer.textures.push_back(texture);
    } else if (s.textured) {
        // Textures are pushed in order of t, so a quad's texture number is directly its index in
        // peer.textures.
        for (int t = 0; t < scene::max_textures; t++) {
            SDL_Texture *texture = SDL_CreateTexture(peer.renderer, SDL_PIXELFORMAT_ABGR8888,
                                                     SDL_TEXTUREACCESS_STATIC, scene::texture_side,
                                                     scene::texture_side);
            std::vector<uint8_t> pixels(scene::texture_side * scene::texture_side * 4);
            for (size_t p = 0; p < pixels.size(); p += 4) {
                scene::texture_colour(t, &pixels[p]);
            }
            SDL_UpdateTexture(texture, nullptr, pixels.data(), scene::texture_side * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            peer.textures.push_back(texture);
        }
    }
    peer.vertices.reserve(s.quads.size() * 4);
    for (size_t q = 0; q < s.quads.size(); q++) {
        int base = static_cast<int>(q * 4);
        // Two triangles share the diagonal from top left to bottom right. Quad 2 has base 8 and
        // gives 8, 9, 10 and 8, 10, 11.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            peer.indices.push_back(base + i);
        }
    }

    std::vector<double> frame_ms = scene::time_frames(
        options, [&] { draw_frame(&peer, s, options.form); },
        [&] {
            SDL_RenderPresent(peer.renderer);
            SDL_PumpEvents();
        });

    // This extra frame is not presented, so the reads below see it; after a present the back
    // buffer's contents are no longer defined.
    sdl_peer::GlCounts counts = sdl_peer::counted([&] { draw_frame(&peer, s, options.form); });
    std::vector<uint8_t> pixels;
    for (auto [x, y] : scene::sample_points(s)) {
        // SDL counts rows from the top, as the scene does, so y needs no flip here.
        SDL_Rect rect{x, y, 1, 1};
        uint8_t rgba[4] = {0, 0, 0, 0};
        SDL_RenderReadPixels(peer.renderer, &rect, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    scene::print_result("sdl", options, frame_ms, counts.draws, counts.binds, pixels);
    // Destroying the renderer also frees its textures, so they are not destroyed one by one; it
    // goes before the window it draws to.
    SDL_DestroyRenderer(peer.renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
