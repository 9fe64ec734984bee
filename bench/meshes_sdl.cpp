// The SDL2 peer of the mesh benchmark (scenes in meshes_peer.h), on SDL's OpenGL renderer set up
// as in sdl_peer.h. Forms: geometry, one SDL_RenderGeometry of every sprite (or every visible
// tile) per frame, its vertices written anew each frame (SDL's fastest); copy, SDL_RenderCopyF
// per sprite or tile (the usual way). SDL has no camera: the tiles' screen places are computed
// here, and only the tiles the view shows are drawn, as a program would cull them. A frame is
// timed from the clear to glFinish, the present outside the clock.
#include "meshes_peer.h"
#include "sdl_peer.h"

#include <vector>

int main(int argc, char **argv) {
    meshes_peer::Options options = meshes_peer::parse_options(argc, argv);
    if (options.form != "geometry" && options.form != "copy") {
        fprintf(stderr, "--form must be geometry or copy\n");
        return 2;
    }
    const bool geometry = options.form == "geometry", is_static = options.scene == "static";
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = sdl_peer::open_renderer("sdl meshes", meshes_peer::width, meshes_peer::height, &window);
    if (renderer == nullptr) {
        return 1;
    }
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));

    int side = is_static ? scene::sheet_side : meshes_peer::tile_sheet_side;
    std::vector<uint8_t> rgba = is_static ? meshes_peer::sheet_pixels() : meshes_peer::tile_sheet_pixels();
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, side, side);
    SDL_UpdateTexture(texture, nullptr, rgba.data(), side * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    std::vector<meshes_peer::StaticSprite> sprites;
    if (is_static) {
        sprites = meshes_peer::static_sprites(options.n);
    }
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    const SDL_Color white = {255, 255, 255, 255};

    // One sprite: its screen box and its cell (left, top, size in texels).
    auto put = [&](float l, float t, float w, float h, int cx, int cy, int cs) {
        if (geometry) {
            float u0 = float(cx) / side, u1 = float(cx + cs) / side;
            float v0 = float(cy) / side, v1 = float(cy + cs) / side;
            int base = static_cast<int>(vertices.size());
            vertices.push_back(SDL_Vertex{{l, t}, white, {u0, v0}});
            vertices.push_back(SDL_Vertex{{l + w, t}, white, {u1, v0}});
            vertices.push_back(SDL_Vertex{{l + w, t + h}, white, {u1, v1}});
            vertices.push_back(SDL_Vertex{{l, t + h}, white, {u0, v1}});
            for (int i : {0, 1, 2, 0, 2, 3}) {
                indices.push_back(base + i);
            }
        } else {
            SDL_Rect source{cx, cy, cs, cs};
            SDL_FRect box{l, t, w, h};
            SDL_RenderCopyF(renderer, texture, &source, &box);
        }
    };

    int frame = 0;
    meshes_peer::View view = meshes_peer::view_at(0);
    uint64_t draws = 0;
    auto draw_frame = [&] {
        view = meshes_peer::view_at(frame++);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        vertices.clear();
        indices.clear();
        if (is_static) {
            for (const meshes_peer::StaticSprite &s : sprites) {
                put(s.left, s.top, scene::sheet_cell, scene::sheet_cell,
                    s.cell % scene::sheet_columns * scene::sheet_cell,
                    s.cell / scene::sheet_columns * scene::sheet_cell, scene::sheet_cell);
            }
        } else {
            meshes_peer::TileRange r = meshes_peer::visible_tiles(view);
            const float size = meshes_peer::tile_side * view.zoom;
            for (int row = r.first_row; row < r.end_row; row++) {
                for (int column = r.first_column; column < r.end_column; column++) {
                    auto [x, y] = meshes_peer::to_screen(view, float(column * meshes_peer::tile_side),
                                                         float(row * meshes_peer::tile_side));
                    int t = meshes_peer::tile_at(column, row);
                    put(x, y, size, size, t % meshes_peer::tile_sheet_columns * meshes_peer::tile_side,
                        t / meshes_peer::tile_sheet_columns * meshes_peer::tile_side, meshes_peer::tile_side);
                }
            }
        }
        if (geometry) {
            SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                               indices.data(), static_cast<int>(indices.size()));
        }
        SDL_RenderFlush(renderer);
        finish();
    };

    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        SDL_RenderPresent(renderer);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    });
    frame -= 1;
    draws = sdl_peer::counted(draw_frame).draws;
    std::vector<uint8_t> pixels;
    for (auto [x, y] : meshes_peer::sample_points(options, view)) {
        SDL_Rect at{x, y, 1, 1};
        uint8_t p[4];
        SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_ABGR8888, p, 4);
        pixels.insert(pixels.end(), p, p + 4);
    }
    scene::print_result("sdl", options, frame_ms, draws, 0, pixels);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
