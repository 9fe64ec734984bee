// Sprites: regions of one texture at a time, tinted, one 52-byte record a sprite that the vertex
// shader reads itself (the batch core's pulled draw). A run of sprites sharing a texture is one
// draw call; its texture is bound at the flush to sprite_texture_unit, so units 0 to 31 stay as
// queued. Leaves to the batch core: storage, capacity and drawing; to the texture: its sampler
// state.
#include "canvas.h"
#include "driver.h"
#include "effects.h"
#include "quad_geometry.h" // and vantrel.h
#include "sprite_mesh.h"
#include "texture_sizes.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Batch *sprite_batch = nullptr;

// ON RUNS. A sprite batch's queued sprites share one texture, blend mode and clip. A run ends,
// and the batch is drawn before the next sprite is queued, when
// - the next sprite names another texture, or
// - one more sprite would reach the batch's capacity (batch_would_overflow), or
// - the blend mode or the clip changes while sprites are queued (set_blend_mode, set_clip and
//   clear_clip end it through end_sprite_run, so a run never mixes two).
// Each such draw is counted in frame_stats().breaks under its reason.
// The tint is per sprite, so no tint ever ends a run. Every flush, early or at flush_batches,
// also closes the run, so the next sprite starts a new one and asks GL about its texture again:
// a name deleted and handed out anew in between is then sized and bound as what it now names.
static constexpr int run_kinds_count = 3; // RunKind, below

struct SpriteRun {
    Float4 texel_size; // 1 / {width, height, width, height}: texels to texture coordinates
    uint64_t texture;  // the run's texture as the caller named it; 0: solid; closed_run: none
    float texture_width, texture_height; // texels, for an effect
    bool opaque;       // the texture samples alpha 1 everywhere: the white texel, or no alpha bits
    DriverChoices choices; // as decided when the batch was made
    // By [RunKind][drawn under the library's camera], with perspective or without.
    // [run_tinted][0] is the batch's program; the others are 0 where the batch's choices leave
    // them unused (white_runs, solid_runs, affine).
    GLuint programs[run_kinds_count][2];
    // assets/shape.vert and shape.frag for the smooth shapes' runs: [0] for any mix of kinds,
    // [1] to [5] for runs of boxes, ellipses, segments, round-capped segments or discs alone, [6]
    // for geometry and strokes' pieces alone and [7] for those with round pieces' fringes.
    GLuint shape_programs[8];
    // The same, compiled for the blend modes whose coverage goes into the alpha alone.
    GLuint shape_alpha_programs[8];
};
static_assert(alignof(SpriteRun) <= alignof(max_align_t), "calloc must align a SpriteRun");

// No GL name is this wide, so no sprite's texture matches a closed run, nor a smooth shape's run.
static constexpr uint64_t closed_run = UINT64_MAX;
static constexpr uint64_t shape_run = UINT64_MAX - 1;

// One white texel: texture 0 samples it, so solid sprites need no program of their own.
static GLuint white_texture = 0;

// llvmpipe draws nothing until a scene is flushed to its raster threads, and then waits for the
// whole scene. Handing the driver every sprites_per_pipeline_flush sprites as they are drawn lets
// the raster threads fill while the next runs are set up, and keeps each scene small enough that
// the heap reuses its memory instead of faulting fresh pages in (10k one-pixel sprites: 8.9 to
// 5.6 ms a frame, page faults a frame from about 1150 to 350). On a GPU each glFlush is a kernel
// submission that buys nothing, so only software rasterisers get them
// (DriverChoices::pipeline_flushes).
static constexpr uint32_t sprites_per_pipeline_flush = 2048;
static uint32_t sprites_since_pipeline_flush = 0;
// A run of smooth shapes also ends its draw every shapes_per_pipeline_draw records there: the
// driver hands its raster threads only whole draws, and a shape's record costs them many times a
// one-pixel sprite's, so a draw of 4096 of them left the threads idle while the next was set up
// and the last one alone at the frame's end. Alternating runs on four cores, LP_NUM_THREADS=4:
// the 10k-point plot 8.7 to 7.7 ms a frame, 10k 2-px lines 14.8 to 13.2 (256: 12.6, with the
// plot no faster), 1000 circles of radii 4 to 60 1% slower, within noise.
static constexpr uint32_t shapes_per_pipeline_draw = 512;

// Under the library's camera every vertex has w = 1, so interpolating without perspective gives
// the same values, and llvmpipe then skips a division per input and pixel: the fill-bound 416
// sprites of 64x64 took about a tenth less a frame, tinted or white. A program's own camera block
// may hold any projection, so its draws keep perspective; on a GPU the division is free, so only
// software rasterisers get the second pair of programs (DriverChoices::affine).

// The programs of a run, by kind: the texel times the tint, the texel alone (all white), the tint
// alone (texture 0: sprite.frag with SOLID defined, no texel fetched).
enum RunKind { run_tinted, run_white, run_solid, run_kinds };
static_assert(run_kinds == run_kinds_count);

// A sprite shader with `defines` (#define lines, or none) just after its #version line, where the
// preprocessor allows a definition.
static GLuint load_sprite_shader(const char *path, GLenum stage, const char *defines) {
    if (defines[0] == 0) {
        return load_shader(path, stage);
    }
    GrowList<uint8_t> file = {};
    read_file(path, &file);
    uint64_t line_end = 0;
    while (line_end < file.count && file.items[line_end] != '\n') {
        line_end++;
    }
    line_end = line_end < file.count ? line_end + 1 : file.count;
    GrowList<uint8_t> source = {};
    for (uint64_t i = 0; i < line_end; i++) {
        grow_list_append(&source, file.items[i]);
    }
    for (const char *c = defines; *c != 0; c++) {
        grow_list_append(&source, static_cast<uint8_t>(*c));
    }
    for (uint64_t i = line_end; i < file.count; i++) {
        grow_list_append(&source, file.items[i]);
    }
    grow_list_append(&source, uint8_t{0});
    GLuint shader = compile_shader(path, reinterpret_cast<const char *>(source.items), stage);
    free(source.items);
    free(file.items);
    return shader;
}

static GLuint sprite_program(RunKind kind, bool affine) {
    static const char *const fragment_defines[2][run_kinds] = {
        {"", "", "#define SOLID\n"},
        {"#define INTERPOLATION noperspective\n", "#define INTERPOLATION noperspective\n",
         "#define INTERPOLATION noperspective\n#define SOLID\n"},
    };
    AssetPath fragment = asset_path(kind == run_white ? "sprite_untinted.frag" : "sprite.frag");
    // Two statements, so the vertex shader's file is read and compiled first.
    GLuint vertex_shader = load_shader(asset_path("sprite.vert").text, GL_VERTEX_SHADER);
    GLuint fragment_shader =
        load_sprite_shader(fragment.text, GL_FRAGMENT_SHADER, fragment_defines[affine][kind]);
    return create_program(vertex_shader, fragment_shader, 0);
}

static void start_run(SpriteRun *run, uint64_t texture) {
    // Sampling the texture a draw writes is a feedback loop: GL leaves those pixels undefined.
    const RenderTarget *target = current_render_target();
    assert((target == nullptr || texture != target->texture) &&
           "a render target's texture is drawn into itself, call end_render_target() first");
    run->texture = texture;
    // A shape record's words reach its program as queued (texel_size 1).
    TextureSize size = texture == 0           ? TextureSize{1, 1, true}
                       : texture == shape_run ? TextureSize{1, 1, false}
                                              : texture_size(static_cast<GLuint>(texture));
    run->opaque = size.opaque;
    float width = 1.0f / static_cast<float>(size.width);
    float height = 1.0f / static_cast<float>(size.height);
    run->texel_size = Float4{width, height, width, height};
    run->texture_width = static_cast<float>(size.width);
    run->texture_height = static_cast<float>(size.height);
}

// A run drawn before flush_batches is drawn over what the batches registered before its own
// hold, as it would be at flush_batches: flush_batch_because draws those first.
// Out of line: runs end rarely, and the sprite writer stays small where it is inlined.
[[gnu::noinline]] static void end_run(Batch *batch, uint64_t texture, DrawBreak kind) {
    if (batch->vertex_count != 0) {
        flush_batch_because(batch, kind);
    }
    start_run(static_cast<SpriteRun *>(batch->user_data), texture);
}

void end_sprite_run(Batch *batch, DrawBreak kind) {
    if (batch->vertex_count != 0) {
        flush_batch_because(batch, kind);
    }
}

Batch *create_sprite_batch() {
    // Units below 32 belong to the textured quads; GL 4.6 guarantees far more combined units
    // than 32, so this only fails on a driver that breaks that promise.
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    if (units <= static_cast<GLint>(sprite_texture_unit)) {
        log_printf("[OPENGL] %d combined texture units; sprites need unit %u\n", units,
                   sprite_texture_unit);
        exit(-1);
    }
    // GL 4.6 lets a driver offer no storage buffer to vertex shaders at all; the records are
    // read through one, so say so here rather than fail to link.
    GLint vertex_blocks = 0;
    glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &vertex_blocks);
    if (vertex_blocks < 1) {
        log_printf("[OPENGL] %d vertex shader storage blocks; sprites need 1\n", vertex_blocks);
        exit(-1);
    }
    Batch *batch = new_batch(sizeof(SpriteRecord), sprites_per_draw + 1);
    SpriteRun *run = static_cast<SpriteRun *>(calloc(1, sizeof(SpriteRun)));
    if (run == nullptr) {
        fail_out_of_memory("a sprite run", sizeof(SpriteRun));
    }
    run->choices = decide_driver_choices();
    driver_choices = run->choices;
    for (int affine = 0; affine < (run->choices.affine ? 2 : 1); affine++) {
        run->programs[run_tinted][affine] = sprite_program(run_tinted, affine != 0);
        if (run->choices.white_runs) {
            run->programs[run_white][affine] = sprite_program(run_white, affine != 0);
        }
        if (run->choices.solid_runs) {
            run->programs[run_solid][affine] = sprite_program(run_solid, affine != 0);
        }
    }
    batch->program = run->programs[run_tinted][0];
    // llvmpipe runs every branch of a shader under a mask, so a run of one kind draws with the
    // shaders compiled for that kind alone (1000 circles: a frame 1.6x as long with all kinds
    // compiled into the fragment shader; the vertex shader's kinds as well since segments are
    // measured there).
    const char *kinds[8] = {"#define SHAPE_KIND 0\n", "#define SHAPE_KIND 2\n",
                            "#define SHAPE_KIND 3\n", "#define SHAPE_KIND 4\n",
                            "#define SHAPE_KIND 5\n", "#define SHAPE_KIND 6\n",
                            "#define SHAPE_KIND 1\n", "#define SHAPE_KIND 7\n"};
    for (int k = 0; k < 8; k++) {
        GLuint vertex_shader =
            load_sprite_shader(asset_path("shape.vert").text, GL_VERTEX_SHADER, kinds[k]);
        run->shape_programs[k] = create_program(
            vertex_shader,
            load_sprite_shader(asset_path("shape.frag").text, GL_FRAGMENT_SHADER, kinds[k]), 0);
        // Under BLEND_ALPHA, BLEND_ADD and BLEND_NONE the coverage scales the alpha alone, and a
        // fragment shader compiled for that skips the blend mode's arithmetic at every pixel
        // (10k 2-px lines: about a twentieth of the frame).
        char defines[64];
        snprintf(defines, sizeof defines, "%s#define COVERAGE_IN_ALPHA\n", kinds[k]);
        vertex_shader =
            load_sprite_shader(asset_path("shape.vert").text, GL_VERTEX_SHADER, kinds[k]);
        run->shape_alpha_programs[k] = create_program(
            vertex_shader,
            load_sprite_shader(asset_path("shape.frag").text, GL_FRAGMENT_SHADER, defines), 0);
    }
    run->texture = closed_run;
    batch->user_data = run;
    batch->flush_callback = sprite_flush_callback;
    batch_draw_pulled(batch, sprite_record_vertices, sprite_vertices_per_draw);
    // Counted from this set-up, so where a frame flushes does not depend on what came before it.
    sprites_since_pipeline_flush = 0;

    if (white_texture == 0) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glCreateTextures(GL_TEXTURE_2D, 1, &white_texture);
        glTextureStorage2D(white_texture, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(white_texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
        // Nearest: the same white everywhere, and llvmpipe then fetches the texel without the
        // level-of-detail work the default mipmapping filter makes it do for every pixel (1000
        // solid circles of radius 20: 22.9 to 18.2 ms a frame).
        glTextureParameteri(white_texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(white_texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return batch;
}

// A second call registers another batch, and the first stays registered and flushes empty.
void setup_sprites() {
    sprite_batch = create_sprite_batch();
}

// Every queued tint ANDed together: all white when it is 0xffffffff, all opaque when its alpha
// byte is 255. Asked once a run, at its flush, so queueing a sprite costs nothing for it.
static uint32_t tints_and(const Batch *batch) {
    const uint8_t *tint = batch->vertices + offsetof(SpriteRecord, tint);
    uint32_t all = UINT32_MAX;
    for (uint32_t i = 0; i < batch->vertex_count; i++) {
        uint32_t word;
        std::memcpy(&word, tint + i * sizeof(SpriteRecord), sizeof word);
        all &= word;
    }
    return all;
}

// The vertices of a segment in a run of segments alone: one triangle.
static constexpr uint32_t shape_segment_vertices = 3;
static_assert(sprite_vertices_per_draw % shape_segment_vertices == 0);

// assets/shape.frag's coverage_blend and assets/shape.vert's half_viewport.
static constexpr GLint shape_coverage_blend_location = 1022;
static constexpr GLint shape_half_viewport_location = 1021;

// A smooth shapes' run's program: the one for its records' kind (word 11) when they all share
// it, the one for geometry and strokes' pieces when all are those (word 11 below 2, a corner's
// coverage or a piece's kind; with round pieces' fringes, 1.75, among them the one that computes
// those too), else the one for any kind. Asked once a run, at its flush, as the tints are.
static GLuint shape_run_program(const Batch *batch, const SpriteRun *run) {
    const uint8_t *kind = batch->vertices + 11 * sizeof(float);
    float first = 0.0f;
    std::memcpy(&first, kind, sizeof first);
    bool same = true, geometry = first < 2.0f, rounds = first == 1.75f;
    for (uint32_t i = 1; i < batch->vertex_count && (same || geometry); i++) {
        float other;
        std::memcpy(&other, kind + i * sizeof(SpriteRecord), sizeof other);
        same = same && other == first;
        geometry = geometry && other < 2.0f;
        rounds = rounds || other == 1.75f;
    }
    if (geometry) {
        return run->shape_programs[rounds ? 7 : 6];
    }
    if (!same) {
        return run->shape_programs[0];
    }
    return first == 2.0f   ? run->shape_programs[1]
           : first == 3.0f ? run->shape_programs[2]
           : first == 4.0f ? run->shape_programs[3]
           : first == 5.0f ? run->shape_programs[4]
           : first == 6.0f ? run->shape_programs[5]
                           : run->shape_programs[0];
}

// An edge pixel's coverage c scales the alpha, which blends right under BLEND_ALPHA and BLEND_ADD
// (and writes c as the alpha under BLEND_NONE). A premultiplied colour blends by its colour too,
// so c scales it as well; a multiplier fades towards 1, which leaves the pixel as it was: without
// these an edge came out as strong as the inside, and a multiplied shape darkened its whole box.
static bool shape_coverage_in_alpha() {
    BlendMode mode = current_blend_mode();
    return mode != BLEND_PREMULTIPLIED && mode != BLEND_MULTIPLY;
}

// The run's program compiled for the coverage in the alpha alone, where the blend mode allows.
static GLuint shape_alpha_program(const SpriteRun *run, GLuint program) {
    for (int k = 0; k < 8 && shape_coverage_in_alpha(); k++) {
        if (run->shape_programs[k] == program) {
            return run->shape_alpha_programs[k];
        }
    }
    return program;
}

static void set_shape_uniforms(GLuint program, bool coverage_in_alpha) {
    BlendMode mode = current_blend_mode();
    float scale = mode == BLEND_PREMULTIPLIED || mode == BLEND_MULTIPLY ? 1.0f : 0.0f;
    float towards_one = mode == BLEND_MULTIPLY ? 1.0f : 0.0f;
    // The alpha-alone programs have no coverage_blend to set.
    if (!coverage_in_alpha) {
        glProgramUniform2f(program, shape_coverage_blend_location, scale, towards_one);
    }
    // Segments are measured in pixels once a vertex (shape.vert's ON SEGMENTS), which needs what
    // a unit of clip space spans: the viewport as drawn now, a target's or the window's.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glProgramUniform2f(program, shape_half_viewport_location, 0.5f * static_cast<float>(viewport[2]),
                       0.5f * static_cast<float>(viewport[3]));
}

// The program a run draws with, queued or from a mesh: the effect's or the library's, tinted or
// all white, and under the library's camera on a software rasteriser without perspective.
static GLuint sprite_run_program(const SpriteRun *run, bool all_white, SpriteEffect *effect) {
    bool affine = run->choices.affine && library_camera_bound();
    RunKind kind = run->texture == 0 && run->choices.solid_runs ? run_solid
                   : all_white                                  ? run_white
                                                                : run_tinted;
    return effect != nullptr ? effect_program_for_run(effect, all_white, affine, run->texture_width,
                                                      run->texture_height)
                             : run->programs[kind][affine];
}

static void count_pipeline_sprites(const SpriteRun *run, uint32_t sprites) {
    if (run->choices.pipeline_flushes) {
        if (sprites_since_pipeline_flush >= sprites_per_pipeline_flush) {
            glFlush();
            sprites_since_pipeline_flush = 0;
        }
        sprites_since_pipeline_flush += sprites;
    }
}

// The run's texture reaches the unit only now, when the sprites are drawn, and at every draw:
// the unit may hold what a deleted name left there, or the texture a reused name named before.
// Where the batch's choices say so (white_runs), a run tinted all white draws without the tint:
// on llvmpipe the fill-bound 416 sprites of 64x64 took about a tenth less a frame, and a white
// tint leaves every texel as it is, so the pixels are the same. Under the library's camera the
// run draws without perspective where they say so too (affine).
void sprite_flush_callback(Batch *batch) {
    SpriteRun *run = static_cast<SpriteRun *>(batch->user_data);
    uint32_t tints = tints_and(batch);
    // Blend mode and clip as set: a change of either ended the run before it (draw_state.cpp).
    // An effect may return any alpha, so its runs always blend.
    SpriteEffect *effect = current_sprite_effect();
    use_sprite_draw_state(effect == nullptr && run->opaque && tints >> 24 == 0xff);
    if (batch->vertex_count != 0) {
        check_camera_bound();
        bool white = run->choices.white_runs && tints == UINT32_MAX;
        // Smooth shapes draw under their own program, and through an effect under its program
        // of shape.frag.
        GLuint program;
        bool coverage_in_alpha = false;
        if (run->texture == shape_run && effect != nullptr) {
            program = effect_program_for_shapes(effect);
        } else if (run->texture == shape_run) {
            GLuint any_mode = shape_run_program(batch, run);
            program = shape_alpha_program(run, any_mode);
            coverage_in_alpha = program != any_mode;
        } else {
            program = sprite_run_program(run, white, effect);
        }
        if (program != batch->program) {
            glUseProgram(program);
        }
        if (run->texture == shape_run) {
            set_shape_uniforms(program, coverage_in_alpha);
        }
        // A run of butt and square segments alone draws each as one triangle (assets/shape.vert
        // says why).
        if (run->texture == shape_run &&
            (program == run->shape_programs[3] || program == run->shape_alpha_programs[3])) {
            batch->flush_record_vertices = shape_segment_vertices;
        }
        count_pipeline_sprites(run, batch->vertex_count);
        glBindTextureUnit(sprite_texture_unit, run->texture == 0 || run->texture == shape_run
                                                   ? white_texture
                                                   : static_cast<GLuint>(run->texture));
    }
    run->texture = closed_run;
}

typedef float Float2 __attribute__((vector_size(8)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Two pairs of floats (a Vector2, or either half of a Rect or a Vector4) as one vector, built in
// registers: such arguments arrive as two floats to a register, and a Float4 built from their
// fields one by one went through the stack and a store-forwarding stall.
static inline Float4 join(const void *low, const void *high) {
    Float2 a, b;
    std::memcpy(&a, low, sizeof a);
    std::memcpy(&b, high, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

// The tint as bytes, clamped, all four lanes at once; NaN becomes 0, never an undefined
// float-to-integer conversion. With SSE2 the saturating packs clamp below and the truncating
// conversion turns NaN into INT_MIN, which they clamp to 0; min(1, c) keeps a NaN and bounds
// everything else, infinity included, from above.
static inline uint32_t pack_tint(Vector4 tint) {
    const Float4 one = {1.0f, 1.0f, 1.0f, 1.0f};
    Float4 c = join(&tint, &tint.z);
#if defined(__SSE2__)
    __m128i scaled = _mm_cvttps_epi32(_mm_min_ps(one, c) * 255.0f + 0.5f);
    __m128i words = _mm_packs_epi32(scaled, scaled);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    c = c > zero ? c : zero; // NaN's comparisons are false
    c = c < one ? c : one;
    Int4 bytes = __builtin_convertvector(c * 255.0f + 0.5f, Int4);
    return static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
#endif
}

// The record of a sprite whose run is open: its corners, its region's edges in texels, its tint.
[[gnu::always_inline]] static inline void write_record(Batch *batch, Float4 first, Float4 second,
                                                       Float4 edges, uint32_t packed) {
    const SpriteRun *run = static_cast<const SpriteRun *>(batch->user_data);
    // texel_size is at most 1, so finite edges stay finite.
    Float4 uv = edges * run->texel_size;
    static_assert(sizeof(SpriteRecord) == 52 && offsetof(SpriteRecord, corners23) == 16 &&
                  offsetof(SpriteRecord, texcoords) == 32 && offsetof(SpriteRecord, tint) == 48);
    uint8_t *cursor = batch->cursor;
    store_float4(cursor, first);
    store_float4(cursor + 16, second);
    store_float4(cursor + 32, uv);
    std::memcpy(cursor + 48, &packed, sizeof packed);
    batch->cursor = cursor + sizeof(SpriteRecord);
    batch->vertex_count += 1;
}

// Out of line and reached by a jump: the sprite that ends a run. The common sprite then makes no
// call, so it saves no registers (draw_sprite_trans: 12.0 to 9.9 ns, stubbed).
[[gnu::noinline]] static void queue_in_new_run(Batch *batch, uint64_t texture, DrawBreak kind,
                                               Float4 first, Float4 second, Float4 edges,
                                               uint32_t packed) {
    end_run(batch, texture, kind);
    write_record(batch, first, second, edges, packed);
}

// A sprite whose corners are known, as {x0, y0, x1, y1} of corners 0 and 1 and of corners 2 and 3
// in the unit quad's order (-x, +y), (-x, -y), (+x, -y), (+x, +y). Any non-finite corner or
// region edge drops the sprite whole, before it can end a run.
// The region's edges {left, top, right, bottom} in texels; false when any of them or of the
// corners is not finite, and the sprite is dropped whole.
[[gnu::always_inline]] static inline bool sprite_edges(Rect region, Float4 first, Float4 second,
                                                       Float4 *out) {
    // A negative extent keeps the region where a positive one puts it, x to x + |width|, and
    // swaps which edge lands on which side: left is x + max(-width, 0), right x + max(width, 0).
    // The max keeps a NaN, which drops the sprite.
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, flip = {-1.0f, -1.0f, 1.0f, 1.0f};
    Float4 rect = join(&region, &region.width);
    Float4 offset = __builtin_shufflevector(rect, rect, 2, 3, 2, 3) * flip;
    offset = offset < zero ? zero : offset;
    Float4 edges = __builtin_shufflevector(rect, rect, 0, 1, 0, 1) + offset;
    *out = edges;
    // x - x is 0 for every finite x and NaN for an infinity or a NaN.
    Float4 check = (first - first) + (second - second) + (edges - edges);
#if defined(__SSE2__)
    return _mm_movemask_ps(_mm_cmpunord_ps(check, check)) == 0;
#else
    check += __builtin_shufflevector(check, check, 2, 3, 0, 1);
    return check[0] + check[1] == 0.0f;
#endif
}

[[gnu::always_inline]] static inline void queue_sprite(Batch *batch, GLuint texture, Rect region,
                                                       Float4 first, Float4 second, Vector4 tint) {
    Float4 edges;
    if (!sprite_edges(region, first, second, &edges)) {
        return;
    }
    // Packed first: a Vector4 kept whole for the call below would go through the stack.
    uint32_t packed = pack_tint(tint);
    // What ends a run (ON RUNS, above): one condition a reason.
    const SpriteRun *run = static_cast<const SpriteRun *>(batch->user_data);
    if (texture != run->texture || batch_would_overflow(batch, 1)) {
        queue_in_new_run(batch, texture,
                         texture != run->texture ? DRAW_BREAK_TEXTURE : DRAW_BREAK_FULL, first,
                         second, edges, packed);
        return;
    }
    write_record(batch, first, second, edges, packed);
}

// Corners 0 and 1 are {x0, y1, x0, y0}, corners 2 and 3 {x1, y0, x1, y1}: the centre plus and
// minus the same signed half extents, x - h being exactly x + -h.
[[gnu::always_inline]] static inline void placed_corners(Vector2 position, Vector2 size,
                                                         Float4 *first, Float4 *second) {
    const Float4 signs = {-1.0f, 1.0f, -1.0f, -1.0f};
    Float4 placed = join(&position, &size);
    Float4 centre = __builtin_shufflevector(placed, placed, 0, 1, 0, 1) + 0.0f;
    Float4 half = __builtin_shufflevector(placed, placed, 2, 3, 2, 3) * 0.5f * signs;
    *first = centre + half;
    *second = centre - half;
}

// Asserted, not set up lazily: set-up compiles shaders and needs the caller's current context.
void draw_sprite_trans(GLuint texture, Rect region, Matrix transform, Vector4 tint) {
    assert(sprite_batch != NULL && "sprite_batch is null, was setup_sprites() called?");
    push_sprite(sprite_batch, texture, region, transform, tint);
}

// Scale first, then move, as draw_texture places a whole texture: centred on the position. The
// corners come from the size and the position directly, as scaled_quad_corners makes them.
void draw_sprite(GLuint texture, Rect region, Vector2 position, Vector2 size, Vector4 tint) {
    if (sprite_batch == nullptr) {
        // draw_sprite_trans owns the set-up assertion and its message.
        draw_sprite_trans(texture, region, MatrixIdentity(), tint);
    }
    Float4 first, second;
    placed_corners(position, size, &first, &second);
    queue_sprite(sprite_batch, texture, region, first, second, tint);
}

// The general form: any matrix, through the four shared corners.
// The corners transform_quad_corners gives, x and y only, two corners to a vector: the matrix's
// first two rows are {m0, m4, m8, m12} and {m1, m5, m9, m13} in memory, and each sum keeps its
// order, ((+-a +- b) + z) + t, with x - b being exactly x + -b; adding a z of zero changes no
// value but a zero's sign, so the second pair leaves it out.
void push_sprite(Batch *batch, GLuint texture, Rect region, Matrix transform, Vector4 tint) {
    const Float4 half_signs = {0.5f, 0.5f, -0.5f, -0.5f};
    Float4 row0, row1;
    std::memcpy(&row0, &transform.m0, sizeof row0);
    std::memcpy(&row1, &transform.m1, sizeof row1);
    Float4 a = __builtin_shufflevector(row0, row1, 0, 4, 0, 4) * 0.5f;
    Float4 b = __builtin_shufflevector(row0, row1, 1, 5, 1, 5) * half_signs;
    // z times the unit quad's 0: a zero unless z is not finite, when it makes the first corners
    // NaN and drops the sprite. The second pair would only repeat that, so it goes without.
    Float4 z = __builtin_shufflevector(row0, row1, 2, 6, 2, 6) * 0.0f;
    Float4 t = __builtin_shufflevector(row0, row1, 3, 7, 3, 7);
    queue_sprite(batch, texture, region, (-a + b) + z + t, (a - b) + t, tint);
}

// Any four corners, for geometry that is no rectangle: a fan's triangles or a thick line's quad.
// The two triangles are corners 0, 1, 2 and 0, 2, 3, so a quad of a fan centre and three rim
// points draws two of the fan's triangles.
void push_sprite_corners(Batch *batch, GLuint texture, Rect region, const Vector2 corners[4],
                         Vector4 tint) {
    queue_sprite(batch, texture, region, join(&corners[0], &corners[1]),
                 join(&corners[2], &corners[3]), tint);
}

// A smooth shape's record (shapes.cpp): its twelve words as assets/shape.vert reads them, and its
// colour. Shapes run apart from sprites, under their own program, so a change between the two
// ends a run as a texture change does.
void push_shape_record(Batch *batch, const float words[12], Vector4 colour) {
    Float4 first, second, third;
    std::memcpy(&first, words, sizeof first);
    std::memcpy(&second, words + 4, sizeof second);
    std::memcpy(&third, words + 8, sizeof third);
    uint32_t packed = pack_tint(colour);
    const SpriteRun *run = static_cast<const SpriteRun *>(batch->user_data);
    if (run->texture != shape_run || batch_would_overflow(batch, 1) ||
        (run->choices.pipeline_flushes && batch->vertex_count >= shapes_per_pipeline_draw)) {
        queue_in_new_run(batch, shape_run,
                         run->texture != shape_run ? DRAW_BREAK_TEXTURE : DRAW_BREAK_FULL, first,
                         second, third, packed);
        return;
    }
    write_record(batch, first, second, third, packed);
}

bool sprite_run_uses(const Batch *batch, GLuint texture) {
    const SpriteRun *run = static_cast<const SpriteRun *>(batch->user_data);
    return batch->vertex_count != 0 && run->texture == texture;
}

// SPRITES THAT STAY ON THE GPU. A sprite mesh (meshes.cpp) keeps records in the format above in
// a buffer of its own, made by make_sprite_record exactly as draw_sprite would queue them, and
// draws them as a run of their own: the queued run ends first (so what lies beneath is drawn
// first, as at any early draw), then the records draw with the program, texture binding, state
// and pipeline flushes a queued run of that texture and those tints would have, through the
// mesh's transform, and the next queued sprite starts a new run.

Float4 sprite_texel_size(GLuint texture) {
    TextureSize size = texture == 0 ? TextureSize{1, 1, true} : texture_size(texture);
    float width = 1.0f / static_cast<float>(size.width);
    float height = 1.0f / static_cast<float>(size.height);
    return Float4{width, height, width, height};
}

bool make_sprite_record(Rect region, Vector2 position, Vector2 size, Vector4 tint,
                        Float4 texel_size, SpriteRecord *record) {
    Float4 first, second, edges;
    placed_corners(position, size, &first, &second);
    if (!sprite_edges(region, first, second, &edges)) {
        return false;
    }
    uint32_t packed = pack_tint(tint);
    Float4 uv = edges * texel_size;
    uint8_t *at = reinterpret_cast<uint8_t *>(record);
    store_float4(at, first);
    store_float4(at + 16, second);
    store_float4(at + 32, uv);
    std::memcpy(at + 48, &packed, sizeof packed);
    return true;
}

void begin_resident_sprites(Batch *batch, GLuint texture, bool all_white, bool opaque,
                            const Matrix &transform) {
    for (uint64_t i = 0; i < batches.count && batches.items[i] != batch; i++) {
        if (batches.items[i]->vertex_count != 0) {
            flush_batch_because(batches.items[i], DRAW_BREAK_MESH);
        }
    }
    if (batch->vertex_count != 0) {
        flush_batch_because(batch, DRAW_BREAK_MESH);
    }
    SpriteRun *run = static_cast<SpriteRun *>(batch->user_data);
    // The run's texture as a queued run would have it, for an effect's sizes; closed again
    // below, so the next sprite starts a run of its own.
    start_run(run, texture);
    SpriteEffect *effect = current_sprite_effect();
    use_sprite_draw_state(effect == nullptr && opaque);
    apply_draw_state();
    glUseProgram(sprite_run_program(run, all_white && run->choices.white_runs, effect));
    run->texture = closed_run;
    // Only the x and y rows, as draw_sprite_trans places corners: z and w stay as the records'.
    Matrix placed = MatrixIdentity();
    placed.m0 = transform.m0;
    placed.m4 = transform.m4;
    placed.m12 = transform.m12;
    placed.m1 = transform.m1;
    placed.m5 = transform.m5;
    placed.m13 = transform.m13;
    glUniformMatrix4fv(sprite_transform_location, 1, GL_TRUE, &placed.m0);
    glBindTextureUnit(sprite_texture_unit, texture == 0 ? white_texture : texture);
}

void draw_resident_range(Batch *batch, GLuint buffer, uint32_t first, uint32_t count,
                         uint64_t bytes_uploaded) {
    if (count == 0) {
        return;
    }
    count_draw(uint64_t{sprite_record_vertices} * count, bytes_uploaded);
    count_pipeline_sprites(static_cast<const SpriteRun *>(batch->user_data), count);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, pulled_records_binding, buffer);
    draw_vertices_split_from(batch->vao, sprite_record_vertices * first,
                             sprite_record_vertices * count, sprite_vertices_per_draw);
}

// The identity again for the queued runs this program draws, and GL's fixed state for whatever
// the program does next, as after flush_queued_batches.
void end_resident_sprites() {
    Matrix identity = MatrixIdentity();
    glUniformMatrix4fv(sprite_transform_location, 1, GL_TRUE, &identity.m0);
    glUseProgram(0);
    use_fixed_draw_state();
    apply_draw_state();
}

void draw_resident_rows(Batch *batch, GLuint buffer, uint32_t first, uint32_t stride, uint32_t rows,
                        uint32_t count, uint64_t bytes_uploaded) {
    if (rows == 0 || count == 0) {
        return;
    }
    count_draw(uint64_t{sprite_record_vertices} * count * rows, bytes_uploaded);
    count_pipeline_sprites(static_cast<const SpriteRun *>(batch->user_data), count * rows);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, pulled_records_binding, buffer);
    constexpr uint32_t most_rows = 64;
    GLint firsts[most_rows];
    GLsizei counts[most_rows];
    glBindVertexArray(batch->vao);
    for (uint32_t done = 0; done < rows;) {
        uint32_t n = rows - done < most_rows ? rows - done : most_rows;
        for (uint32_t i = 0; i < n; i++) {
            firsts[i] = static_cast<GLint>(sprite_record_vertices * (first + (done + i) * stride));
            counts[i] = static_cast<GLsizei>(sprite_record_vertices * count);
        }
        glMultiDrawArrays(GL_TRIANGLES, firsts, counts, static_cast<GLsizei>(n));
        done += n;
    }
    glBindVertexArray(0);
}
