// The floors benchmark's scenes (floors_vantrel.cpp, floors_sdl.cpp), made alike by both peers:
// four scenes an outside measurement held vantrel to, each against SDL2's best form for it.
//   text-past-edge   60 changing lines of 100 characters (text_scene.h's full-screen lines) in
//                    DejaVu Sans at 32 px, 13 px apart down a 1000x800 window from x 8, so about
//                    half of every line lies past the right edge
//   solid-particles  10k solid 4x4 squares, tinted, added to what is there
//   opaque-rgb       416 opaque 64x64 sprites of one RGB texture, no blending needed
//   pixel-regions    10k one-pixel sprites, each a whole 16x16 cell of one 64x64 sheet
// The vantrel peer draws under the camera block the scene names (its --form), the SDL2 peer
// with SDL's renderer; both print scene.h's RESULT line.
#pragma once

#include "scene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace floors_scene {

constexpr int text_width = 1000, text_height = 800;
constexpr int text_pixel_size = 32;
constexpr int text_lines = 60;
constexpr float text_left = 8.0f, text_top = 4.0f, text_step = 13.0f;
inline const char font_path[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

constexpr int particle_side = 4;
constexpr int cell_side = 16, sheet_cells_across = 4;
constexpr int sheet_side = cell_side * sheet_cells_across;

inline bool known_scene(const std::string &scene) {
    return scene == "text-past-edge" || scene == "solid-particles" || scene == "opaque-rgb" ||
           scene == "pixel-regions";
}

// The window of a scene: the text scene's is the text benchmark's size.
inline std::pair<int, int> window_size(const std::string &scene) {
    return scene == "text-past-edge" ? std::pair{text_width, text_height}
                                     : std::pair{scene::width, scene::height};
}

inline scene::Options parse_options(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    if (!known_scene(options.scene)) {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return options;
}

// Where each sprite of a sprite scene goes, whole pixels, and its tint or cell.
struct Sprite {
    float left, top, side;
    uint8_t rgba[4]; // the tint: a colour for the particles, white otherwise
    int cell;        // pixel-regions: the sheet cell it shows
};

inline std::vector<Sprite> sprites(const std::string &scene) {
    scene::Random random{2463534242u};
    int n = scene == "opaque-rgb" ? 416 : 10000;
    float side = scene == "solid-particles" ? particle_side : scene == "opaque-rgb" ? 64 : 1;
    std::vector<Sprite> out;
    for (int i = 0; i < n; i++) {
        Sprite s{};
        s.left = static_cast<float>(random.below(scene::width - int(side) + 1));
        s.top = static_cast<float>(random.below(scene::height - int(side) + 1));
        s.side = side;
        if (scene == "solid-particles") {
            s.rgba[0] = static_cast<uint8_t>(random.next());
            s.rgba[1] = static_cast<uint8_t>(random.next());
            s.rgba[2] = static_cast<uint8_t>(random.next());
            s.rgba[3] = 160;
        } else {
            s.rgba[0] = s.rgba[1] = s.rgba[2] = s.rgba[3] = 255;
        }
        s.cell = i % (sheet_cells_across * sheet_cells_across);
        out.push_back(s);
    }
    return out;
}

// The texture of opaque-rgb (one colour, alpha 255; RGB on the GPU) and of pixel-regions (the
// sheet: each 16x16 cell one colour, so nearest sampling of any texel of a cell gives it), RGBA
// bytes, rows top to bottom.
inline std::vector<uint8_t> texture_pixels(const std::string &scene, int *side) {
    *side = scene == "opaque-rgb" ? scene::texture_side : sheet_side;
    std::vector<uint8_t> rgba(static_cast<size_t>(*side) * *side * 4);
    for (int y = 0; y < *side; y++) {
        for (int x = 0; x < *side; x++) {
            int cell = scene == "opaque-rgb" ? 0 : (y / cell_side) * sheet_cells_across + x / cell_side;
            scene::texture_colour(cell, &rgba[(static_cast<size_t>(y) * *side + x) * 4]);
        }
    }
    return rgba;
}

// Where both peers read the window back: the centres of the last eight sprites.
inline std::vector<std::pair<int, int>> sample_points(const std::vector<Sprite> &drawn) {
    std::vector<std::pair<int, int>> points;
    for (size_t i = drawn.size() >= 8 ? drawn.size() - 8 : 0; i < drawn.size(); i++) {
        points.push_back({static_cast<int>(drawn[i].left + drawn[i].side / 2),
                          static_cast<int>(drawn[i].top + drawn[i].side / 2)});
    }
    return points;
}

} // namespace floors_scene
