// CPU cost of queueing quads, one quad per benchmark iteration, on a live context: the public
// draw calls as a program makes them, the library's own share with the GL entry points swapped
// for empty functions, and the floor, the least work that places a quad in preallocated storage.
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int quads_per_batch = 416; // what a batch of 2500 vertices holds
constexpr int table_size = 1024;     // inputs cycle through this many quads

struct Inputs {
    Vector2 positions[table_size];
    Vector2 sizes[table_size];
    Matrix transforms[table_size];
    Vector4 colours[table_size];
    Rect regions[table_size]; // 4x4 cells of a 64x64 sheet
};
Inputs inputs;
GLuint textures[64];

// Full 4x4 transforms, rotation included, for the _trans forms.
void fill_inputs() {
    bench::Random random{12345};
    for (int i = 0; i < table_size; i++) {
        inputs.positions[i] = Vector2{random.uniform(0.0f, 800.0f), random.uniform(0.0f, 600.0f)};
        inputs.sizes[i] = Vector2{random.uniform(0.5f, 2.0f), random.uniform(0.5f, 2.0f)};
        inputs.colours[i] = Vector4{random.uniform(0.0f, 1.0f), random.uniform(0.0f, 1.0f),
                                    random.uniform(0.0f, 1.0f), 1.0f};
        inputs.regions[i] = Rect{static_cast<float>(random.below(16) * 4),
                                 static_cast<float>(random.below(16) * 4), 4.0f, 4.0f};
        float angle = random.uniform(-3.0f, 3.0f);
        inputs.transforms[i] =
            MatrixMultiply(MatrixMultiply(MatrixScale(inputs.sizes[i].x, inputs.sizes[i].y, 1.0f),
                                          MatrixRotateZ(angle)),
                           MatrixTranslate(inputs.positions[i].x, inputs.positions[i].y, 0.0f));
    }
}

// The floor: a quad of a given centre, size and colour, six 28-byte vertices written inline.
// Like the library's, its inputs come from memory, so nothing is folded at compile time.
struct FloorVertex {
    float x, y, z, r, g, b, a;
};
static_assert(sizeof(FloorVertex) == 28);

inline FloorVertex *floor_quad(FloorVertex *out, Vector2 p, Vector2 s, Vector4 c) {
    float hx = 0.5f * s.x, hy = 0.5f * s.y;
    float x0 = p.x - hx, x1 = p.x + hx, y0 = p.y - hy, y1 = p.y + hy;
    out[0] = {x0, y1, 0.0f, c.x, c.y, c.z, c.w};
    out[1] = {x0, y0, 0.0f, c.x, c.y, c.z, c.w};
    out[2] = {x1, y0, 0.0f, c.x, c.y, c.z, c.w};
    out[3] = {x0, y1, 0.0f, c.x, c.y, c.z, c.w};
    out[4] = {x1, y0, 0.0f, c.x, c.y, c.z, c.w};
    out[5] = {x1, y1, 0.0f, c.x, c.y, c.z, c.w};
    return out + 6;
}

// The textured floor: six 40-byte vertices with texture coordinates and a slot.
struct FloorTextureVertex {
    float x, y, z, r, g, b, a, s, t, slot;
};
static_assert(sizeof(FloorTextureVertex) == 40);

inline FloorTextureVertex *floor_texture_quad(FloorTextureVertex *out, Vector2 p, Vector2 s, Vector4 c,
                                              float slot) {
    float hx = 0.5f * s.x, hy = 0.5f * s.y;
    float x0 = p.x - hx, x1 = p.x + hx, y0 = p.y - hy, y1 = p.y + hy;
    out[0] = {x0, y1, 0.0f, c.x, c.y, c.z, c.w, 0.0f, 1.0f, slot};
    out[1] = {x0, y0, 0.0f, c.x, c.y, c.z, c.w, 0.0f, 0.0f, slot};
    out[2] = {x1, y0, 0.0f, c.x, c.y, c.z, c.w, 1.0f, 0.0f, slot};
    out[3] = {x0, y1, 0.0f, c.x, c.y, c.z, c.w, 0.0f, 1.0f, slot};
    out[4] = {x1, y0, 0.0f, c.x, c.y, c.z, c.w, 1.0f, 0.0f, slot};
    out[5] = {x1, y1, 0.0f, c.x, c.y, c.z, c.w, 1.0f, 1.0f, slot};
    return out + 6;
}

// The sprite floor: one 52-byte record (the four corners, texture coordinates from a texel
// region and the texture's reciprocal size, four tint bytes), what draw_sprite stores, written
// inline.
struct FloorSpriteRecord {
    float corners[8], texcoords[4];
    uint32_t tint;
};
static_assert(sizeof(FloorSpriteRecord) == 52);

// The tint bytes of the floors, rounded, unclamped.
inline uint32_t floor_tint(Vector4 c) {
    return static_cast<uint32_t>(c.x * 255.0f + 0.5f) |
           static_cast<uint32_t>(c.y * 255.0f + 0.5f) << 8 |
           static_cast<uint32_t>(c.z * 255.0f + 0.5f) << 16 |
           static_cast<uint32_t>(c.w * 255.0f + 0.5f) << 24;
}

inline FloorSpriteRecord *floor_sprite(FloorSpriteRecord *out, Rect r, Vector2 p, Vector2 s,
                                       Vector4 c, float texel_w, float texel_h) {
    float hx = 0.5f * s.x, hy = 0.5f * s.y;
    float x0 = p.x - hx, x1 = p.x + hx, y0 = p.y - hy, y1 = p.y + hy;
    float u0 = r.x * texel_w, u1 = (r.x + r.width) * texel_w;
    float v0 = r.y * texel_h, v1 = (r.y + r.height) * texel_h;
    *out = {{x0, y1, x0, y0, x1, y0, x1, y1}, {u0, v0, u1, v1}, floor_tint(c)};
    return out + 1;
}

// The transform form's floor: the matrix's first two rows applied to the unit quad's corners
// (+-0.5, +-0.5), then the same record written inline.
inline FloorSpriteRecord *floor_sprite_trans(FloorSpriteRecord *out, Rect r, const Matrix &m,
                                             Vector4 c, float texel_w, float texel_h) {
    float ax = 0.5f * m.m0, ay = 0.5f * m.m1, bx = 0.5f * m.m4, by = 0.5f * m.m5;
    float u0 = r.x * texel_w, u1 = (r.x + r.width) * texel_w;
    float v0 = r.y * texel_h, v1 = (r.y + r.height) * texel_h;
    *out = {{m.m12 - ax + bx, m.m13 - ay + by, m.m12 - ax - bx, m.m13 - ay - by, m.m12 + ax - bx,
             m.m13 + ay - by, m.m12 + ax + bx, m.m13 + ay + by},
            {u0, v0, u1, v1},
            floor_tint(c)};
    return out + 1;
}

// The sprite floors' loop: write(i) stores sprite i of the inputs; every sprites_per_draw sprites
// the storage is started over, as a flush would, by rewind().
template <typename Write, typename Rewind>
void sprite_floor_loop(benchmark::State &state, const std::vector<FloorSpriteRecord> &storage,
                       Write &&write, Rewind &&rewind) {
    int i = 0;
    uint32_t queued = 0;
    for (auto _ : state) {
        write(i);
        i = (i + 1) & (table_size - 1);
        if (++queued == sprites_per_draw) {
            benchmark::ClobberMemory();
            rewind();
            queued = 0;
        }
    }
    benchmark::DoNotOptimize(storage.data());
}

void BM_floor_sprite(benchmark::State &state) {
    std::vector<FloorSpriteRecord> storage(sprites_per_draw);
    FloorSpriteRecord *out = storage.data();
    const float texel = 1.0f / 64.0f;
    sprite_floor_loop(
        state, storage,
        [&](int i) {
            out = floor_sprite(out, inputs.regions[i], inputs.positions[i], inputs.sizes[i],
                               inputs.colours[i], texel, texel);
        },
        [&] { out = storage.data(); });
}

void BM_floor_sprite_trans(benchmark::State &state) {
    std::vector<FloorSpriteRecord> storage(sprites_per_draw);
    FloorSpriteRecord *out = storage.data();
    const float texel = 1.0f / 64.0f;
    sprite_floor_loop(
        state, storage,
        [&](int i) {
            out = floor_sprite_trans(out, inputs.regions[i], inputs.transforms[i],
                                     inputs.colours[i], texel, texel);
        },
        [&] { out = storage.data(); });
}

// The same floors behind a call the way the library's entry points are called: not inlined, the
// arguments in draw_sprite's (draw_sprite_trans's) order, the storage and the texel size reached
// through a pointer.
struct FloorTarget {
    FloorSpriteRecord *out;
    float texel_w, texel_h;
};
FloorTarget floor_target;

[[gnu::noinline]] void floor_sprite_call(GLuint texture, Rect r, Vector2 p, Vector2 s, Vector4 c) {
    benchmark::DoNotOptimize(texture);
    FloorTarget *target = &floor_target;
    target->out = floor_sprite(target->out, r, p, s, c, target->texel_w, target->texel_h);
}

[[gnu::noinline]] void floor_sprite_trans_call(GLuint texture, Rect r, Matrix m, Vector4 c) {
    benchmark::DoNotOptimize(texture);
    FloorTarget *target = &floor_target;
    target->out = floor_sprite_trans(target->out, r, m, c, target->texel_w, target->texel_h);
}

void BM_floor_sprite_call(benchmark::State &state) {
    std::vector<FloorSpriteRecord> storage(sprites_per_draw);
    floor_target = FloorTarget{storage.data(), 1.0f / 64.0f, 1.0f / 64.0f};
    sprite_floor_loop(
        state, storage,
        [](int i) {
            floor_sprite_call(1, inputs.regions[i], inputs.positions[i], inputs.sizes[i],
                              inputs.colours[i]);
        },
        [&] { floor_target.out = storage.data(); });
}

void BM_floor_sprite_trans_call(benchmark::State &state) {
    std::vector<FloorSpriteRecord> storage(sprites_per_draw);
    floor_target = FloorTarget{storage.data(), 1.0f / 64.0f, 1.0f / 64.0f};
    sprite_floor_loop(
        state, storage,
        [](int i) {
            floor_sprite_trans_call(1, inputs.regions[i], inputs.transforms[i], inputs.colours[i]);
        },
        [&] { floor_target.out = storage.data(); });
}

GLuint sheet = 0; // a 64x64 texture for the sprite benchmarks

// Arg 1: the GL entry points stubbed, so the time is the library's own; 0: the driver's too.
void BM_draw_sprite(benchmark::State &state) {
    bench::GlStubs stubs(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        draw_sprite(sheet, inputs.regions[i], inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
    }
    stubs.restore();
    flush_batches();
    glFinish();
}

void BM_draw_sprite_trans(benchmark::State &state) {
    bench::GlStubs stubs(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        draw_sprite_trans(sheet, inputs.regions[i], inputs.transforms[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
    }
    stubs.restore();
    flush_batches();
    glFinish();
}

// The sprite batch's cursor put back just before it would flush: draw_sprite's vertex work alone.
void BM_draw_sprite_no_flush(benchmark::State &state) {
    flush_batches();
    draw_sprite(sheet, inputs.regions[0], inputs.positions[0], inputs.sizes[0], inputs.colours[0]);
    int i = 0;
    uint32_t queued = 1;
    for (auto _ : state) {
        draw_sprite(sheet, inputs.regions[i], inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
        if (++queued == sprites_per_draw) {
            benchmark::ClobberMemory();
            sprite_batch->vertex_count = 0;
            sprite_batch->cursor = sprite_batch->vertices;
            queued = 0;
        }
    }
    sprite_batch->vertex_count = 0;
    sprite_batch->cursor = sprite_batch->vertices;
}

void BM_floor_quad(benchmark::State &state) {
    std::vector<FloorVertex> storage(2500);
    FloorVertex *out = storage.data();
    int i = 0, queued = 0;
    for (auto _ : state) {
        out = floor_quad(out, inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
        if (++queued == quads_per_batch) {
            benchmark::ClobberMemory();
            out = storage.data();
            queued = 0;
        }
    }
    benchmark::DoNotOptimize(storage.data());
}

void BM_floor_texture_quad(benchmark::State &state) {
    std::vector<FloorTextureVertex> storage(2500);
    FloorTextureVertex *out = storage.data();
    int i = 0, queued = 0;
    for (auto _ : state) {
        out = floor_texture_quad(out, inputs.positions[i], inputs.sizes[i], inputs.colours[i],
                                 static_cast<float>(queued & 31));
        i = (i + 1) & (table_size - 1);
        if (++queued == quads_per_batch) {
            benchmark::ClobberMemory();
            out = storage.data();
            queued = 0;
        }
    }
    benchmark::DoNotOptimize(storage.data());
}

// Arg 1: the GL entry points are swapped for empty functions while the benchmark runs, so the
// time is the library's own (vertex writes, capacity and slot logic, the flush bookkeeping).
void BM_draw_quad(benchmark::State &state) {
    bench::GlStubs stubs(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        draw_quad(inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
    }
    stubs.restore();
    flush_batches();
    glFinish();
}

void BM_draw_quad_trans(benchmark::State &state) {
    bench::GlStubs stubs(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        draw_quad_trans(inputs.transforms[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
    }
    stubs.restore();
    flush_batches();
    glFinish();
}

// A batch of its own whose cursor is put back every 416 quads, just before it would flush: nothing
// flushes and no GL call is made, so the time is draw_quad's vertex work alone.
void BM_push_quad_large_batch(benchmark::State &state) {
    static Batch *large = nullptr;
    if (large == nullptr) {
        large = create_quad_batch();
    }
    Batch *saved = quad_batch;
    quad_batch = large;
    int i = 0, queued = 0;
    for (auto _ : state) {
        draw_quad(inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
        if (++queued == quads_per_batch) {
            benchmark::ClobberMemory();
            large->vertex_count = 0;
            large->cursor = large->vertices;
            queued = 0;
        }
    }
    large->vertex_count = 0;
    large->cursor = large->vertices;
    quad_batch = saved;
}

// Arg 0: texture count (1 or 64, cycling); arg 1: 0 all real, 1 every GL call stubbed,
// 2 only glBindTextureUnit real (the bind's share apart from the draws').
void BM_draw_texture(benchmark::State &state) {
    int count = static_cast<int>(state.range(0));
    bench::GlStubs stubs(state.range(1) != 0, state.range(1) == 2);
    int i = 0, t = 0;
    for (auto _ : state) {
        draw_texture(textures[t], inputs.positions[i], inputs.sizes[i], inputs.colours[i]);
        i = (i + 1) & (table_size - 1);
        t = t + 1 == count ? 0 : t + 1;
    }
    stubs.restore();
    flush_batches();
    glFinish();
}

// One glBindTextureUnit as push_texture_quad makes it: the next unit, a texture of 64.
void BM_bind_texture_unit(benchmark::State &state) {
    int t = 0;
    for (auto _ : state) {
        glBindTextureUnit(static_cast<GLuint>(t & 31), textures[t & 63]);
        t++;
    }
    glFinish();
}

// One flush of a full coloured batch (416 quads queued beforehand; the same vertices are
// queued again by resetting the count, so the time is the flush alone).
void BM_flush_416(benchmark::State &state) {
    flush_batches();
    for (int q = 0; q < quads_per_batch; q++) {
        draw_quad(inputs.positions[q], inputs.sizes[q], inputs.colours[q]);
    }
    for (auto _ : state) {
        quad_batch->vertex_count = quads_per_batch * 6;
        quad_batch->cursor = quad_batch->vertices + quad_batch->vertex_count * quad_batch->vertex_size;
        flush_batch(quad_batch);
    }
    glFinish();
}

// One flush of a full textured batch: 32 quads over 32 units.
void BM_flush_32_textured(benchmark::State &state) {
    flush_batches();
    for (int q = 0; q < 32; q++) {
        draw_texture(textures[q], inputs.positions[q], inputs.sizes[q], inputs.colours[q]);
    }
    for (auto _ : state) {
        texture_quad_batch->vertex_count = 32 * 6;
        texture_quad_batch->cursor =
            texture_quad_batch->vertices + texture_quad_batch->vertex_count * texture_quad_batch->vertex_size;
        flush_batch(texture_quad_batch);
    }
    glFinish();
}

// The end of an empty frame: both renderers' batches flushed with nothing queued.
void BM_empty_flush_batches(benchmark::State &state) {
    flush_batches();
    uint64_t registered = batches.count;
    batches.count = 2; // the quad and texture batches; later ones belong to other benchmarks
    for (auto _ : state) {
        flush_batches();
    }
    batches.count = registered;
    glFinish();
}

BENCHMARK(BM_floor_quad);
BENCHMARK(BM_push_quad_large_batch);
BENCHMARK(BM_draw_quad)->ArgName("stubbed")->Arg(1)->Arg(0);
BENCHMARK(BM_draw_quad_trans)->ArgName("stubbed")->Arg(1)->Arg(0);
BENCHMARK(BM_floor_texture_quad);
BENCHMARK(BM_draw_texture)
    ->ArgNames({"textures", "gl"})
    ->Args({1, 1})->Args({1, 2})->Args({1, 0})
    ->Args({64, 1})->Args({64, 2})->Args({64, 0});
BENCHMARK(BM_bind_texture_unit);
BENCHMARK(BM_floor_sprite);
BENCHMARK(BM_floor_sprite_call);
BENCHMARK(BM_floor_sprite_trans);
BENCHMARK(BM_floor_sprite_trans_call);
BENCHMARK(BM_draw_sprite_no_flush);
BENCHMARK(BM_draw_sprite)->ArgName("stubbed")->Arg(1)->Arg(0);
BENCHMARK(BM_draw_sprite_trans)->ArgName("stubbed")->Arg(1)->Arg(0);
BENCHMARK(BM_flush_416);
BENCHMARK(BM_flush_32_textured);
BENCHMARK(BM_empty_flush_batches);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror("chdir to the repository");
        return 1;
    }
    bench::open_scene_window(800, 600, "vantrel-bench");
    for (GLuint &texture : textures) {
        texture = load_texture("assets/cat.png");
    }
    fill_inputs();
    setup_sprites();
    glCreateTextures(GL_TEXTURE_2D, 1, &sheet);
    glTextureStorage2D(sheet, 1, GL_RGBA8, 64, 64);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
