// A Google Benchmark program with two of the queueing benchmark's names, for the test of
// bench/run.py: its output has the shape the real one has, aggregates or none.
#include <benchmark/benchmark.h>

static void BM_floor_quad(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.iterations());
    }
}
BENCHMARK(BM_floor_quad);

static void BM_draw_quad(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(state.iterations() * state.range(0));
    }
}
BENCHMARK(BM_draw_quad)->ArgName("stubbed")->Arg(1)->Arg(0);

BENCHMARK_MAIN();
