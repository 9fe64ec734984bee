// Tile maps: a grid of tile indices over a sheet, drawn as sprite meshes of one chunk each, made
// when a chunk can first be seen and let go when it has long not been. Leaves to meshes.cpp
// uploading, to sprites.cpp drawing, to camera.cpp what the camera and clip can show.
//
// ON SEAMS. Two tiles that touch share the grid line between them bit for bit: every corner is
// the product of a whole column or row number and the tile size, the same product for both
// tiles and both chunks, and the map's position and the camera are applied on the GPU, the same
// way to the same numbers. The rasteriser's fill rule then gives every pixel centre on a shared
// edge to exactly one of the two, at any offset, zoom or rotation: no gap, no overlap. A tile's
// texture coordinates keep away from its cell's edges on the sheet, so no sample reaches a
// neighbouring cell: by half a texel and a little under linear filtering (the filter's footprint
// is a texel wide), by a little alone under nearest (rounding in the interpolation). The little
// is tile_inset_margin, a 64th of a texel: far above float error at any sheet size GL allows,
// far below what shows.
#include "canvas.h"
#include "sprite_mesh.h"
#include "texture_sizes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static constexpr float tile_inset_margin = 1.0f / 64.0f;
// Chunks that keep their meshes while not drawn, at least: a map scrolled back and forth does not
// rebuild what it just left. Past twice the chunks a draw shows, or this, the longest unseen go.
static constexpr uint32_t tile_map_resident_floor = 256;

struct TileChunk {
    SpriteMesh *mesh;    // null until the chunk is drawn with tiles in it
    uint32_t tiles;      // tiles that are not -1
    uint64_t last_drawn; // the map's draw count when it was last drawn
};

struct TileMap {
    GLuint sheet;
    Vector2 tile_size;
    int32_t sheet_width, sheet_height; // texels, at create_tile_map
    int columns, rows;
    int sheet_columns, sheet_tiles;
    int chunks_across, chunks_down;
    int32_t *tiles;      // columns * rows, row by row; -1: empty
    TileChunk *chunks;   // chunks_across * chunks_down, row by row
    float inset;         // texels a tile's texture coordinates keep from its cell's edges
    uint64_t draws;
    uint32_t resident;   // chunks with a mesh
};

[[noreturn]] static void refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void refuse(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_printf("[TileMap] %s\n", line);
    exit(-1);
}

// Nearest only when both filters pick one texel of the one level a sheet should have.
static float inset_for(GLuint sheet) {
    GLint mag = GL_LINEAR, min = GL_LINEAR;
    glGetTextureParameteriv(sheet, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTextureParameteriv(sheet, GL_TEXTURE_MIN_FILTER, &min);
    bool nearest = mag == GL_NEAREST && (min == GL_NEAREST || min == GL_NEAREST_MIPMAP_NEAREST ||
                                         min == GL_NEAREST_MIPMAP_LINEAR);
    return nearest ? tile_inset_margin : 0.5f + tile_inset_margin;
}

TileMap *create_tile_map(GLuint sheet, Vector2 tile_size, int columns, int rows) {
    assert(sprite_batch != nullptr && "sprite_batch is null, was setup_sprites() called?");
    if (columns < 1 || rows < 1 || columns > tile_map_max_side || rows > tile_map_max_side) {
        refuse("Refused %dx%d tiles: columns and rows must be from 1 to %d", columns, rows,
               tile_map_max_side);
    }
    uint64_t count = uint64_t(columns) * uint64_t(rows);
    if (count > tile_map_max_tiles) {
        refuse("Refused %dx%d tiles: at most %llu tiles a map", columns, rows,
               static_cast<unsigned long long>(tile_map_max_tiles));
    }
    if (!(tile_size.x > 0.0f && tile_size.y > 0.0f && std::isfinite(tile_size.x + tile_size.y))) {
        refuse("Refused a tile size of %gx%g: it must be positive and finite",
               static_cast<double>(tile_size.x), static_cast<double>(tile_size.y));
    }
    TextureSize size = texture_size(sheet);
    double across = std::floor(size.width / static_cast<double>(tile_size.x));
    double down = std::floor(size.height / static_cast<double>(tile_size.y));
    if (across < 1.0 || down < 1.0 || across * down > INT32_MAX) {
        refuse("Refused a tile size of %gx%g: the sheet of %dx%d texels holds %s",
               static_cast<double>(tile_size.x), static_cast<double>(tile_size.y), size.width,
               size.height, across < 1.0 || down < 1.0 ? "no whole tile" : "too many tiles");
    }
    TileMap *map = static_cast<TileMap *>(calloc(1, sizeof(TileMap)));
    if (map == nullptr) {
        fail_out_of_memory("a tile map", sizeof(TileMap));
    }
    map->sheet = sheet;
    map->tile_size = tile_size;
    map->sheet_width = size.width;
    map->sheet_height = size.height;
    map->columns = columns;
    map->rows = rows;
    map->sheet_columns = static_cast<int>(across);
    map->sheet_tiles = static_cast<int>(across * down);
    map->chunks_across = (columns + tile_map_chunk - 1) / tile_map_chunk;
    map->chunks_down = (rows + tile_map_chunk - 1) / tile_map_chunk;
    map->tiles = static_cast<int32_t *>(malloc(count * sizeof(int32_t)));
    if (map->tiles == nullptr) {
        fail_out_of_memory("a tile map's tiles", count * sizeof(int32_t));
    }
    std::fill(map->tiles, map->tiles + count, -1);
    uint64_t chunks = uint64_t(map->chunks_across) * uint64_t(map->chunks_down);
    map->chunks = static_cast<TileChunk *>(calloc(chunks, sizeof(TileChunk)));
    if (map->chunks == nullptr) {
        fail_out_of_memory("a tile map's chunks", chunks * sizeof(TileChunk));
    }
    map->inset = inset_for(sheet);
    return map;
}

int tile_map_sheet_tiles(const TileMap *map) {
    assert(map != nullptr && "tile_map_sheet_tiles() needs a map from create_tile_map()");
    return map->sheet_tiles;
}

// The assertion names the bounds; the values come on the line before it.
static void assert_in_map(const TileMap *map, int column, int row, const char *function) {
    assert(map != nullptr && "a tile map function needs a map from create_tile_map()");
    if (column < 0 || column >= map->columns || row < 0 || row >= map->rows) {
        fprintf(stderr, "[TileMap] %s(%d, %d) on a map of %dx%d tiles\n", function, column, row,
                map->columns, map->rows);
    }
    assert(column >= 0 && column < map->columns && row >= 0 && row < map->rows &&
           "a tile's column must be from 0 to columns - 1 and its row from 0 to rows - 1");
}

// The tile's record in map coordinates, the grid lines as ON SEAMS has them; an empty tile's
// corners are all 0 and cover no pixel.
static SpriteRecord tile_record(const TileMap *map, int column, int row, int tile) {
    SpriteRecord record = {};
    std::fill(record.tint, record.tint + 4, uint8_t{255});
    if (tile < 0) {
        return record;
    }
    float w = map->tile_size.x, h = map->tile_size.y;
    float x0 = static_cast<float>(column) * w, x1 = static_cast<float>(column + 1) * w;
    float y0 = static_cast<float>(row) * h, y1 = static_cast<float>(row + 1) * h;
    record.corners01 = Vector4{x0, y1, x0, y0};
    record.corners23 = Vector4{x1, y0, x1, y1};
    int cell_x = tile % map->sheet_columns, cell_y = tile / map->sheet_columns;
    float left = static_cast<float>(cell_x) * w + map->inset;
    float right = static_cast<float>(cell_x + 1) * w - map->inset;
    float top = static_cast<float>(cell_y) * h + map->inset;
    float bottom = static_cast<float>(cell_y + 1) * h - map->inset;
    float sx = 1.0f / static_cast<float>(map->sheet_width);
    float sy = 1.0f / static_cast<float>(map->sheet_height);
    record.texcoords = Vector4{left * sx, top * sy, right * sx, bottom * sy};
    return record;
}

struct ChunkBox {
    int column, row;     // its first tile
    int columns, rows;   // tiles across and down, fewer at the map's right and bottom edges
};
static ChunkBox chunk_box(const TileMap *map, int chunk_x, int chunk_y) {
    ChunkBox box = {chunk_x * tile_map_chunk, chunk_y * tile_map_chunk, 0, 0};
    box.columns = std::min(tile_map_chunk, map->columns - box.column);
    box.rows = std::min(tile_map_chunk, map->rows - box.row);
    return box;
}

void set_tile(TileMap *map, int column, int row, int tile) {
    assert_in_map(map, column, row, "set_tile");
    if (tile < -1 || tile >= map->sheet_tiles) {
        fprintf(stderr, "[TileMap] set_tile(%d, %d) to tile %d of a sheet of %d tiles\n", column,
                row, tile, map->sheet_tiles);
    }
    assert(tile >= -1 && tile < map->sheet_tiles &&
           "a tile is from -1 (empty) to tile_map_sheet_tiles() - 1");
    int32_t &at = map->tiles[uint64_t(row) * uint64_t(map->columns) + uint64_t(column)];
    if (at == tile) {
        return;
    }
    int chunk_x = column / tile_map_chunk, chunk_y = row / tile_map_chunk;
    TileChunk &chunk = map->chunks[chunk_y * map->chunks_across + chunk_x];
    chunk.tiles += (tile != -1) - (at != -1);
    at = tile;
    if (chunk.mesh != nullptr) {
        ChunkBox box = chunk_box(map, chunk_x, chunk_y);
        uint32_t slot = uint32_t((row - box.row) * box.columns + (column - box.column));
        mesh_put_record(chunk.mesh, slot, tile_record(map, column, row, tile));
    }
}

int get_tile(const TileMap *map, int column, int row) {
    assert_in_map(map, column, row, "get_tile");
    return map->tiles[uint64_t(row) * uint64_t(map->columns) + uint64_t(column)];
}

// One record a tile, row by row, so that a chunk's visible rows are one range of its records.
static SpriteMesh *build_chunk(const TileMap *map, int chunk_x, int chunk_y) {
    SpriteMesh *mesh = create_sprite_mesh(map->sheet);
    ChunkBox box = chunk_box(map, chunk_x, chunk_y);
    for (int row = box.row; row < box.row + box.rows; row++) {
        for (int column = box.column; column < box.column + box.columns; column++) {
            mesh_put_record(mesh, static_cast<uint32_t>(mesh->records.count),
                            tile_record(map, column, row, get_tile(map, column, row)));
        }
    }
    return mesh;
}

static void release_chunks(TileMap *map, bool all, uint32_t keep) {
    uint64_t chunks = uint64_t(map->chunks_across) * uint64_t(map->chunks_down);
    if (all) {
        for (uint64_t i = 0; i < chunks; i++) {
            free_sprite_mesh(map->chunks[i].mesh);
            map->chunks[i].mesh = nullptr;
        }
        map->resident = 0;
        return;
    }
    GrowList<uint32_t> held = {};
    for (uint64_t i = 0; i < chunks; i++) {
        if (map->chunks[i].mesh != nullptr && map->chunks[i].last_drawn != map->draws) {
            grow_list_append(&held, static_cast<uint32_t>(i));
        }
    }
    std::sort(held.items, held.items + held.count, [map](uint32_t a, uint32_t b) {
        return map->chunks[a].last_drawn < map->chunks[b].last_drawn;
    });
    for (uint64_t i = 0; i < held.count && map->resident > keep; i++) {
        TileChunk &chunk = map->chunks[held.items[i]];
        free_sprite_mesh(chunk.mesh);
        chunk.mesh = nullptr;
        map->resident -= 1;
    }
    free(held.items);
}

// The half-open range of tiles from `low` to `high` (map coordinates) along one axis.
static void tile_span(float low, float high, float size, int count, int *first, int *end) {
    double a = std::floor(static_cast<double>(low) / size);
    double b = std::floor(static_cast<double>(high) / size) + 1.0;
    *first = static_cast<int>(std::clamp(a, 0.0, static_cast<double>(count)));
    *end = static_cast<int>(std::clamp(b, 0.0, static_cast<double>(count)));
}

void draw_tile_map(TileMap *map, Vector2 position) {
    assert(sprite_batch != nullptr && "sprite_batch is null, was setup_sprites() called?");
    assert(map != nullptr && "draw_tile_map() needs a map from create_tile_map()");
    if (!std::isfinite(position.x + position.y)) {
        return;
    }
    TextureSize size = texture_size(map->sheet);
    assert(size.width == map->sheet_width && size.height == map->sheet_height &&
           "a tile map's sheet must keep the size it had at create_tile_map(); make the map again");
    // A filter changed since the chunks were made moves every tile's texture coordinates.
    float inset = inset_for(map->sheet);
    if (inset != map->inset) {
        release_chunks(map, true, 0);
        map->inset = inset;
    }
    int first_column = 0, end_column = map->columns, first_row = 0, end_row = map->rows;
    Vector2 low, high;
    if (visible_world_bounds(&low, &high)) {
        tile_span(low.x - position.x, high.x - position.x, map->tile_size.x, map->columns,
                  &first_column, &end_column);
        tile_span(low.y - position.y, high.y - position.y, map->tile_size.y, map->rows, &first_row,
                  &end_row);
    }
    if (first_column >= end_column || first_row >= end_row) {
        return;
    }
    map->draws += 1;
    bool begun = false;
    uint32_t drawn = 0;
    for (int chunk_y = first_row / tile_map_chunk; chunk_y <= (end_row - 1) / tile_map_chunk; chunk_y++) {
        for (int chunk_x = first_column / tile_map_chunk;
             chunk_x <= (end_column - 1) / tile_map_chunk; chunk_x++) {
            TileChunk &chunk = map->chunks[chunk_y * map->chunks_across + chunk_x];
            if (chunk.tiles == 0) {
                continue;
            }
            if (chunk.mesh == nullptr) {
                chunk.mesh = build_chunk(map, chunk_x, chunk_y);
                map->resident += 1;
            }
            uint64_t bytes = mesh_upload(chunk.mesh);
            if (!begun) {
                // Every tile is white: the untinted program, as an all-white queued run has.
                begin_resident_sprites(sprite_batch, map->sheet, true, size.opaque,
                                       MatrixTranslate(position.x, position.y, 0.0f));
                begun = true;
            }
            ChunkBox box = chunk_box(map, chunk_x, chunk_y);
            int top = std::max(first_row, box.row) - box.row;
            int bottom = std::min(end_row, box.row + box.rows) - box.row;
            int left = std::max(first_column, box.column) - box.column;
            int right = std::min(end_column, box.column + box.columns) - box.column;
            draw_resident_rows(sprite_batch, chunk.mesh->buffer, uint32_t(top * box.columns + left),
                               uint32_t(box.columns), uint32_t(bottom - top), uint32_t(right - left),
                               bytes);
            chunk.last_drawn = map->draws;
            drawn += 1;
        }
    }
    if (begun) {
        end_resident_sprites();
    }
    uint32_t keep = std::max(tile_map_resident_floor, 2 * drawn);
    // A quarter over before any go, so that a map on the limit does not sort at every draw.
    if (map->resident > keep + keep / 4) {
        release_chunks(map, false, keep);
    }
}

void free_tile_map(TileMap *map) {
    if (map == nullptr) {
        return;
    }
    release_chunks(map, true, 0);
    free(map->tiles);
    free(map->chunks);
    free(map);
}
