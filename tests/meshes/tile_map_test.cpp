// Tile maps on the real driver: no seam at any camera offset, zoom or rotation with either
// filter (every pixel the map covers shows one of its tiles' colours, never the clear colour or
// the border the sheet has round each tile); chunk culling by camera and clip; tile edits and
// what they upload; the assertions.
#include "meshes.h"

#include <cmath>
#include <ostream>
#include <string>

namespace mesh_test {
namespace {

// A sheet of 3x3 cells of 8x8 texels: four solid tiles in the corners (tiles 0, 2, 6, 8) with
// the border colour in every cell between them, so a sample that strays from its tile's cell by
// any amount reads the border.
constexpr int cell = 8;
struct Colour {
    uint8_t r, g, b;
};
constexpr Colour tile_colours[4] = {{220, 40, 40}, {40, 200, 60}, {40, 60, 220}, {230, 210, 40}};
constexpr int solid_tiles[4] = {0, 2, 6, 8};
constexpr Colour border = {255, 0, 255};

GLuint seam_sheet(GLenum filter) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 3 * cell; y++) {
        for (int x = 0; x < 3 * cell; x++) {
            int tile = (y / cell) * 3 + x / cell;
            Colour c = border;
            for (int i = 0; i < 4; i++) {
                if (solid_tiles[i] == tile) {
                    c = tile_colours[i];
                }
            }
            rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        }
    }
    return make_texture(3 * cell, 3 * cell, rgba, filter);
}

// Neighbours across and down are different tiles, so every grid line is an edge between two.
int pattern(int column, int row) {
    return solid_tiles[(column + 2 * row) % 4];
}
TileMap *patterned_map(GLuint sheet, int columns, int rows) {
    TileMap *map = create_tile_map(sheet, Vector2{cell, cell}, columns, rows);
    for (int row = 0; row < rows; row++) {
        for (int column = 0; column < columns; column++) {
            set_tile(map, column, row, pattern(column, row));
        }
    }
    return map;
}

// The first pixel of the frame that is not one of the tiles' colours, or "".
std::string first_stray_pixel(const Frame &frame) {
    for (int y = 0; y < frame.height; y++) {
        for (int x = 0; x < frame.width; x++) {
            const uint8_t *p = frame.at(x, y);
            bool tile = false;
            for (Colour c : tile_colours) {
                tile = tile || (std::abs(p[0] - c.r) <= 1 && std::abs(p[1] - c.g) <= 1 &&
                                std::abs(p[2] - c.b) <= 1);
            }
            if (!tile) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is (" +
                       std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                       std::to_string(p[2]) + ")";
            }
        }
    }
    return "";
}

struct SeamCase {
    const char *name;
    GLenum filter;
    float zoom;
};
void PrintTo(const SeamCase &c, std::ostream *out) {
    *out << c.name;
}

class TileSeams : public Meshes, public testing::WithParamInterface<SeamCase> {};

constexpr float rotations[] = {0.0f, 0.5f, 15.0f, 30.0f, 45.0f, 90.0f, 137.25f};

// A 512x512 map of 8x8 tiles under a clip of 200x160 at the window's centre, where the map
// covers every pixel, at each rotation and at camera offsets and map positions in eighths of a
// pixel. Faults: grid lines computed once for each tile (centre plus and minus half), which
// round apart and leave gaps of the clear colour; texture coordinates on the cell's edges, which
// under linear filtering mix in the border and under nearest pick it at rounding; chunks culled
// that the rotated view still shows.
TEST_P(TileSeams, NoPixelOfTheClearOrBorderColour) {
    const SeamCase &c = GetParam();
    GLuint sheet = seam_sheet(c.filter);
    TileMap *map = patterned_map(sheet, 512, 512);
    const Vector2 clip_at = {300, 220}, clip_size = {200, 160};
    int step = 0;
    for (float rotation : rotations) {
        for (int i = 0; i < 4; i++, step++) {
            int k = (step * 3) % 8, j = (step * 5 + 1) % 8;
            SCOPED_TRACE("rotation " + std::to_string(rotation) + ", offset " + std::to_string(k) +
                         "/8, " + std::to_string(j) + "/8");
            clear_window();
            set_camera(Camera2D{{400, 300}, {2048.0f + k / 8.0f, 2048.0f + j / 8.0f}, rotation, c.zoom});
            set_clip(clip_at, clip_size);
            draw_tile_map(map, Vector2{j / 8.0f, -k / 8.0f});
            clear_clip();
            flush_batches();
            Frame frame = read_frame(int(clip_at.x), int(clip_at.y), int(clip_size.x), int(clip_size.y));
            ASSERT_EQ(first_stray_pixel(frame), "");
        }
    }
    free_tile_map(map);
    glDeleteTextures(1, &sheet);
}

// Every eighth of a pixel across and down, unturned at zoom 1, where a tile edge crosses pixel
// centres exactly and rounding decides.
TEST_P(TileSeams, NoPixelOfTheClearOrBorderColourAtAnyEighth) {
    const SeamCase &c = GetParam();
    GLuint sheet = seam_sheet(c.filter);
    TileMap *map = patterned_map(sheet, 64, 64);
    for (int k = 0; k < 8; k++) {
        for (int j = 0; j < 8; j++) {
            SCOPED_TRACE("offset " + std::to_string(k) + "/8, " + std::to_string(j) + "/8");
            clear_window();
            set_camera(Camera2D{{0, 0}, {-k / 8.0f, -j / 8.0f}, 0.0f, c.zoom});
            draw_tile_map(map, Vector2{10.0f, 10.0f});
            flush_batches();
            // What the map covers at every offset, short of a pixel at its edges.
            int first = int(std::ceil(11 * c.zoom)) + 1;
            int side = int(63 * cell * c.zoom) - 2;
            Frame frame = read_frame(first, first, std::min(side, 800 - first), std::min(side, 600 - first));
            ASSERT_EQ(first_stray_pixel(frame), "");
        }
    }
    free_tile_map(map);
    glDeleteTextures(1, &sheet);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, TileSeams,
    testing::Values(SeamCase{"NearestQuarter", GL_NEAREST, 0.25f},
                    SeamCase{"NearestThreeTenths", GL_NEAREST, 0.3f},
                    SeamCase{"NearestHalf", GL_NEAREST, 0.5f},
                    SeamCase{"NearestOne", GL_NEAREST, 1.0f},
                    SeamCase{"NearestOneAndAThird", GL_NEAREST, 1.3333f},
                    SeamCase{"NearestTwo", GL_NEAREST, 2.0f},
                    SeamCase{"NearestThreePointSeven", GL_NEAREST, 3.7f},
                    SeamCase{"NearestEight", GL_NEAREST, 8.0f},
                    SeamCase{"LinearQuarter", GL_LINEAR, 0.25f},
                    SeamCase{"LinearThreeTenths", GL_LINEAR, 0.3f},
                    SeamCase{"LinearHalf", GL_LINEAR, 0.5f},
                    SeamCase{"LinearOne", GL_LINEAR, 1.0f},
                    SeamCase{"LinearOneAndAThird", GL_LINEAR, 1.3333f},
                    SeamCase{"LinearTwo", GL_LINEAR, 2.0f},
                    SeamCase{"LinearThreePointSeven", GL_LINEAR, 3.7f},
                    SeamCase{"LinearEight", GL_LINEAR, 8.0f}),
    [](const testing::TestParamInfo<SeamCase> &param) { return param.param.name; });

struct CullCase {
    const char *name;
    bool own_camera; // the test's own block at (-300, -300), else set_camera(camera)
    Camera2D camera;
    bool clipped;    // a 100x100 clip at the window's centre
    uint32_t chunks; // the draws of the map
    uint32_t max_tiles; // what the view's bounds hold, and a ring round them; 0: whole chunks
};
void PrintTo(const CullCase &c, std::ostream *out) {
    *out << c.name;
}

class TileCulling : public Meshes, public testing::WithParamInterface<CullCase> {};

// A 128x128 map of 8x8 tiles: 4x4 chunks of 256x256 world units, every tile set. Faults: chunks
// drawn that the camera cannot show (frame time following the map's size), chunks missed that it
// can (holes at the view's edges, caught by the seam tests), the rotation or zoom left out of the
// view's bounds, the clip ignored, a program's own camera taken as the identity, or a chunk's
// rows or columns all drawn when a few show.
TEST_P(TileCulling, DrawsTheChunksTheViewCanShow) {
    const CullCase &c = GetParam();
    GLuint sheet = seam_sheet(GL_NEAREST);
    TileMap *map = patterned_map(sheet, 128, 128);
    if (c.own_camera) {
        vt::upload_test_camera(-300, -300);
    } else {
        set_camera(c.camera);
    }
    if (c.clipped) {
        set_clip(Vector2{350, 250}, Vector2{100, 100});
    }
    draw_tile_map(map, Vector2{0, 0});
    clear_clip();
    flush_batches();
    FrameStats stats = frame_stats();
    EXPECT_EQ(stats.draw_calls - batches.count, c.chunks);
    if (c.max_tiles != 0) {
        EXPECT_LE(stats.vertices, uint64_t{c.max_tiles} * 6) << "tiles no view shows are left out";
    } else {
        EXPECT_EQ(stats.vertices, uint64_t{c.chunks} * 6 * 1024);
    }
    free_tile_map(map);
    glDeleteTextures(1, &sheet);
}

const Vector2 centre = {400, 300};
const Vector2 chunk_centre = {384, 384}; // of chunk (1, 1)
INSTANTIATE_TEST_SUITE_P(
    Views, TileCulling,
    testing::Values(
        CullCase{"ZoomedIntoOne", false, {centre, chunk_centre, 0.0f, 4.0f}, false, 1, 600},
        CullCase{"TurnedInOne", false, {centre, chunk_centre, 45.0f, 4.0f}, false, 1, 0},
        CullCase{"OverACornerOfFour", false, {centre, {512, 512}, 0.0f, 4.0f}, false, 4, 600},
        CullCase{"TurnedOverACornerOfFour", false, {centre, {512, 512}, 60.0f, 4.0f}, false, 4, 1100},
        CullCase{"TurnedAcrossNine", false, {centre, chunk_centre, 30.0f, 2.0f}, false, 9, 4000},
        CullCase{"ClippedToOne", false, {centre, chunk_centre, 0.0f, 1.0f}, true, 1, 250},
        CullCase{"ProgramsOwnCameraClippedToOne", true, {}, true, 1, 250},
        CullCase{"ZoomedOutOverAll", false, {centre, {512, 512}, 0.0f, 0.25f}, false, 16, 0}),
    [](const testing::TestParamInfo<CullCase> &param) { return param.param.name; });

void expect_colour(int x, int y, Colour c) {
    std::vector<uint8_t> p = vt::read_pixel(x, y);
    EXPECT_TRUE(vt::near_rgba(p.data(), c.r, c.g, c.b, 1))
        << "at (" << x << ", " << y << "): (" << int(p[0]) << ", " << int(p[1]) << ", "
        << int(p[2]) << "); expected (" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// A 200x200 map of tile 0 under the identity camera, edited frame by frame. Faults: an edit not
// shown, or shown by rebuilding and sending its whole chunk (or map); an edit to a chunk never
// drawn sent at once; a chunk coming into view not sent, or an emptied tile still drawn.
TEST_F(Meshes, TileEditsShowAndSendOneTile) {
    constexpr uint64_t record = sizeof(SpriteRecord);
    GLuint sheet = seam_sheet(GL_NEAREST);
    TileMap *map = create_tile_map(sheet, Vector2{cell, cell}, 200, 200);
    EXPECT_EQ(get_tile(map, 5, 5), -1);
    EXPECT_EQ(tile_map_sheet_tiles(map), 9);
    for (int row = 0; row < 200; row++) {
        for (int column = 0; column < 200; column++) {
            set_tile(map, column, row, 0);
        }
    }
    set_camera(Camera2D{});
    auto frame = [map](Vector2 position) {
        clear_window();
        draw_tile_map(map, position);
        flush_batches();
        return frame_stats();
    };
    // 800x600 and a pixel more shows chunks 0-3 across and 0-2 down.
    EXPECT_EQ(frame({0, 0}).bytes_uploaded, 12 * 1024 * record);
    EXPECT_EQ(frame({0, 0}).bytes_uploaded, 0u);

    set_tile(map, 3, 3, 8);
    EXPECT_EQ(get_tile(map, 3, 3), 8);
    EXPECT_EQ(frame({0, 0}).bytes_uploaded, record);
    expect_colour(3 * cell + 4, 3 * cell + 4, tile_colours[3]);
    expect_colour(4 * cell + 4, 3 * cell + 4, tile_colours[0]);

    set_tile(map, 3, 3, -1);
    set_tile(map, 4, 3, 0); // no change
    set_tile(map, 150, 150, 2); // off screen, in a chunk never drawn
    EXPECT_EQ(frame({0, 0}).bytes_uploaded, record);
    expect_colour(3 * cell + 4, 3 * cell + 4, Colour{0, 0, 0});

    // Moved so that tile (150, 150) is on screen at (100, 100): the view shows tiles 137 to the
    // map's last, 199, across and down, in chunks of 32, 32 and the last 8 tiles: each is made
    // and sent once.
    FrameStats moved = frame({100.0f - 150 * cell, 100.0f - 150 * cell});
    EXPECT_EQ(moved.bytes_uploaded, (32 + 32 + 8) * (32 + 32 + 8) * record);
    expect_colour(104, 104, tile_colours[1]);
    expect_colour(112, 104, tile_colours[0]);
    free_tile_map(map);
    free_tile_map(nullptr);
    glDeleteTextures(1, &sheet);
}

// Faults: a tile outside the map or the sheet written past the tiles, or taken for another tile;
// the bounds not named.
TEST_F(Meshes, TileMistakesFailTheirAssertions) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    GLuint sheet = seam_sheet(GL_NEAREST);
    TileMap *map = create_tile_map(sheet, Vector2{cell, cell}, 40, 30);
    const char *outside = "src/tile_map.cpp:[0-9]+: .*a tile's column must be from 0 to "
                          "columns - 1 and its row from 0 to rows - 1";
    EXPECT_DEATH(set_tile(map, 40, 0, 0), "\\[TileMap\\] set_tile\\(40, 0\\) on a map of 40x30 tiles");
    EXPECT_DEATH(set_tile(map, 0, 30, 0), outside);
    EXPECT_DEATH(set_tile(map, -1, 5, 0), outside);
    EXPECT_DEATH(get_tile(map, 3, -1), "\\[TileMap\\] get_tile\\(3, -1\\) on a map of 40x30 tiles");
    const char *off_sheet = "src/tile_map.cpp:[0-9]+: .*a tile is from -1 \\(empty\\) to "
                            "tile_map_sheet_tiles\\(\\) - 1";
    EXPECT_DEATH(set_tile(map, 1, 1, 9), "set_tile\\(1, 1\\) to tile 9 of a sheet of 9 tiles");
    EXPECT_DEATH(set_tile(map, 1, 1, -2), off_sheet);
    free_tile_map(map);
    glDeleteTextures(1, &sheet);
}

} // namespace
} // namespace mesh_test
