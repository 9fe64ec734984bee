// The SDL2 peer of the bunnymark: the same world (examples/bunnies.h: bunnies, physics, seed),
// the same sheet and tints, drawn by SDL's 2D renderer on its OpenGL driver (batching on, vsync
// off, nearest sampling, SDL's default). Forms: geometry, one SDL_RenderGeometry per frame with
// per-vertex tints (SDL's fastest); copy, SDL_SetTextureColorMod and SDL_RenderCopyF per bunny
// (the usual way). A frame is timed from the physics to glFinish, the present outside the clock.
#include "bunnies.h"
#include "bunnymark_peer.h"
#include "sdl_peer.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

struct Peer {
    SDL_Renderer *renderer;
    SDL_Texture *sheet;
    std::vector<bunnies::Bunny> bunnies;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool geometry;
    void (*finish)();
};

void draw_frame(Peer *peer, bunnies::Random *random) {
    bunnies::move(peer->bunnies.data(), peer->bunnies.size(), random);
    SDL_Renderer *renderer = peer->renderer;
    SDL_SetRenderDrawColor(renderer, 51, 76, 76, 255);
    SDL_RenderClear(renderer);
    const float side = bunnies::bunny_side, frame_u = 1.0f / bunnies::frame_count;
    if (peer->geometry) {
        SDL_Vertex *v = peer->vertices.data();
        for (size_t i = 0; i < peer->bunnies.size(); i++) {
            const bunnies::Bunny &b = peer->bunnies[i];
            SDL_Color tint{b.tint[0], b.tint[1], b.tint[2], b.tint[3]};
            float u0 = static_cast<float>(i % bunnies::frame_count) * frame_u, u1 = u0 + frame_u;
            float l = b.x, t = b.y, r = b.x + side, bottom = b.y + side;
            v[0] = SDL_Vertex{{l, t}, tint, {u0, 0.0f}};
            v[1] = SDL_Vertex{{r, t}, tint, {u1, 0.0f}};
            v[2] = SDL_Vertex{{r, bottom}, tint, {u1, 1.0f}};
            v[3] = SDL_Vertex{{l, bottom}, tint, {u0, 1.0f}};
            v += 4;
        }
        SDL_RenderGeometry(renderer, peer->sheet, peer->vertices.data(),
                           static_cast<int>(peer->vertices.size()), peer->indices.data(),
                           static_cast<int>(peer->indices.size()));
    } else {
        for (size_t i = 0; i < peer->bunnies.size(); i++) {
            const bunnies::Bunny &b = peer->bunnies[i];
            SDL_Rect source{static_cast<int>(i % bunnies::frame_count) * static_cast<int>(side), 0,
                            static_cast<int>(side), static_cast<int>(side)};
            SDL_FRect target{b.x, b.y, side, side};
            SDL_SetTextureColorMod(peer->sheet, b.tint[0], b.tint[1], b.tint[2]);
            SDL_RenderCopyF(renderer, peer->sheet, &source, &target);
        }
    }
    SDL_RenderFlush(renderer);
    peer->finish();
}

} // namespace

int main(int argc, char **argv) {
    bunnymark_peer::Options options = bunnymark_peer::parse_options(argc, argv);
    if (options.form != "geometry" && options.form != "copy") {
        fprintf(stderr, "--form must be geometry or copy\n");
        return 2;
    }
    // SDL's renderer draws its batch as one list of triangles; with its default 16-bit depth
    // buffer instead of none, this peer measured the same.
    SDL_Window *window = nullptr;
    Peer peer{};
    peer.renderer =
        sdl_peer::open_renderer("sdl bunnymark", static_cast<int>(bunnies::world_width),
                                static_cast<int>(bunnies::world_height), &window);
    if (peer.renderer == nullptr) {
        return 1;
    }
    peer.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    peer.geometry = options.form == "geometry";

    int width = 0, height = 0;
    uint8_t *pixels = bunnymark_peer::load_sheet(&width, &height);
    peer.sheet = SDL_CreateTexture(peer.renderer, SDL_PIXELFORMAT_ABGR8888,
                                   SDL_TEXTUREACCESS_STATIC, width, height);
    SDL_UpdateTexture(peer.sheet, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(peer.sheet, SDL_BLENDMODE_BLEND);
    stbi_image_free(pixels);

    bunnies::Random random = bunnies::Random::seeded(options.seed);
    peer.bunnies.reserve(options.bunnies);
    for (uint64_t i = 0; i < options.bunnies; i++) {
        peer.bunnies.push_back(bunnies::spawn(&random));
    }
    if (peer.geometry) {
        peer.vertices.resize(options.bunnies * 4);
        peer.indices.reserve(options.bunnies * 6);
        for (uint64_t q = 0; q < options.bunnies; q++) {
            int base = static_cast<int>(q * 4);
            for (int i : {0, 1, 2, 0, 2, 3}) {
                peer.indices.push_back(base + i);
            }
        }
    }

    std::vector<double> frame_ms;
    for (uint64_t frame = 0; frame < bunnymark_peer::warmup_frames + options.frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        draw_frame(&peer, &random);
        auto end = std::chrono::steady_clock::now();
        if (frame >= bunnymark_peer::warmup_frames) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        SDL_RenderPresent(peer.renderer);
        SDL_PumpEvents();
    }

    // One more frame, its draw calls counted.
    sdl_peer::GlCounts counts = sdl_peer::counted([&] { draw_frame(&peer, &random); });
    bunnymark_peer::print_summary(options.bunnies, frame_ms, counts.draws);
    SDL_DestroyRenderer(peer.renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
