// What the pixel benchmark's peers (pixels_vantrel.cpp, pixels_sdl.cpp) share: the scenes, the
// pixels they upload, made identically, and the result line bench/run.py reads.
// Scenes: stream (a 512x512 texture replaced whole every frame and drawn 1:1 in the middle of the
// 800x600 window), readback (the same texture drawn unchanged, then the whole window read back
// into memory, top row first). Both sample nearest, as SDL2 does by default.
#pragma once

#include "scene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pixels_peer {

constexpr int width = 800, height = 600;
constexpr int side = 512;
constexpr int left = (width - side) / 2, top = (height - side) / 2;

inline scene::Options parse_options(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    if (options.scene != "stream" && options.scene != "readback") {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return options;
}

// Two opaque frames of a moving pattern, made before the clock runs: the benchmark measures the
// upload and the draw, not the program computing its pixels.
inline std::vector<uint8_t> frame_pixels(int frame) {
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            uint8_t *p = &rgba[(size_t(y) * side + x) * 4];
            p[0] = static_cast<uint8_t>(x + frame * 37);
            p[1] = static_cast<uint8_t>(y * 3 + frame * 11);
            p[2] = static_cast<uint8_t>((x ^ y) + frame);
            p[3] = 255;
        }
    }
    return rgba;
}

// Where the peers read the window back after the measured frames: the texture's corners and centre.
inline std::vector<std::pair<int, int>> sample_points() {
    return {{left, top},
            {left + side - 1, top},
            {left, top + side - 1},
            {left + side - 1, top + side - 1},
            {left + side / 2, top + side / 2}};
}

inline void print_result(const char *peer, const scene::Options &o,
                         const std::vector<double> &frame_ms, uint64_t draws,
                         const std::vector<uint8_t> &pixels) {
    scene::print_result(peer, o, frame_ms, draws, 0, pixels);
}

} // namespace pixels_peer
