// CPU cost of text beside draw_sprite's, on a live context with the GL entry points a flush makes
// swapped for empty functions (the library's own share, as queue_bench measures quads). Per
// glyph, the time of a 100-character line over 100: through draw_text as a new line every call
// (shaped, 4096 lines in turn, more than the line cache holds) and as the same line again (from
// the line cache), through measure_text as a new line (the shaping alone) and as the same line
// beside measure_text_ink, and draw_text_trans; per string, a 10-character string, new every call
// and the same; and one draw_sprite. Glyphs are in the atlas before timing starts.
#include "bench_support.h"
#include "text_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

constexpr int line_count = 4096;
FontFace *font = nullptr;
std::vector<std::string> lines, words; // lines of 100 characters, strings of 10
const Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

void set_up() {
    if (font != nullptr) {
        return;
    }
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        exit(1);
    }
    bench::open_scene_window(800, 600, "vantrel-bench-text-cost");
    setup_sprites();
    font = load_font(text_scene::font_path, float(text_scene::pixel_size));
    text_scene::Options screen;
    char line[128];
    for (int i = 0; i < line_count; i++) {
        text_scene::make_line(screen, i % 60, i, line);
        lines.push_back(line);
        char word[16];
        snprintf(word, sizeof word, "Score %04d", i);
        words.push_back(word);
    }
    for (int i = 0; i < line_count; i++) {
        draw_text(font, lines[size_t(i)].c_str(), Vector2{0, 0}, white);
        draw_text(font, words[size_t(i)].c_str(), Vector2{0, 0}, white);
    }
    flush_batches();
}

template <typename Draw>
void per_glyph(benchmark::State &state, bool stub, bool changing, bool short_strings, Draw &&draw) {
    set_up();
    bench::GlStubs stubs(stub);
    const std::vector<std::string> &texts = short_strings ? words : lines;
    size_t i = 0;
    for (auto _ : state) {
        draw(texts[i].c_str());
        i = changing ? (i + 1) % line_count : 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts[0].size()));
}

void draw_text_new_line(benchmark::State &state) {
    per_glyph(state, true, true, false, [](const char *text) {
        draw_text(font, text, Vector2{8.0f, 300.0f}, white);
    });
}
BENCHMARK(draw_text_new_line)->Name("text/draw_text 100 glyphs, a new line every call");

void draw_text_same_line(benchmark::State &state) {
    per_glyph(state, true, false, false, [](const char *text) {
        draw_text(font, text, Vector2{8.0f, 300.0f}, white);
    });
}
BENCHMARK(draw_text_same_line)->Name("text/draw_text 100 glyphs, the same line (line cache)");

void draw_text_trans_same_line(benchmark::State &state) {
    Matrix transform = MatrixTranslate(8.3f, 300.7f, 0.0f);
    per_glyph(state, true, false, false,
              [&](const char *text) { draw_text_trans(font, text, transform, white); });
}
BENCHMARK(draw_text_trans_same_line)->Name("text/draw_text_trans 100 glyphs, the same line");

void measure_text_new_line(benchmark::State &state) {
    per_glyph(state, false, true, false,
              [](const char *text) { benchmark::DoNotOptimize(measure_text(font, text)); });
}
BENCHMARK(measure_text_new_line)->Name("text/measure_text 100 glyphs, a new line (shaping)");

// The ink box adds each glyph's atlas slot to the layout: the same line, so the line cache holds
// its shaping and only the slots are new work.
void measure_text_ink_same_line(benchmark::State &state) {
    per_glyph(state, false, false, false,
              [](const char *text) { benchmark::DoNotOptimize(measure_text_ink(font, text)); });
}
BENCHMARK(measure_text_ink_same_line)->Name("text/measure_text_ink 100 glyphs, the same line");

void measure_text_same_line(benchmark::State &state) {
    per_glyph(state, false, false, false,
              [](const char *text) { benchmark::DoNotOptimize(measure_text(font, text)); });
}
BENCHMARK(measure_text_same_line)->Name("text/measure_text 100 glyphs, the same line");

void draw_text_new_string(benchmark::State &state) {
    per_glyph(state, true, true, true, [](const char *text) {
        draw_text(font, text, Vector2{8.0f, 300.0f}, white);
    });
}
BENCHMARK(draw_text_new_string)->Name("text/draw_text a 10-character string, new every call");

void draw_text_same_string(benchmark::State &state) {
    per_glyph(state, true, false, true, [](const char *text) {
        draw_text(font, text, Vector2{8.0f, 300.0f}, white);
    });
}
BENCHMARK(draw_text_same_string)->Name("text/draw_text a 10-character string, the same");

void draw_one_sprite(benchmark::State &state) {
    set_up();
    bench::GlStubs stubs(true);
    for (auto _ : state) {
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{100.0f, 100.0f}, Vector2{6.0f, 11.0f}, white);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(draw_one_sprite)->Name("sprite/draw_sprite");

} // namespace

BENCHMARK_MAIN();
