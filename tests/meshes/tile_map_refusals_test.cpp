// Tile maps a program cannot have, as it meets them: one line and status 255; the largest
// allowed are made.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MapCase {
    const char *name;
    const char *columns, *rows, *tile_width, *tile_height, *sheet_width, *sheet_height;
    int status;
    std::string out; // standard output after the probe's "ready" line
};
void PrintTo(const MapCase &c, std::ostream *out) {
    *out << c.name;
}

class TileMapRefusals : public testing::TestWithParam<MapCase> {};

// Faults: a side of 0 or below dividing into no chunks and drawing from an empty grid, a side or
// a count past the limits overflowing the tile storage's size, a tile size of 0 or NaN dividing
// the sheet into infinitely many cells, a sheet with no whole cell giving tiles no texels; or
// the limits themselves refused.
TEST_P(TileMapRefusals, RefusedWithOneLineAndStatus255) {
    const MapCase &c = GetParam();
    vt::ProcessResult result = vt::run({TILE_MAP_PROBE_PATH, c.columns, c.rows, c.tile_width,
                                        c.tile_height, c.sheet_width, c.sheet_height},
                                       {.cwd = vt::source_dir()});
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::string ready = "[probe] ready\n";
    size_t at = result.out.find(ready);
    ASSERT_NE(at, std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.out.substr(at + ready.size()), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, TileMapRefusals,
    testing::Values(
        MapCase{"NoColumns", "0", "10", "16", "16", "64", "64", 255,
                "[TileMap] Refused 0x10 tiles: columns and rows must be from 1 to 65536\n"},
        MapCase{"NegativeRows", "10", "-4", "16", "16", "64", "64", 255,
                "[TileMap] Refused 10x-4 tiles: columns and rows must be from 1 to 65536\n"},
        MapCase{"TooWide", "65537", "1", "16", "16", "64", "64", 255,
                "[TileMap] Refused 65537x1 tiles: columns and rows must be from 1 to 65536\n"},
        MapCase{"TooManyTiles", "65536", "1025", "16", "16", "64", "64", 255,
                "[TileMap] Refused 65536x1025 tiles: at most 67108864 tiles a map\n"},
        MapCase{"ZeroTileWidth", "10", "10", "0", "16", "64", "64", 255,
                "[TileMap] Refused a tile size of 0x16: it must be positive and finite\n"},
        MapCase{"NaNTileHeight", "10", "10", "16", "nan", "64", "64", 255,
                "[TileMap] Refused a tile size of 16xnan: it must be positive and finite\n"},
        MapCase{"TileLargerThanTheSheet", "10", "10", "16", "80", "64", "64", 255,
                "[TileMap] Refused a tile size of 16x80: the sheet of 64x64 texels holds no whole "
                "tile\n"},
        MapCase{"AtTheSideLimit", "65536", "1", "16", "16", "64", "48", 0,
                "[probe] map of 12 sheet tiles\n"},
        MapCase{"AtTheTileLimit", "65536", "1024", "16", "16", "64", "48", 0,
                "[probe] map of 12 sheet tiles\n"}),
    [](const testing::TestParamInfo<MapCase> &param) { return param.param.name; });

} // namespace
