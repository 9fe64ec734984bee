// What the bunnymark's benchmark peers share beside the world itself (examples/bunnies.h): the
// command line and the summary line, in the form vantrel-bunnymark prints, so that bench/run.py
// reads every peer the same way. Same warm-up, same statistics as the example.
#pragma once

#include "bunnies.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bunnymark_peer {

constexpr int warmup_frames = 10; // as in examples/bunnymark.cpp

struct Options {
    uint64_t bunnies = 1000;
    uint64_t frames = 100;
    uint32_t seed = bunnies::default_seed;
    std::string form;
};

// --bunnies N --frames F --seed S [--form F]; anything else ends the peer with status 2.
inline Options parse_options(int argc, char **argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *key = argv[i], *value = argv[i + 1];
        if (strcmp(key, "--bunnies") == 0)
            options.bunnies = strtoull(value, nullptr, 10);
        else if (strcmp(key, "--frames") == 0)
            options.frames = strtoull(value, nullptr, 10);
        else if (strcmp(key, "--seed") == 0)
            options.seed = static_cast<uint32_t>(strtoul(value, nullptr, 10));
        else if (strcmp(key, "--form") == 0)
            options.form = value;
        else {
            fprintf(stderr, "unknown option %s\n", key);
            exit(2);
        }
    }
    if (options.frames == 0) {
        fprintf(stderr, "--frames must be at least 1\n");
        exit(2);
    }
    return options;
}

// The sheet as RGBA bytes (free with stbi_image_free), decoded the same way for every peer; the
// peer ends with status 1 when it is not run from the repository root.
inline uint8_t *load_sheet(int *width, int *height) {
    int channels = 0;
    uint8_t *pixels = stbi_load("assets/bunnies.png", width, height, &channels, 4);
    if (pixels == nullptr) {
        fprintf(stderr, "assets/bunnies.png: %s (run from the repository root)\n",
                stbi_failure_reason());
        exit(1);
    }
    return pixels;
}

// Median and 95th percentile (nearest rank), as vantrel-bunnymark computes them.
inline void print_summary(uint64_t bunny_count, std::vector<double> frame_ms, uint64_t draw_calls) {
    std::sort(frame_ms.begin(), frame_ms.end());
    size_t n = frame_ms.size();
    double median = n % 2 == 1 ? frame_ms[n / 2] : (frame_ms[n / 2 - 1] + frame_ms[n / 2]) / 2;
    double p95 = frame_ms[static_cast<size_t>(0.95 * static_cast<double>(n - 1) + 0.5)];
    printf("bunnymark: %" PRIu64 " bunnies, %zu frames, median %.2f ms, p95 %.2f ms, %" PRIu64
           " draw calls\n",
           bunny_count, n, median, p95, draw_calls);
    fflush(stdout);
}

} // namespace bunnymark_peer
