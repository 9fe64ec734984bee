// What the mesh benchmark's peers (meshes_vantrel.cpp, meshes_sdl.cpp) share: the scenes, made
// identically from the same seeds, the camera path and the tiles it shows, and the points read
// back. Scenes: static (N sprites of 4x4 pixels from the frame benchmark's sheet at random whole
// pixels, the same every frame), tile-map (a 4096x4096 map of 16x16 tiles, scrolled and zoomed
// every frame in an 800x600 window).
#pragma once

#include "scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace meshes_peer {

constexpr int width = 800, height = 600;

using Options = scene::Options;
inline Options parse_options(int argc, char **argv) {
    Options options = scene::parse_options(argc, argv);
    if (options.scene != "static" && options.scene != "tile-map") {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return options;
}

// The frame benchmark's sheet: cells of 4x4 texels, each solid in texture_colour(cell).
inline std::vector<uint8_t> sheet_pixels() {
    std::vector<uint8_t> rgba(scene::sheet_side * scene::sheet_side * 4);
    for (int y = 0; y < scene::sheet_side; y++) {
        for (int x = 0; x < scene::sheet_side; x++) {
            int cell = (y / scene::sheet_cell) * scene::sheet_columns + x / scene::sheet_cell;
            scene::texture_colour(cell, &rgba[(y * scene::sheet_side + x) * 4]);
        }
    }
    return rgba;
}

struct StaticSprite {
    float left, top; // whole pixels
    int cell;
};
inline std::vector<StaticSprite> static_sprites(int n) {
    scene::Random random{88172645u};
    std::vector<StaticSprite> sprites(static_cast<size_t>(n));
    for (StaticSprite &s : sprites) {
        s.left = static_cast<float>(random.below(width - scene::sheet_cell + 1));
        s.top = static_cast<float>(random.below(height - scene::sheet_cell + 1));
        s.cell = random.below(scene::sheet_cells);
    }
    return sprites;
}

// The tile sheet: 4x4 tiles of 16x16 texels, tile t solid in texture_colour(t).
constexpr int map_side = 4096, tile_side = 16, tile_sheet_columns = 4, tile_sheet_tiles = 16;
constexpr int tile_sheet_side = tile_side * tile_sheet_columns;
inline std::vector<uint8_t> tile_sheet_pixels() {
    std::vector<uint8_t> rgba(tile_sheet_side * tile_sheet_side * 4);
    for (int y = 0; y < tile_sheet_side; y++) {
        for (int x = 0; x < tile_sheet_side; x++) {
            int tile = (y / tile_side) * tile_sheet_columns + x / tile_side;
            scene::texture_colour(tile, &rgba[(y * tile_sheet_side + x) * 4]);
        }
    }
    return rgba;
}
inline int tile_at(int column, int row) {
    uint32_t h = static_cast<uint32_t>(column) * 73856093u ^ static_cast<uint32_t>(row) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<int>((h ^ (h >> 15)) % tile_sheet_tiles);
}

// The camera at a frame: the world point at the window's centre drifts right and down, and the
// zoom swings from 0.75 to 1.75 (no rotation, which SDL's renderer does not have).
struct View {
    float target_x, target_y, zoom;
};
inline View view_at(int frame) {
    float t = static_cast<float>(frame);
    return View{20000.0f + 3.0f * t, 30000.0f + 2.0f * t, 1.25f + 0.5f * std::sin(t * 0.05f)};
}
// The screen position of a world point: offset (the window's centre) + zoom * (world - target).
inline std::pair<float, float> to_screen(const View &v, float x, float y) {
    return {width / 2.0f + v.zoom * (x - v.target_x), height / 2.0f + v.zoom * (y - v.target_y)};
}
// The tiles the view shows: columns [first_column, end_column), rows likewise.
struct TileRange {
    int first_column, end_column, first_row, end_row;
};
inline TileRange visible_tiles(const View &v) {
    float half_w = width / 2.0f / v.zoom, half_h = height / 2.0f / v.zoom;
    auto clamp = [](double value) {
        return static_cast<int>(std::fmin(std::fmax(value, 0.0), static_cast<double>(map_side)));
    };
    return TileRange{clamp(std::floor((v.target_x - half_w) / tile_side)),
                     clamp(std::floor((v.target_x + half_w) / tile_side) + 1),
                     clamp(std::floor((v.target_y - half_h) / tile_side)),
                     clamp(std::floor((v.target_y + half_h) / tile_side) + 1)};
}

// Where the peers read the window back after the measured frames: the static scene's last eight
// sprites' centres; for the map, the centres of eight tiles of the last view.
inline std::vector<std::pair<int, int>> sample_points(const Options &o, const View &last) {
    std::vector<std::pair<int, int>> points;
    if (o.scene == "static") {
        std::vector<StaticSprite> sprites = static_sprites(o.n);
        for (size_t i = sprites.size() - 8; i < sprites.size(); i++) {
            points.push_back({static_cast<int>(sprites[i].left) + 2, static_cast<int>(sprites[i].top) + 2});
        }
    } else {
        TileRange r = visible_tiles(last);
        for (int i = 0; i < 8; i++) {
            int column = r.first_column + 3 + i * 5, row = r.first_row + 3 + i * 3;
            auto [x, y] = to_screen(last, (column + 0.5f) * tile_side, (row + 0.5f) * tile_side);
            points.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return points;
}

// CPU time of the calling thread, in microseconds.
inline double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

} // namespace meshes_peer
