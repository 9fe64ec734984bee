// What the canvas benchmark's peers (canvas_vantrel.cpp, canvas_sdl.cpp) share: the command line,
// the scenes made identically from the same seeds, and the result line bench/run.py reads.
// Scenes: particles (N additive 8x8 spots of one soft texture), target-bunnies (the bunnymark's
// world of N bunnies drawn at half size into a 400x300 target, the target scaled to the 800x600
// window), opaque-fill (416 opaque 64x64 sprites of one opaque texture, blending off).
#pragma once

#include "bunnies.h"
#include "scene.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace canvas_peer {

constexpr int width = 800, height = 600;
constexpr int target_width = 400, target_height = 300;
constexpr int spot_side = 8;

// The frame benchmark's command line (scene.h): --scene S --form F --n N --frames F --warmup W;
// another option, or a scene not of this benchmark, ends the peer with status 2.
using Options = scene::Options;
inline Options parse_options(int argc, char **argv) {
    Options options = scene::parse_options(argc, argv);
    if (options.scene != "particles" && options.scene != "target-bunnies" && options.scene != "opaque-fill") {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return options;
}

// The soft spot: white, alpha falling off from the centre, rows top to bottom.
inline std::vector<uint8_t> spot_pixels() {
    std::vector<uint8_t> rgba(spot_side * spot_side * 4);
    for (int y = 0; y < spot_side; y++) {
        for (int x = 0; x < spot_side; x++) {
            float dx = (x + 0.5f) / spot_side * 2 - 1, dy = (y + 0.5f) / spot_side * 2 - 1;
            float fall = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            uint8_t *p = &rgba[(y * spot_side + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(255.0f * fall);
        }
    }
    return rgba;
}

struct Particle {
    float left, top;   // whole pixels
    uint8_t rgba[4];   // the tint
};

// Particles in whole pixels, with random colours at alpha 160.
inline std::vector<Particle> particles(int n) {
    scene::Random random{2463534242u};
    std::vector<Particle> out(static_cast<size_t>(n));
    for (Particle &p : out) {
        p.left = static_cast<float>(random.below(width - spot_side + 1));
        p.top = static_cast<float>(random.below(height - spot_side + 1));
        p.rgba[0] = static_cast<uint8_t>(random.next());
        p.rgba[1] = static_cast<uint8_t>(random.next());
        p.rgba[2] = static_cast<uint8_t>(random.next());
        p.rgba[3] = 160;
    }
    return out;
}

// The opaque fill: the frame benchmark's sprite-fill scene (416 squares of 64 pixels, one
// 16x16 texture of one opaque colour, white tints).
inline scene::Scene opaque_fill() {
    scene::Scene s;
    scene::make_scene("sprite-fill", 416, 1, &s);
    return s;
}

// Warm-up frames, then the measured ones: each draw() timed (it ends in glFinish), present()
// after it outside the clock.
template <typename Draw, typename Present>
std::vector<double> timed_frames(const Options &options, Draw &&draw, Present &&present) {
    std::vector<double> frame_ms;
    for (int frame = 0; frame < options.warmup + options.frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        draw();
        auto end = std::chrono::steady_clock::now();
        if (frame >= options.warmup) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        present();
    }
    return frame_ms;
}

// Where the peers read the window back after the measured frames: the centres of the last
// eight sprites drawn (top-left corners and sides in window pixels), which nothing covers.
inline std::vector<std::pair<int, int>> sample_points(const std::vector<std::pair<float, float>> &corners,
                                                      float side) {
    std::vector<std::pair<int, int>> points;
    for (size_t i = corners.size() >= 8 ? corners.size() - 8 : 0; i < corners.size(); i++) {
        points.push_back({static_cast<int>(corners[i].first + side / 2), static_cast<int>(corners[i].second + side / 2)});
    }
    return points;
}

// The frame benchmark's result line (scene.h), which bench/run.py reads alike; no binds counted.
inline void print_result(const char *peer, const Options &o, const std::vector<double> &frame_ms,
                         uint64_t draws, const std::vector<uint8_t> &pixels) {
    scene::print_result(peer, o, frame_ms, draws, 0, pixels);
}

} // namespace canvas_peer
