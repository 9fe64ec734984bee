// The shape benchmark's scenes, made identically by the vantrel and the SDL2 peer from one seed:
// lines, circles and a plot in window pixels (y down) with 8-bit colours. The circles' segment
// count comes from the vantrel peer (--segments), so SDL2 draws the very polygons vantrel does.
#pragma once

#include "scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace shapes_scene {

constexpr int width = scene::width, height = scene::height;

struct Line {
    float x0, y0, x1, y1;
    uint8_t rgba[4];
};
struct Circle {
    float x, y;
    uint8_t rgba[4];
    float radius = 20.0f;
};

// lines-1px, lines-2px: 10k lines 20 to 80 px long at random angles; circles, outlines: 1000 of
// radius 20 (outlines 2 px thick); circles-4-60: 1000 of radii 4 to 60; plot: one polyline of
// 10k points across the window.
struct Scene {
    std::string name;
    float thickness = 1.0f;
    std::vector<Line> lines;
    std::vector<Circle> circles;
    std::vector<float> plot; // x0, y0, x1, y1, ...
    uint8_t plot_rgba[4] = {80, 220, 255, 255};
};
constexpr float circle_radius = 20.0f, outline_thickness = 2.0f;

inline void random_colour(scene::Random *random, uint8_t rgba[4]) {
    rgba[0] = static_cast<uint8_t>(64 + random->below(192));
    rgba[1] = static_cast<uint8_t>(64 + random->below(192));
    rgba[2] = static_cast<uint8_t>(64 + random->below(192));
    rgba[3] = 255;
}

inline bool make_scene(const std::string &name, Scene *out) {
    scene::Random random{2463534242u};
    out->name = name;
    if (name == "lines-1px" || name == "lines-2px") {
        out->thickness = name == "lines-1px" ? 1.0f : 2.0f;
        for (int i = 0; i < 10000; i++) {
            float x = random.uniform(40, width - 40), y = random.uniform(40, height - 40);
            float angle = random.uniform(0.0f, 6.2831853f), length = random.uniform(20, 80);
            Line line{x, y, x + length * std::cos(angle), y + length * std::sin(angle), {}};
            random_colour(&random, line.rgba);
            out->lines.push_back(line);
        }
        return true;
    }
    if (name == "circles" || name == "outlines") {
        for (int i = 0; i < 1000; i++) {
            Circle circle{random.uniform(30, width - 30), random.uniform(30, height - 30), {}};
            random_colour(&random, circle.rgba);
            out->circles.push_back(circle);
        }
        return true;
    }
    if (name == "circles-4-60") {
        for (int i = 0; i < 1000; i++) {
            Circle circle{random.uniform(60, width - 60), random.uniform(60, height - 60), {}};
            random_colour(&random, circle.rgba);
            circle.radius = random.uniform(4, 60);
            out->circles.push_back(circle);
        }
        return true;
    }
    if (name == "plot") {
        for (int i = 0; i < 10000; i++) {
            float x = 10 + (width - 20) * static_cast<float>(i) / 9999.0f;
            float y = height / 2 + 180 * std::sin(i * 0.01f) * std::cos(i * 0.0031f) +
                      random.uniform(-20, 20);
            out->plot.push_back(x);
            out->plot.push_back(y);
        }
        return true;
    }
    return false;
}

// The scene --scene names (the peers take scene::Options); an unknown one ends with status 2.
inline Scene scene_from_options(const scene::Options &options) {
    Scene s;
    if (!make_scene(options.scene, &s)) {
        std::fprintf(stderr, "unknown scene %s\n", options.scene.c_str());
        std::exit(2);
    }
    return s;
}

// The segments of a circle within a quarter pixel of its polygon, a multiple of four and at least
// 8, as vantrel counts them: the SDL2 peer draws the same polygons for circles of mixed radii.
inline int segments_for_radius(float radius) {
    double half_angle = std::asin(std::sqrt(0.25 / (2.0 * radius)));
    int needed = static_cast<int>(std::ceil(M_PI / (2.0 * half_angle)));
    needed = (needed + 3) & ~3;
    return needed < 8 ? 8 : needed;
}

// Pixels that differ from the black clear colour, in RGBA rows: how much each peer covered.
inline uint64_t lit_pixels(const std::vector<uint8_t> &rgba) {
    uint64_t lit = 0;
    for (size_t p = 0; p < rgba.size(); p += 4) {
        lit += (rgba[p] | rgba[p + 1] | rgba[p + 2]) != 0;
    }
    return lit;
}

// The line bench/run.py reads.
inline void print_result(const char *peer, const scene::Options &o,
                         const std::vector<double> &frame_ms, uint64_t draws, uint64_t lit) {
    std::printf("RESULT peer=%s scene=%s form=%s draws=%llu lit=%llu", peer, o.scene.c_str(),
                o.form.c_str(), static_cast<unsigned long long>(draws),
                static_cast<unsigned long long>(lit));
    scene::print_frame_times(frame_ms);
}

} // namespace shapes_scene
