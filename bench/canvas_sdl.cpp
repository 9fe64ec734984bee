// The SDL2 peer of the canvas benchmark (scenes in canvas_peer.h), on SDL's OpenGL renderer set up
// as in sdl_peer.h. Forms: geometry, one SDL_RenderGeometry per texture and frame with per-vertex
// colours (SDL's fastest); copy, SDL_RenderCopyF per sprite with its colour and alpha mods (the
// usual way). Particles use SDL_BLENDMODE_ADD, the opaque fill SDL_BLENDMODE_NONE (as SDL sets it
// for a surface without alpha), the bunnies SDL_SetRenderTarget into a 400x300 texture. A frame
// is timed from the clear to glFinish, the present outside the clock.
#include "bunnymark_peer.h"
#include "canvas_peer.h"
#include "sdl_peer.h"

#include <vector>

namespace {

// One textured rectangle in the form both drawing paths take: the box in pixels of the current
// render target, the source in pixels of the texture. draw_sprites turns the source into 0 to 1
// coordinates for geometry and hands it to SDL unchanged for copy.
struct Sprite {
    SDL_FRect box;
    SDL_Rect source;
    SDL_Color colour;
};

// The row pitch of width * 4 means the pixels must be tightly packed, four bytes each. The blend
// mode is stored on the texture, so both forms draw with it without setting it again.
SDL_Texture *texture_of(SDL_Renderer *renderer, int width, int height, const uint8_t *rgba,
                        SDL_BlendMode mode) {
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
    SDL_UpdateTexture(texture, nullptr, rgba, width * 4);
    SDL_SetTextureBlendMode(texture, mode);
    return texture;
}

// One texture's sprites in one form.
void draw_sprites(SDL_Renderer *renderer, SDL_Texture *texture, int texture_width, int texture_height,
                  const std::vector<Sprite> &sprites, bool geometry, std::vector<SDL_Vertex> *vertices,
                  std::vector<int> *indices) {
    // Geometry rewrites the vertices on each call but only reads the indices. The caller must have
    // sized them for at least four vertices and six indices per sprite, as the counts passed to
    // SDL come from the sprites.
    if (geometry) {
        SDL_Vertex *v = vertices->data();
        for (const Sprite &s : sprites) {
            // The cast comes before the division, since integer division would turn 8 / 16 into 0
            // instead of 0.5.
            float u0 = float(s.source.x) / texture_width, u1 = float(s.source.x + s.source.w) / texture_width;
            float v0 = float(s.source.y) / texture_height, v1 = float(s.source.y + s.source.h) / texture_height;
            float l = s.box.x, t = s.box.y, r = s.box.x + s.box.w, b = s.box.y + s.box.h;
            v[0] = SDL_Vertex{{l, t}, s.colour, {u0, v0}};
            v[1] = SDL_Vertex{{r, t}, s.colour, {u1, v0}};
            v[2] = SDL_Vertex{{r, b}, s.colour, {u1, v1}};
            v[3] = SDL_Vertex{{l, b}, s.colour, {u0, v1}};
            v += 4;
        }
        SDL_RenderGeometry(renderer, texture, vertices->data(), static_cast<int>(sprites.size() * 4),
                           indices->data(), static_cast<int>(sprites.size() * 6));
    } else {
        for (const Sprite &s : sprites) {
            // The mods are state of the texture, not arguments of the copy, so they are set before
            // each one; otherwise a sprite would take the colour of the one before it.
            SDL_SetTextureColorMod(texture, s.colour.r, s.colour.g, s.colour.b);
            SDL_SetTextureAlphaMod(texture, s.colour.a);
            SDL_RenderCopyF(renderer, texture, &s.source, &s.box);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    canvas_peer::Options options = canvas_peer::parse_options(argc, argv);
    if (options.form != "geometry" && options.form != "copy") {
        fprintf(stderr, "--form must be geometry or copy\n");
        return 2;
    }
    const bool geometry = options.form == "geometry";
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = sdl_peer::open_renderer("sdl canvas", canvas_peer::width, canvas_peer::height, &window);
    if (renderer == nullptr) {
        return 1;
    }
    // Looked up after the renderer is open, because SDL needs its OpenGL library loaded to resolve
    // the name.
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));

    std::vector<Sprite> sprites;
    SDL_Texture *texture = nullptr, *target = nullptr;
    int texture_width = 0, texture_height = 0;
    std::vector<bunnies::Bunny> bunny_list;
    // One generator both spawns the bunnies and moves them, so the world depends on the order of
    // these calls as well as on the seed.
    bunnies::Random random = bunnies::Random::seeded(bunnies::default_seed);
    if (options.scene == "particles") {
        std::vector<uint8_t> spot = canvas_peer::spot_pixels();
        texture_width = texture_height = canvas_peer::spot_side;
        texture = texture_of(renderer, texture_width, texture_height, spot.data(), SDL_BLENDMODE_ADD);
        for (const canvas_peer::Particle &p : canvas_peer::particles(options.n)) {
            sprites.push_back(Sprite{{p.left, p.top, float(canvas_peer::spot_side), float(canvas_peer::spot_side)},
                                     {0, 0, canvas_peer::spot_side, canvas_peer::spot_side},
                                     {p.rgba[0], p.rgba[1], p.rgba[2], p.rgba[3]}});
        }
    } else if (options.scene == "target-bunnies") {
        uint8_t *pixels = bunnymark_peer::load_sheet(&texture_width, &texture_height);
        texture = texture_of(renderer, texture_width, texture_height, pixels, SDL_BLENDMODE_BLEND);
        stbi_image_free(pixels);
        for (int i = 0; i < options.n; i++) {
            bunny_list.push_back(bunnies::spawn(&random));
        }
        // Only the count matters here: the vertices and indices below are sized from it, and
        // draw_frame fills in the sprites before drawing them.
        sprites.resize(bunny_list.size());
        // Only a texture with target access can be rendered into. A target that isn't null also
        // tells draw_frame and the sampling below that this is the bunny scene.
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                   canvas_peer::target_width, canvas_peer::target_height);
    } else {
        scene::Scene fill = canvas_peer::opaque_fill();
        std::vector<uint8_t> rgba(scene::texture_side * scene::texture_side * 4);
        for (size_t p = 0; p < rgba.size(); p += 4) {
            scene::texture_colour(0, &rgba[p]);
        }
        texture_width = texture_height = scene::texture_side;
        texture = texture_of(renderer, texture_width, texture_height, rgba.data(), SDL_BLENDMODE_NONE);
        for (const scene::Quad &q : fill.quads) {
            sprites.push_back(Sprite{{q.left, q.top, q.side, q.side}, {0, 0, scene::texture_side, scene::texture_side},
                                     {255, 255, 255, 255}});
        }
    }
    std::vector<SDL_Vertex> vertices(sprites.size() * 4);
    std::vector<int> indices;
    for (size_t q = 0; q < sprites.size(); q++) {
        // Two triangles share the diagonal from corner 0 to corner 2. Sprite 2 starts at vertex 8
        // and gets 8, 9, 10, 8, 10, 11.
        for (int i : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(static_cast<int>(q * 4) + i);
        }
    }

    // Each call advances the bunnies by one step, warm-up and counted frames included.
    auto draw_frame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (target != nullptr) {
            bunnies::move(bunny_list.data(), bunny_list.size(), &random);
            const float side = bunnies::bunny_side;
            for (size_t i = 0; i < bunny_list.size(); i++) {
                const bunnies::Bunny &b = bunny_list[i];
                int frame = static_cast<int>(i % bunnies::frame_count);
                // The target is half the window each way: a bunny at x 600 is drawn at 300 here
                // and lands at 600 again when the target is stretched.
                sprites[i] = Sprite{{b.x * 0.5f, b.y * 0.5f, side * 0.5f, side * 0.5f},
                                    {frame * int(side), 0, int(side), int(side)},
                                    {b.tint[0], b.tint[1], b.tint[2], b.tint[3]}};
            }
            SDL_SetRenderTarget(renderer, target);
            SDL_SetRenderDrawColor(renderer, 51, 76, 76, 255);
            SDL_RenderClear(renderer);
            draw_sprites(renderer, texture, texture_width, texture_height, sprites, geometry, &vertices, &indices);
            // The window must be the render target again before the copy, which reads the target
            // texture and, with both rectangles null, stretches all of it over the whole window.
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, target, nullptr, nullptr);
        } else {
            draw_sprites(renderer, texture, texture_width, texture_height, sprites, geometry, &vertices, &indices);
        }
        // SDL batches its draws, so they are pushed to OpenGL first; otherwise glFinish could
        // return before they were even submitted, and the time would miss them.
        SDL_RenderFlush(renderer);
        finish();
    };

    std::vector<double> frame_ms = canvas_peer::timed_frames(options, draw_frame, [&] {
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    });
    // This extra frame is not presented, so its pixels are still in the back buffer for the reads
    // below.
    sdl_peer::GlCounts counts = sdl_peer::counted(draw_frame);
    // The sprites last drawn, as the window shows them after that frame.
    std::vector<std::pair<float, float>> corners;
    float side = 0;
    if (target != nullptr) {
        // The sprites hold half-size boxes in the target, so the window corners come from the
        // bunnies themselves, already moved by the counted frame.
        for (const bunnies::Bunny &b : bunny_list) corners.push_back({b.x, b.y});
        side = bunnies::bunny_side;
    } else {
        for (const Sprite &sprite : sprites) corners.push_back({sprite.box.x, sprite.box.y});
        // The sprites of these scenes share one size, so the first stands for all of them. With no
        // sprites there are no corners, and nothing is sampled.
        side = sprites.empty() ? 0 : sprites[0].box.w;
    }
    std::vector<uint8_t> pixels;
    for (auto [x, y] : canvas_peer::sample_points(corners, side)) {
        uint8_t rgba[4];
        SDL_Rect one{x, y, 1, 1};
        // Reads from the current render target, which draw_frame has left as the window. The pitch
        // is 4 because the rectangle is a single pixel.
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    canvas_peer::print_result("sdl", options, frame_ms, counts.draws, pixels);
    // Destroying the renderer also frees its textures, so the sheet and the target need no calls
    // of their own.
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
