// The paragraph scene both paragraph peers draw (paragraph_vantrel.cpp, paragraph_sdl.cpp): about
// 2000 characters of English, numbers in it changing every frame, wrapped at 400 px in DejaVu Sans
// at 14 px in a 1000x800 window; and the options and RESULT line of the other text benchmarks.
#pragma once

#include "text_scene.h"

#include <string>

namespace paragraph_scene {

constexpr int width = 1000, height = 800;
constexpr int pixel_size = 14;
constexpr float wrap_width = 400.0f;
constexpr float left = 8.0f, top = 4.0f;
constexpr int sentences = 24;

// The paragraph at `frame`: 24 sentences of 85 characters, each with its own changing numbers.
inline std::string make_paragraph(long frame) {
    std::string text;
    char sentence[128];
    for (int i = 0; i < sentences; i++) {
        std::snprintf(sentence, sizeof sentence,
                      "Frame %06ld: the quick brown fox jumps over the lazy dog while %07.3f drifts. ",
                      frame * 3 + i, double(frame % 1000) * 0.125 + i);
        text += sentence;
    }
    return text;
}

} // namespace paragraph_scene
