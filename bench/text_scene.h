// The text scenes both text peers draw (text_vantrel.cpp, text_sdl.cpp): the changing full screen,
// 60 lines of 100 characters whose digits change every frame (6000 glyphs), and the static HUD of
// 500 characters in 10 lines, in DejaVu Sans at 11 px in a 1000x800 window; and the options and
// RESULT line both peers share with the other benchmarks.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace text_scene {

constexpr int width = 1000, height = 800;
constexpr int pixel_size = 11;
constexpr int screen_lines = 60, screen_columns = 100;
constexpr int hud_lines = 10, hud_columns = 50;
constexpr float left = 8.0f, top = 4.0f;
inline const char font_path[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Options {
    std::string scene = "screen"; // screen | hud
    std::string form;             // the SDL peer's form
    int frames = 60, warmup = 10;
};

inline Options parse_options(int argc, char **argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--scene")
            o.scene = argv[i + 1];
        else if (name == "--form")
            o.form = argv[i + 1];
        else if (name == "--frames")
            o.frames = std::atoi(argv[i + 1]);
        else if (name == "--warmup")
            o.warmup = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return o;
}

// Line `line` of the scene at `frame`: ASCII words with kerning pairs, and in the full screen,
// digits that change every frame. Exactly `columns` characters.
inline void make_line(const Options &o, int line, long frame, char *out) {
    static const char words[] = "AVATAR Wave To Yo frame value delta ";
    bool screen = o.scene == "screen";
    int columns = screen ? screen_columns : hud_columns;
    int n = 0;
    if (screen) {
        n = std::snprintf(out, 64, "%02d %08ld %07.3f ", line, frame * 7 + line,
                          double(frame % 1000) * 0.125 + line);
    } else {
        n = std::snprintf(out, 64, "HUD %02d score 001200 lives 3 ", line);
    }
    for (int i = 0; n < columns; i++, n++) {
        char c = words[(i + line) % (sizeof words - 1)];
        out[n] = screen && c == 'e' ? char('0' + (frame + i) % 10) : c;
    }
    out[columns] = '\0';
}

inline int lines_of(const Options &o) {
    return o.scene == "screen" ? screen_lines : hud_lines;
}

inline void print_result(const char *peer, const Options &o, const std::vector<double> &frame_ms,
                         unsigned long long draws, unsigned long long glyphs) {
    std::printf("RESULT peer=%s scene=%s form=%s draws=%llu glyphs=%llu frames_ms=", peer,
                o.scene.c_str(), o.form.empty() ? "-" : o.form.c_str(), draws, glyphs);
    for (size_t i = 0; i < frame_ms.size(); i++) {
        std::printf("%s%.4f", i ? "," : "", frame_ms[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace text_scene
