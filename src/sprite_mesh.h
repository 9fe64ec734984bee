// What sprite meshes (meshes.cpp) and tile maps (tile_map.cpp) share with the sprites
// (sprites.cpp): the records as draw_sprite writes them, drawing records that stay in a buffer of
// their own, and the mesh itself. Private to src/.
#pragma once

#include "quad_geometry.h" // and vantrel.h

// 1 / {width, height, width, height} of the texture (of the white texel for 0), as a run takes it
// to turn texels into texture coordinates.
Float4 sprite_texel_size(GLuint texture);
// The record draw_sprite queues for these arguments in a run of that texel size, bit for bit;
// false, and the record untouched, for input draw_sprite would drop.
bool make_sprite_record(Rect region, Vector2 position, Vector2 size, Vector4 tint,
                        Float4 texel_size, SpriteRecord *record);

// Records drawn from a buffer of their own, as a run of texture: begin ends batch's queued run
// (the batches registered before it drawn first) and sets the run's program, state, texture and
// the transform's x and y rows; each range then draws records [first, first + count) of a buffer
// as one draw call, counting the bytes its upload sent; end puts the identity and GL's fixed
// state back. all_white says every tint is white, opaque that the texture and every tint are
// opaque, as a queued run finds out at its flush.
void begin_resident_sprites(Batch *batch, GLuint texture, bool all_white, bool opaque,
                            const Matrix &transform);
void draw_resident_range(Batch *batch, GLuint buffer, uint32_t first, uint32_t count,
                         uint64_t bytes_uploaded);
// Rows of a grid of records, `stride` records a row: from each of `rows` rows starting at first,
// its first `count` records, one sub-draw a row, as one draw call.
void draw_resident_rows(Batch *batch, GLuint buffer, uint32_t first, uint32_t stride, uint32_t rows,
                        uint32_t count, uint64_t bytes_uploaded);
void end_resident_sprites();

struct SpriteMesh {
    GLuint texture;
    Float4 texel_size;               // the texture's, at create_sprite_mesh
    int32_t width, height;           // the texture's size then, which it must keep
    GrowList<SpriteRecord> records;  // what the GPU draws, kept to upload changes from
    GLuint buffer;                   // 0 until the first draw; holds `capacity` records
    uint32_t capacity;
    uint32_t uploaded;               // records [0, uploaded) were uploaded ...
    GrowList<uint32_t> changed;      // ... except these indices, changed since (with repeats)
    bool all_changed;                // too many changes to list: upload everything
    uint32_t not_white, not_opaque;  // records whose tint is not 0xffffffff, whose alpha is not 255
};

// The record at index, replaced or appended (index == count) as it is, with its upload noted.
void mesh_put_record(SpriteMesh *mesh, uint32_t index, const SpriteRecord &record);
// Sends what changed since the last upload to the mesh's buffer, making or growing the buffer
// first; returns the bytes sent.
uint64_t mesh_upload(SpriteMesh *mesh);
