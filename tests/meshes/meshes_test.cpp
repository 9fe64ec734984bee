// Sprite meshes on the real driver: a mesh draws what the same draw_sprite calls through its
// transform draw, pixel for pixel, under either camera and every blend mode and clip; edits
// between two draws of one frame; layering among what is queued before and after; the bytes
// frame_stats counts as uploaded; bad input and the assertions.
#include "meshes.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace mesh_test {

std::string first_difference(const Frame &a, const Frame &b) {
    if (a.width != b.width || a.height != b.height) {
        return "frames of different sizes";
    }
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                return "at (" + std::to_string(x) + ", " + std::to_string(y) + "): (" +
                       std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                       std::to_string(p[2]) + ") against (" + std::to_string(q[0]) + ", " +
                       std::to_string(q[1]) + ", " + std::to_string(q[2]) + ")";
            }
        }
    }
    return "";
}

namespace {

// A 4x2 sheet of eight colours, filtered nearest, so a wrong texture coordinate shows.
GLuint sheet() {
    return make_texture(4, 2,
                        {255, 0, 0, 255,   0, 255, 0, 255,   0, 255, 255, 255, 255, 0, 255, 255,
                         0, 0, 255, 255,   255, 255, 255, 255, 255, 255, 0, 255, 128, 64, 32, 128},
                        GL_NEAREST);
}

struct Sprite {
    Rect region;
    Vector2 position, size;
    Vector4 tint;
};
// Regions whole and mirrored, tints white, coloured and translucent, overlapping in order, and
// one sprite draw_sprite would drop; sizes and places whose corners every transform below keeps
// exact, so both paths reach the rasteriser with the same numbers.
const Sprite sheet_sprites[] = {
    {{0, 0, 2, 2}, {100, 100}, {60, 40}, white},
    {{2, 0, 2, 2}, {220, 110}, {-50, 30}, white},
    {{2, 0, -2, 2}, {320, 150}, {40, -64}, {0.5f, 1.0f, 0.25f, 1.0f}},
    {{0, 0, 4, 2}, {150, 130}, {120, 48}, {1.0f, 1.0f, 1.0f, 0.5f}},
    {{1, 0, 2, 2}, {260.5f, 200.25f}, {33, 17}, white},
    {{0, 0, 1, 1}, {50, 50}, {std::numeric_limits<float>::quiet_NaN(), 4}, white},
    {{3, 1, 1, 1}, {80, 220}, {40, 40}, white}, // the sheet's one translucent texel
};
const Sprite solid_sprites[] = {
    {{0, 0, 1, 1}, {120, 180}, {30, 30}, {0.0f, 0.0f, 1.0f, 1.0f}},
    {{5, 5, 9, 9}, {130, 190}, {30, 30}, {1.0f, 0.5f, 0.0f, 0.75f}},
};

Matrix placed(Matrix m, float x, float y) {
    return MatrixMultiply(m, MatrixTranslate(x, y, 0.0f));
}
// A quarter turn with exact entries (cosf(pi / 2) is not 0).
Matrix quarter_turn() {
    Matrix m = MatrixIdentity();
    m.m0 = 0.0f;
    m.m4 = -1.0f;
    m.m1 = 1.0f;
    m.m5 = 0.0f;
    return m;
}

struct TransformCase {
    const char *name;
    Matrix transform;
    bool library_camera; // set_camera with a turned, zoomed camera, else the test's own block
};
void PrintTo(const TransformCase &c, std::ostream *out) {
    *out << c.name;
}

class MeshTransform : public Meshes, public testing::WithParamInterface<TransformCase> {};

void queue_as_sprites(GLuint texture, const Sprite *sprites, size_t count, const Matrix &transform) {
    for (size_t i = 0; i < count; i++) {
        const Sprite &s = sprites[i];
        Matrix model = MatrixMultiply(MatrixScale(s.size.x, s.size.y, 1.0f),
                                      MatrixTranslate(s.position.x, s.position.y, 0.0f));
        draw_sprite_trans(texture, s.region, MatrixMultiply(model, transform), s.tint);
    }
}
SpriteMesh *mesh_of(GLuint texture, const Sprite *sprites, size_t count) {
    SpriteMesh *mesh = create_sprite_mesh(texture);
    for (size_t i = 0; i < count; i++) {
        const Sprite &s = sprites[i];
        mesh_add_sprite(mesh, s.region, s.position, s.size, s.tint);
    }
    return mesh;
}

// Faults: the transform applied twice or not at all, in the wrong order, or with z and w rows the
// queued path never sees; texture coordinates normalised by another size; the tint's bytes in
// another order; sprites drawn out of their order; the all-white or opaque program or state picked
// for a mesh whose tints or texels are not; the white texel not bound for a solid mesh; the
// identity not put back, so the next queued sprites move too.
TEST_P(MeshTransform, DrawsWhatTheSameSpritesQueuedThroughItDraw) {
    const TransformCase &c = GetParam();
    if (c.library_camera) {
        set_camera(Camera2D{{400, 300}, {300, 200}, 30.0f, 1.5f});
    }
    GLuint texture = sheet();
    constexpr size_t sheet_count = sizeof sheet_sprites / sizeof sheet_sprites[0];
    constexpr size_t solid_count = sizeof solid_sprites / sizeof solid_sprites[0];
    const Sprite after = {{0, 1, 1, 1}, {400, 500}, {20, 20}, white};

    queue_as_sprites(texture, sheet_sprites, sheet_count, c.transform);
    queue_as_sprites(0, solid_sprites, solid_count, c.transform);
    queue_as_sprites(texture, &after, 1, MatrixIdentity());
    flush_batches();
    Frame queued = read_window();

    clear_window();
    SpriteMesh *sheet_mesh = mesh_of(texture, sheet_sprites, sheet_count);
    SpriteMesh *solid_mesh = mesh_of(0, solid_sprites, solid_count);
    EXPECT_EQ(mesh_sprite_count(sheet_mesh), sheet_count - 1) << "the NaN sprite is not added";
    draw_sprite_mesh(sheet_mesh, c.transform);
    draw_sprite_mesh(solid_mesh, c.transform);
    queue_as_sprites(texture, &after, 1, MatrixIdentity());
    flush_batches();
    Frame meshed = read_window();

    EXPECT_EQ(first_difference(meshed, queued), "");
    int lit = 0;
    for (size_t i = 0; i < queued.rgb.size(); i += 3) {
        lit += queued.rgb[i] + queued.rgb[i + 1] + queued.rgb[i + 2] != 0;
    }
    EXPECT_GT(lit, 2000) << "the sprites are on screen";
    free_sprite_mesh(sheet_mesh);
    free_sprite_mesh(solid_mesh);
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(
    Transforms, MeshTransform,
    testing::Values(
        TransformCase{"Identity", MatrixIdentity(), false},
        TransformCase{"WholeMove", MatrixTranslate(37, -12, 0), false},
        TransformCase{"FractionalMove", MatrixTranslate(0.5f, 0.25f, 0), false},
        TransformCase{"DoubledAndMoved", placed(MatrixScale(2, 2, 1), 20, 10), false},
        TransformCase{"Halved", MatrixScale(0.5f, 0.5f, 1), false},
        TransformCase{"QuarterTurn", placed(quarter_turn(), 500, 40), false},
        TransformCase{"Mirrored", placed(MatrixScale(-1, 1, 1), 700, 0), false},
        TransformCase{"DepthRowsIgnored", [] {
                          Matrix m = MatrixTranslate(10, 20, 0);
                          m.m2 = 3.0f; m.m14 = 500.0f; m.m3 = 0.5f; m.m15 = 2.0f;
                          return m;
                      }(), false},
        TransformCase{"UnderTheLibrarysCamera", placed(MatrixScale(2, 2, 1), 20, 10), true},
        TransformCase{"TurnedUnderTheLibrarysCamera", placed(quarter_turn(), 500, 40), true}),
    [](const testing::TestParamInfo<TransformCase> &param) { return param.param.name; });

struct StateCase {
    const char *name;
    BlendMode blend;
    bool clipped;
    const char *effect; // an effect's source, or null
};

// An effect that reads everything the library gives it, so a mesh drawn with another texture size,
// texture coordinates or pixel position than the queued run's draws differently.
constexpr const char *reading_effect =
    "vec4 effect(vec4 texel, vec4 tint, vec2 texcoord, vec2 pixel) {\n"
    "    vec4 c = vec4(texel.bgr, texel.a) * tint;\n"
    "    return c * 0.8 + vec4(texcoord * 0.1, fract(pixel.x / 16.0) * 0.1,\n"
    "                          effect_texture_size.x / 64.0);\n"
    "}\n";

SpriteEffect *effect_of(const char *source) {
    std::string path = vt::make_temp_dir("mesh-effect") + "/effect.glsl";
    FILE *file = fopen(path.c_str(), "w");
    fputs(source, file);
    fclose(file);
    testing::internal::CaptureStdout();
    SpriteEffect *effect = load_sprite_effect(path.c_str());
    testing::internal::GetCapturedStdout();
    return effect;
}
void PrintTo(const StateCase &c, std::ostream *out) {
    *out << c.name;
}

class MeshState : public Meshes, public testing::WithParamInterface<StateCase> {};

// Over a grey ground, the mesh under a blend mode, clip and effect, then queued sprites under the
// same. Faults: the mesh drawn with the blend and scissor GL last held (the quads' alpha blending,
// unclipped) rather than the sprites' current ones, an opaque shortcut taken for translucent
// tints or under an effect, or the library's program used where the current effect's should be.
TEST_P(MeshState, DrawsWithTheCurrentBlendModeClipAndEffect) {
    const StateCase &c = GetParam();
    SpriteEffect *effect = c.effect != nullptr ? effect_of(c.effect) : nullptr;
    set_sprite_effect(effect);
    GLuint texture = sheet();
    constexpr size_t count = sizeof sheet_sprites / sizeof sheet_sprites[0];
    Frame frames[2];
    for (int meshed = 0; meshed < 2; meshed++) {
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        set_blend_mode(c.blend);
        if (c.clipped) {
            set_clip(Vector2{120, 90}, Vector2{150, 100});
        }
        SpriteMesh *mesh = nullptr;
        if (meshed) {
            mesh = mesh_of(texture, sheet_sprites, count);
            draw_sprite_mesh(mesh, MatrixIdentity());
        } else {
            queue_as_sprites(texture, sheet_sprites, count, MatrixIdentity());
        }
        flush_batches();
        set_blend_mode(BLEND_ALPHA);
        clear_clip();
        frames[meshed] = read_window();
        free_sprite_mesh(mesh);
    }
    set_sprite_effect(nullptr);
    free_sprite_effect(effect);
    EXPECT_EQ(first_difference(frames[1], frames[0]), "");
    glDeleteTextures(1, &texture);
}

INSTANTIATE_TEST_SUITE_P(
    States, MeshState,
    testing::Values(StateCase{"AlphaClipped", BLEND_ALPHA, true, nullptr},
                    StateCase{"Premultiplied", BLEND_PREMULTIPLIED, false, nullptr},
                    StateCase{"AddClipped", BLEND_ADD, true, nullptr},
                    StateCase{"Multiply", BLEND_MULTIPLY, false, nullptr},
                    StateCase{"None", BLEND_NONE, false, nullptr},
                    StateCase{"ThroughAnEffect", BLEND_ALPHA, false, reading_effect},
                    StateCase{"ThroughAnEffectClipped", BLEND_ADD, true, reading_effect}),
    [](const testing::TestParamInfo<StateCase> &param) { return param.param.name; });

void expect_rgb(int x, int y, int r, int g, int b) {
    std::vector<uint8_t> p = vt::read_pixel(x, y);
    EXPECT_TRUE(vt::near_rgba(p.data(), r, g, b, 2))
        << "at (" << x << ", " << y << "): (" << int(p[0]) << ", " << int(p[1]) << ", "
        << int(p[2]) << "); expected (" << r << ", " << g << ", " << b << ")";
}

struct EditCase {
    const char *name;
    std::function<void(SpriteMesh *)> edit; // between the two draws; sprite 0 must become green
    bool second_green;                      // sprite 1 too, else it stays blue
};
void PrintTo(const EditCase &c, std::ostream *out) {
    *out << c.name;
}

class MeshEdit : public Meshes, public testing::WithParamInterface<EditCase> {};

const Vector4 red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue = {0, 0, 1, 1};

// One mesh drawn twice in a frame, 300 pixels apart, edited between. Faults: the edit not
// uploaded (both draws red), uploaded over the records the first draw still reads (both green),
// a grown buffer losing the sprites before the growth, or a cleared mesh still drawing its old
// sprites.
TEST_P(MeshEdit, EachDrawShowsTheMeshAsItWasThen) {
    const EditCase &c = GetParam();
    SpriteMesh *mesh = create_sprite_mesh(0);
    mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{100, 100}, Vector2{40, 40}, red);
    mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{100, 200}, Vector2{40, 40}, blue);
    draw_sprite_mesh(mesh, MatrixIdentity());
    c.edit(mesh);
    draw_sprite_mesh(mesh, MatrixTranslate(300, 0, 0));
    flush_batches();
    expect_rgb(100, 100, 255, 0, 0);
    expect_rgb(100, 200, 0, 0, 255);
    expect_rgb(400, 100, 0, 255, 0);
    expect_rgb(400, 200, 0, c.second_green ? 255 : 0, c.second_green ? 0 : 255);
    free_sprite_mesh(mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MeshEdit,
    testing::Values(
        EditCase{"SetOneSprite",
                 [](SpriteMesh *mesh) {
                     mesh_set_sprite(mesh, 0, Rect{0, 0, 1, 1}, Vector2{100, 100}, Vector2{40, 40}, green);
                     expect_rgb(100, 100, 255, 0, 0); // the first draw already drew red
                 }, false},
        EditCase{"GrowPastTheBuffer",
                 [](SpriteMesh *mesh) {
                     for (int i = 0; i < 5000; i++) {
                         mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{700, 500}, Vector2{2, 2}, red);
                     }
                     mesh_set_sprite(mesh, 0, Rect{0, 0, 1, 1}, Vector2{100, 100}, Vector2{40, 40}, green);
                 }, false},
        EditCase{"ClearAndRefill",
                 [](SpriteMesh *mesh) {
                     mesh_clear(mesh);
                     EXPECT_EQ(mesh_sprite_count(mesh), 0u);
                     mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{100, 100}, Vector2{40, 40}, green);
                     mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{100, 200}, Vector2{40, 40}, green);
                 }, true}),
    [](const testing::TestParamInfo<EditCase> &param) { return param.param.name; });

struct LayerCase {
    const char *name;
    bool textured_beneath; // a textured quad beneath the sprites, else a coloured one
};
void PrintTo(const LayerCase &c, std::ostream *out) {
    *out << c.name;
}

class MeshLayers : public Meshes, public testing::WithParamInterface<LayerCase> {};

// A quad, a red sprite, a green mesh and a yellow sprite, each smaller, on one centre. Faults: the
// mesh drawn before what was queued beneath it (the quad or the red sprite then covers it at
// flush_batches), the yellow sprite joining the red one's run (drawn beneath the mesh), or the
// break not counted as the mesh's.
TEST_P(MeshLayers, LiesOverWhatWasQueuedBeforeAndUnderWhatComesAfter) {
    const LayerCase &c = GetParam();
    const Vector2 p = {300, 300};
    GLuint blue_texture = make_texture(1, 1, {0, 0, 255, 255}, GL_NEAREST);
    if (c.textured_beneath) {
        draw_texture(blue_texture, p, Vector2{100, 100}, white);
    } else {
        draw_quad(p, Vector2{100, 100}, blue);
    }
    SpriteMesh *mesh = create_sprite_mesh(0);
    mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, p, Vector2{40, 40}, green);
    draw_sprite(0, Rect{0, 0, 1, 1}, p, Vector2{70, 70}, red);
    draw_sprite_mesh(mesh, MatrixIdentity());
    draw_sprite(0, Rect{0, 0, 1, 1}, p, Vector2{10, 10}, Vector4{1, 1, 0, 1});
    flush_batches();
    expect_rgb(int(p.x) - 45, int(p.y), 0, 0, 255);
    expect_rgb(int(p.x) - 30, int(p.y), 255, 0, 0);
    expect_rgb(int(p.x) - 15, int(p.y), 0, 255, 0);
    expect_rgb(int(p.x), int(p.y), 255, 255, 0);
    EXPECT_EQ(frame_stats().breaks.mesh, 2u)
        << "the quad's batch and the red run, both ended by the mesh";
    free_sprite_mesh(mesh);
    glDeleteTextures(1, &blue_texture);
}

INSTANTIATE_TEST_SUITE_P(Layers, MeshLayers,
                         testing::Values(LayerCase{"OverAColouredQuad", false},
                                         LayerCase{"OverATexturedQuad", true}),
                         [](const testing::TestParamInfo<LayerCase> &param) { return param.param.name; });

// Frame by frame, what frame_stats counts as uploaded. Faults: an unchanged mesh uploaded again,
// a whole mesh sent for one changed sprite, changes past the last upload sent twice, scattered
// changes sent as the span between them, queued sprites not counted, or a mesh's bytes counted in
// a frame they were not sent in.
TEST_F(Meshes, FrameStatsCountsTheBytesSentEachFrame) {
    constexpr uint64_t record = sizeof(SpriteRecord);
    SpriteMesh *mesh = create_sprite_mesh(0);
    for (int i = 0; i < 1000; i++) {
        mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{float(i % 40) * 20, float(i / 40) * 20},
                        Vector2{4, 4}, white);
    }
    auto set = [mesh](uint32_t i) {
        mesh_set_sprite(mesh, i, Rect{0, 0, 1, 1}, Vector2{5, 5}, Vector2{4, 4}, red);
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        uint64_t bytes;
    };
    const Step steps[] = {
        {"the first draw sends the whole mesh", [] {}, 1000 * record},
        {"an unchanged mesh sends nothing", [] {}, 0},
        {"one changed sprite sends its record", [&] { set(500); }, record},
        {"the same sprite changed twice, once", [&] { set(7); set(7); }, record},
        {"scattered changes, each alone", [&] { set(3); set(400); set(999); }, 3 * record},
        {"neighbours together", [&] { set(10); set(11); set(12); }, 3 * record},
        {"an added sprite past the buffer, and a change to it", [&] {
             uint32_t i = mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{9, 9}, Vector2{2, 2}, white);
             set(i);
         }, record},
        {"queued sprites count as theirs", [] {
             for (int i = 0; i < 10; i++) {
                 draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{300, 300}, Vector2{2, 2}, white);
             }
         }, 10 * record},
        {"a cleared and refilled mesh sends the new sprites", [&] {
             mesh_clear(mesh);
             for (int i = 0; i < 20; i++) {
                 mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{50, 50}, Vector2{2, 2}, white);
             }
         }, 20 * record},
        {"and then nothing", [] {}, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        draw_sprite_mesh(mesh, MatrixIdentity());
        flush_batches();
        EXPECT_EQ(frame_stats().bytes_uploaded, step.bytes);
    }
    free_sprite_mesh(mesh);
}

struct BadSpriteCase {
    const char *name;
    Sprite sprite;
};
void PrintTo(const BadSpriteCase &c, std::ostream *out) {
    *out << c.name;
}

class MeshBadSprite : public Meshes, public testing::WithParamInterface<BadSpriteCase> {};

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Faults: a non-finite sprite added (drawing a NaN triangle or one stretched across the window),
// its index returned as if added, or a set to one leaving the old sprite drawn.
TEST_P(MeshBadSprite, IsNotAddedAndASetToItDrawsNothing) {
    const Sprite &s = GetParam().sprite;
    SpriteMesh *mesh = create_sprite_mesh(0);
    EXPECT_EQ(mesh_add_sprite(mesh, s.region, s.position, s.size, s.tint), UINT32_MAX);
    EXPECT_EQ(mesh_sprite_count(mesh), 0u);
    EXPECT_EQ(mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{200, 200}, Vector2{50, 50}, red), 0u);
    mesh_set_sprite(mesh, 0, s.region, s.position, s.size, s.tint);
    draw_sprite_mesh(mesh, MatrixIdentity());
    flush_batches();
    Frame frame = read_window();
    EXPECT_EQ(first_difference(frame, Frame{frame.width, frame.height,
                                            std::vector<uint8_t>(frame.rgb.size(), 0)}), "");
    free_sprite_mesh(mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, MeshBadSprite,
    testing::Values(BadSpriteCase{"NaNPosition", {{0, 0, 1, 1}, {nan_value, 200}, {50, 50}, red}},
                    BadSpriteCase{"InfiniteSize", {{0, 0, 1, 1}, {200, 200}, {inf, 50}, red}},
                    BadSpriteCase{"NaNRegion", {{0, nan_value, 1, 1}, {200, 200}, {50, 50}, red}},
                    BadSpriteCase{"InfiniteRegionWidth", {{0, 0, -inf, 1}, {200, 200}, {50, 50}, red}}),
    [](const testing::TestParamInfo<BadSpriteCase> &param) { return param.param.name; });

// Faults: a non-finite transform drawn (NaN corners), an empty mesh costing a draw call or ending
// the run, or freeing nullptr crashing.
TEST_F(Meshes, EmptyMeshesAndNonFiniteTransformsDrawNothing) {
    SpriteMesh *empty = create_sprite_mesh(0);
    SpriteMesh *mesh = create_sprite_mesh(0);
    mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{200, 200}, Vector2{50, 50}, red);
    Matrix bad = MatrixIdentity();
    bad.m12 = inf;
    draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{500, 500}, Vector2{10, 10}, blue);
    draw_sprite_mesh(empty, MatrixIdentity());
    draw_sprite_mesh(mesh, bad);
    bad = MatrixIdentity();
    bad.m8 = nan_value;
    draw_sprite_mesh(mesh, bad);
    flush_batches();
    FrameStats stats = frame_stats();
    EXPECT_EQ(stats.breaks.mesh, 0u);
    EXPECT_EQ(stats.vertices, 6u) << "the queued sprite alone";
    expect_rgb(200, 200, 0, 0, 0);
    expect_rgb(500, 500, 0, 0, 255);
    free_sprite_mesh(empty);
    free_sprite_mesh(mesh);
    free_sprite_mesh(nullptr);
}

// Faults: an index past the mesh written past its records, a mesh made before setup_sprites
// drawing through a null batch later, or a mesh whose texture was freed drawing from whatever
// the name or the unit holds now.
TEST_F(Meshes, CallerMistakesFailTheirAssertions) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    SpriteMesh *mesh = create_sprite_mesh(0);
    mesh_add_sprite(mesh, Rect{0, 0, 1, 1}, Vector2{1, 1}, Vector2{1, 1}, red);
    EXPECT_DEATH(mesh_set_sprite(mesh, 1, Rect{0, 0, 1, 1}, Vector2{1, 1}, Vector2{1, 1}, red),
                 "src/meshes.cpp:[0-9]+: .*the index must be below mesh_sprite_count\\(\\)");
    EXPECT_DEATH(
        {
            sprite_batch = nullptr;
            create_sprite_mesh(0);
        },
        "src/meshes.cpp:[0-9]+: .*sprite_batch is null, was setup_sprites\\(\\) called\\?");
    EXPECT_DEATH(
        {
            sprite_batch = nullptr;
            draw_sprite_mesh(mesh, MatrixIdentity());
        },
        "src/meshes.cpp:[0-9]+: .*sprite_batch is null, was setup_sprites\\(\\) called\\?");
    free_sprite_mesh(mesh);

    GLuint texture = sheet();
    SpriteMesh *textured = create_sprite_mesh(texture);
    mesh_add_sprite(textured, Rect{0, 0, 2, 2}, Vector2{50, 50}, Vector2{20, 20}, white);
    draw_sprite_mesh(textured, MatrixIdentity());
    free_texture(texture);
    EXPECT_DEATH(draw_sprite_mesh(textured, MatrixIdentity()),
                 "src/texture_sizes.cpp:[0-9]+: .*a sprite's texture must be a GL_TEXTURE_2D "
                 "with storage");
    free_sprite_mesh(textured);
}

} // namespace
} // namespace mesh_test
