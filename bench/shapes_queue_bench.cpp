// CPU cost of queueing shapes, on a live context: draw_line per line, draw_circle per circle and
// per segment, draw_polyline per segment of a 10k-point plot; with the GL entry points stubbed
// (the library's own share), live, and with the sprite batch emptied before it would flush (the
// vertex work alone); against the floor, the same records written inline into preallocated
// storage. Counters "per_line" and "per_segment" are seconds per item (bench/run.py shows ns).
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int table_size = 1024; // inputs cycle through this many lines or circles
constexpr float radius = 20.0f;

struct Inputs {
    Vector2 from[table_size], to[table_size];
    Vector4 colours[table_size];
    std::vector<Vector2> plot;
};
Inputs inputs;

void fill_inputs() {
    bench::Random random{12345};
    for (int i = 0; i < table_size; i++) {
        float x = random.uniform(40, 760), y = random.uniform(40, 560);
        float angle = random.uniform(0.0f, 6.2831853f), length = random.uniform(20, 80);
        inputs.from[i] = Vector2{x, y};
        inputs.to[i] = Vector2{x + length * std::cos(angle), y + length * std::sin(angle)};
        inputs.colours[i] =
            Vector4{random.uniform(0, 1), random.uniform(0, 1), random.uniform(0, 1), 1};
    }
    for (int i = 0; i < 10000; i++) {
        inputs.plot.push_back(Vector2{10 + 780 * i / 9999.0f,
                                      300 + 180 * std::sin(i * 0.01f) * std::cos(i * 0.0031f) +
                                          random.uniform(-20, 20)});
    }
}

// The record draw_line and draw_circle store: four corners, texture coordinates, four tint bytes.
struct FloorRecord {
    float corners[8], texcoords[4];
    uint32_t tint;
};
static_assert(sizeof(FloorRecord) == sizeof(SpriteRecord));

inline uint32_t floor_tint(Vector4 c) {
    return static_cast<uint32_t>(c.x * 255.0f + 0.5f) |
           static_cast<uint32_t>(c.y * 255.0f + 0.5f) << 8 |
           static_cast<uint32_t>(c.z * 255.0f + 0.5f) << 16 |
           static_cast<uint32_t>(c.w * 255.0f + 0.5f) << 24;
}

// The floor of a line: its quad from the unit normal, written inline, with no checks.
inline FloorRecord *floor_line(FloorRecord *out, Vector2 a, Vector2 b, float thickness, Vector4 c) {
    float dx = b.x - a.x, dy = b.y - a.y, scale = 0.5f * thickness / std::sqrt(dx * dx + dy * dy);
    float nx = -dy * scale, ny = dx * scale;
    *out = {{a.x + nx, a.y + ny, b.x + nx, b.y + ny, b.x - nx, b.y - ny, a.x - nx, a.y - ny},
            {0, 0, 1, 1},
            floor_tint(c)};
    return out + 1;
}

template <typename Write>
void run_floor(benchmark::State &state, Write &&write, uint32_t records_per_item) {
    std::vector<FloorRecord> storage(sprites_per_draw);
    FloorRecord *out = storage.data();
    int i = 0;
    for (auto _ : state) {
        if (out + records_per_item > storage.data() + storage.size()) {
            benchmark::ClobberMemory();
            out = storage.data();
        }
        out = write(out, i);
        i = (i + 1) & (table_size - 1);
    }
    benchmark::DoNotOptimize(storage.data());
}

void BM_floor_line(benchmark::State &state) {
    run_floor(
        state,
        [](FloorRecord *out, int i) {
            return floor_line(out, inputs.from[i], inputs.to[i], 2, inputs.colours[i]);
        },
        1);
    state.counters["per_line"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor of a filled circle: a program's unit-circle table, scaled and moved, as fan records.
void BM_floor_circle(benchmark::State &state) {
    uint32_t n = circle_segments(radius);
    std::vector<float> cx(n + 1), cy(n + 1);
    for (uint32_t k = 0; k <= n; k++) {
        cx[k] = std::cos(6.283185307179586 * (k % n) / n);
        cy[k] = std::sin(6.283185307179586 * (k % n) / n);
    }
    run_floor(
        state,
        [&](FloorRecord *out, int i) {
            Vector2 c = inputs.from[i];
            uint32_t tint = floor_tint(inputs.colours[i]);
            for (uint32_t k = 0; k < n; k += 2) {
                *out++ = {{c.x, c.y, c.x + radius * cx[k], c.y + radius * cy[k],
                           c.x + radius * cx[k + 1], c.y + radius * cy[k + 1],
                           c.x + radius * cx[k + 2], c.y + radius * cy[k + 2]},
                          {0, 0, 1, 1},
                          tint};
            }
            return out;
        },
        n / 2);
    state.counters["per_segment"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor of a plot: one quad a segment, square ends, no joins.
void BM_floor_plot(benchmark::State &state) {
    std::vector<FloorRecord> storage(inputs.plot.size());
    for (auto _ : state) {
        FloorRecord *out = storage.data();
        for (size_t k = 0; k + 1 < inputs.plot.size(); k++) {
            out = floor_line(out, inputs.plot[k], inputs.plot[k + 1], 1, inputs.colours[0]);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(storage.data());
    state.counters["per_segment"] = benchmark::Counter(
        static_cast<double>(inputs.plot.size() - 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Empties the sprite batch before `records` more would make it flush: the vertex work alone.
// Well under its capacity, since on a software rasteriser a run of smooth shapes ends its draw
// at 512 records.
inline void keep_from_flushing(uint32_t records) {
    if (sprite_batch->vertex_count + records + 1 >= 256) {
        benchmark::ClobberMemory();
        sprite_batch->vertex_count = 0;
        sprite_batch->cursor = sprite_batch->vertices;
    }
}

// One shape an iteration, of `records` sprite records. Arg 0: the GL entry points stubbed (1),
// live (0), or the batch kept from flushing (2).
template <typename Draw>
void run_draw(benchmark::State &state, uint32_t records, Draw &&draw) {
    flush_batches();
    bench::GlStubs stubs(state.range(0) == 1);
    int i = 0;
    for (auto _ : state) {
        if (state.range(0) == 2) {
            keep_from_flushing(records);
        }
        draw(i);
        i = (i + 1) & (table_size - 1);
    }
    stubs.restore();
    if (state.range(0) == 2) {
        sprite_batch->vertex_count = 0;
        sprite_batch->cursor = sprite_batch->vertices;
    }
    flush_batches();
    glFinish();
}

void BM_draw_line(benchmark::State &state) {
    run_draw(state, 1,
             [](int i) { draw_line(inputs.from[i], inputs.to[i], 2, inputs.colours[i]); });
    state.counters["per_line"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_draw_circle(benchmark::State &state) {
    uint32_t n = circle_segments(radius);
    run_draw(state, n / 2, [](int i) { draw_circle(inputs.from[i], radius, inputs.colours[i]); });
    state.counters["per_segment"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The 10k-point plot, one polyline an iteration; it fills the batch more than twice, so only the
// stubbed and the live forms.
void BM_draw_polyline(benchmark::State &state) {
    flush_batches();
    bench::GlStubs stubs(state.range(0) == 1);
    for (auto _ : state) {
        draw_polyline(inputs.plot.data(), static_cast<uint32_t>(inputs.plot.size()), 1,
                      inputs.colours[0], false);
    }
    stubs.restore();
    flush_batches();
    glFinish();
    state.counters["per_segment"] = benchmark::Counter(
        static_cast<double>(inputs.plot.size() - 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_floor_line);
BENCHMARK(BM_draw_line)->ArgName("gl")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_floor_circle);
BENCHMARK(BM_draw_circle)->ArgName("gl")->Arg(2)->Arg(1)->Arg(0);
BENCHMARK(BM_floor_plot);
BENCHMARK(BM_draw_polyline)->ArgName("gl")->Arg(1)->Arg(0);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror("chdir to the repository");
        return 1;
    }
    bench::open_scene_window(800, 600, "vantrel-bench");
    setup_sprites();
    fill_inputs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
