// CPU cost of text beside draw_sprite's, on a live context with the GL entry points a flush makes
// swapped for empty functions (the library's own share, as queue_bench measures quads): a
// 100-character line through draw_text (per glyph: the time over 100, shaping included), the same
// through measure_text (the shaping alone) and draw_text_trans, a 10-character string (per
// string), and one draw_sprite. Glyphs are in the atlas before timing starts.
#include "bench_support.h"
#include "text_scene.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

FontFace *font = nullptr;
GLuint sheet = 0;
char line[128];
const char word[] = "Score 1200";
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
    text_scene::make_line(screen, 3, 12345, line);
    draw_text(font, line, Vector2{0, 0}, white);
    draw_text(font, word, Vector2{0, 0}, white);
    flush_batches();
    // A 1x1 white texture stands for any sprite's: draw_sprite's cost does not depend on it.
    sheet = 0;
}

void draw_text_line(benchmark::State &state) {
    set_up();
    bench::GlStubs stubs(true);
    for (auto _ : state) {
        draw_text(font, line, Vector2{8.0f, 300.0f}, white);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strlen(line)));
}
BENCHMARK(draw_text_line)->Name("text/draw_text 100 glyphs");

void draw_text_trans_line(benchmark::State &state) {
    set_up();
    bench::GlStubs stubs(true);
    Matrix transform = MatrixTranslate(8.3f, 300.7f, 0.0f);
    for (auto _ : state) {
        draw_text_trans(font, line, transform, white);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strlen(line)));
}
BENCHMARK(draw_text_trans_line)->Name("text/draw_text_trans 100 glyphs");

void measure_text_line(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        benchmark::DoNotOptimize(measure_text(font, line));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strlen(line)));
}
BENCHMARK(measure_text_line)->Name("text/measure_text 100 glyphs");

void draw_text_word(benchmark::State &state) {
    set_up();
    bench::GlStubs stubs(true);
    for (auto _ : state) {
        draw_text(font, word, Vector2{8.0f, 300.0f}, white);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(strlen(word)));
}
BENCHMARK(draw_text_word)->Name("text/draw_text 10-character string");

void draw_one_sprite(benchmark::State &state) {
    set_up();
    bench::GlStubs stubs(true);
    for (auto _ : state) {
        draw_sprite(sheet, Rect{0, 0, 1, 1}, Vector2{100.0f, 100.0f}, Vector2{6.0f, 11.0f}, white);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(draw_one_sprite)->Name("sprite/draw_sprite");

} // namespace

BENCHMARK_MAIN();
