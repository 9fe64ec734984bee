// The frame benchmark's scenes, generated identically by the vantrel and SDL peers from the same
// seed: quads in window pixels (y down) with 8-bit colours, so both peers can draw the very same
// picture and their read-back pixels can be compared exactly.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace scene {

constexpr int width = 800, height = 600;
constexpr int max_textures = 64;
constexpr int texture_side = 16;

// xorshift32: the same inputs in every run and in every peer.
struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    float uniform(float low, float high) {
        return low + (high - low) * static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
    }
};

// Each texture is one solid colour, so nearest and linear filtering agree and the pictures
// can be compared pixel for pixel.
inline void texture_colour(int index, uint8_t rgba[4]) {
    Random random{0x9e3779b9u + static_cast<uint32_t>(index) * 7919u};
    rgba[0] = static_cast<uint8_t>(random.next());
    rgba[1] = static_cast<uint8_t>(random.next());
    rgba[2] = static_cast<uint8_t>(random.next());
    rgba[3] = 255;
}

// The sprite sheet: sheet_cells cells of sheet_cell x sheet_cell texels, sheet_columns to a row,
// cell c solid in texture_colour(c).
constexpr int sheet_cell = 4, sheet_columns = 8, sheet_cells = 64;
constexpr int sheet_side = sheet_cell * sheet_columns;

struct Quad {
    float left, top, side; // square quads, whole pixels
    uint8_t rgba[4];       // colour, or the tint (white) for textured quads
    int texture;           // -1: coloured
    int cell;              // the sheet cell a sprite shows; -1: the whole texture
};

struct Scene {
    std::string name;
    std::vector<Quad> quads;
    bool textured; // drawn from textures: textured quads, or sprites when `sprites` is set
    bool sprites;  // through the sprite renderer (draw_sprite), nearest filtering on both peers
    bool sheet;    // one texture, the sheet, and every quad a cell of it
};

// The sheet's RGBA pixels, rows top to bottom.
inline std::vector<uint8_t> sheet_pixels() {
    std::vector<uint8_t> pixels(static_cast<size_t>(sheet_side) * sheet_side * 4);
    for (int y = 0; y < sheet_side; y++) {
        for (int x = 0; x < sheet_side; x++) {
            int cell = (y / sheet_cell) * sheet_columns + x / sheet_cell;
            texture_colour(cell, &pixels[(static_cast<size_t>(y) * sheet_side + x) * 4]);
        }
    }
    return pixels;
}

// Where a cell lies in the sheet, in texels.
inline void sheet_cell_origin(int cell, int *x, int *y) {
    *x = (cell % sheet_columns) * sheet_cell;
    *y = (cell / sheet_columns) * sheet_cell;
}

// Scenes: coloured N (1x1 pixels), textured N T (4x4 from T textures, interleaved), grouped N
// (4x4 from 64 textures, sorted by texture), fill-coloured and fill-textured (416 quads of 64x64).
// Sprites: sprite-pixels N (1x1 from one texture), sprite-sheet N (4x4, cells of one sheet in
// turn), sprite-grouped N (4x4 from 64 textures, sorted), sprite-fill (416 of 64x64, one texture).
inline bool make_scene(const std::string &kind, int n, int textures, Scene *out) {
    Random random{2463534242u};
    out->name = kind;
    out->quads.clear();
    bool fill = kind.rfind("fill", 0) == 0 || kind == "sprite-fill";
    int side = kind == "coloured" || kind == "sprite-pixels" ? 1 : fill ? 64 : 4;
    out->sprites = kind.rfind("sprite-", 0) == 0;
    out->sheet = kind == "sprite-sheet";
    out->textured = kind == "textured" || kind == "grouped" || kind == "fill-textured" ||
                    kind == "sprite-pixels" || kind == "sprite-sheet" || kind == "sprite-grouped" ||
                    kind == "sprite-fill";
    if (kind == "grouped" || kind == "fill-textured" || kind == "sprite-grouped") {
        textures = max_textures;
    }
    if (kind == "sprite-pixels" || kind == "sprite-sheet" || kind == "sprite-fill") {
        textures = 1;
    }
    if (fill) {
        n = 416;
    }
    if (out->textured && (textures < 1 || textures > max_textures)) {
        return false;
    }
    if (kind != "coloured" && !out->textured && kind != "fill-coloured") {
        return false;
    }
    for (int i = 0; i < n; i++) {
        Quad quad;
        quad.left = static_cast<float>(random.below(width - side + 1));
        quad.top = static_cast<float>(random.below(height - side + 1));
        quad.side = static_cast<float>(side);
        if (out->textured) {
            std::memset(quad.rgba, 255, 4);
            quad.texture = i % textures;
            quad.cell = out->sheet ? i % sheet_cells : -1;
        } else {
            quad.rgba[0] = static_cast<uint8_t>(random.next());
            quad.rgba[1] = static_cast<uint8_t>(random.next());
            quad.rgba[2] = static_cast<uint8_t>(random.next());
            quad.rgba[3] = 255;
            quad.texture = -1;
            quad.cell = -1;
        }
        out->quads.push_back(quad);
    }
    if (kind == "grouped" || kind == "sprite-grouped") {
        std::stable_sort(out->quads.begin(), out->quads.end(),
                         [](const Quad &a, const Quad &b) { return a.texture < b.texture; });
    }
    return true;
}

// Where the peers read pixels back: the centres of the last quads drawn, which nothing covers.
inline std::vector<std::pair<int, int>> sample_points(const Scene &s) {
    std::vector<std::pair<int, int>> points;
    for (size_t i = s.quads.size() >= 8 ? s.quads.size() - 8 : 0; i < s.quads.size(); i++) {
        const Quad &q = s.quads[i];
        points.push_back({static_cast<int>(q.left + q.side / 2), static_cast<int>(q.top + q.side / 2)});
    }
    return points;
}

// Command line shared by the peers: --scene K --n N --textures T --frames F --warmup W
// [--form F] [--root DIR] [--one-batch 1] [--segments N] (the shape peers' circles)
// [--samples N] (the vantrel shape peer's window).
struct Options {
    std::string scene = "coloured", form = "", root = "";
    int n = 1000, textures = 1, frames = 100, warmup = 10, one_batch = 0, segments = 0, samples = 0;
};

inline Options parse_options(int argc, char **argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--scene") options.scene = value;
        else if (key == "--form") options.form = value;
        else if (key == "--root") options.root = value;
        else if (key == "--n") options.n = std::atoi(value.c_str());
        else if (key == "--textures") options.textures = std::atoi(value.c_str());
        else if (key == "--frames") options.frames = std::atoi(value.c_str());
        else if (key == "--warmup") options.warmup = std::atoi(value.c_str());
        else if (key == "--one-batch") options.one_batch = std::atoi(value.c_str());
        else if (key == "--segments") options.segments = std::atoi(value.c_str());
        else if (key == "--samples") options.samples = std::atoi(value.c_str());
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return options;
}

// The scene the options name; an unknown name ends the peer with status 2.
inline Scene scene_from_options(const Options &options) {
    Scene s;
    if (!make_scene(options.scene, options.n, options.textures, &s)) {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return s;
}

// The peers' frame loop: o.warmup + o.frames frames, each draw() timed (a frame's work, up to its
// glFinish) and present() not (the swap and the events); the measured frames' milliseconds.
template <typename Draw, typename Present>
std::vector<double> time_frames(const Options &o, Draw &&draw, Present &&present) {
    std::vector<double> frame_ms;
    for (int frame = 0; frame < o.warmup + o.frames; frame++) {
        auto start = std::chrono::steady_clock::now();
        draw();
        auto end = std::chrono::steady_clock::now();
        if (frame >= o.warmup) {
            frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        present();
    }
    return frame_ms;
}

// The end of every RESULT line: " frames_ms=a,b,...", the newline, and a flush.
inline void print_frame_times(const std::vector<double> &frame_ms) {
    std::printf(" frames_ms=");
    for (size_t i = 0; i < frame_ms.size(); i++) {
        std::printf("%s%.4f", i ? "," : "", frame_ms[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// One result line the driver parses: frame times in milliseconds, counts per frame, pixels.
inline void print_result(const char *peer, const Options &o, const std::vector<double> &frame_ms,
                         uint64_t draws, uint64_t binds, const std::vector<uint8_t> &pixels) {
    std::printf("RESULT peer=%s scene=%s n=%d textures=%d form=%s draws=%llu binds=%llu pixels=", peer,
                o.scene.c_str(), o.n, o.textures, o.form.c_str(), static_cast<unsigned long long>(draws),
                static_cast<unsigned long long>(binds));
    for (size_t i = 0; i < pixels.size(); i++) {
        std::printf("%s%02x", i > 0 && i % 4 == 0 ? ":" : "", pixels[i]);
    }
    print_frame_times(frame_ms);
}

} // namespace scene
