// Sprite meshes: sprite records kept on the CPU and in a GL buffer of their own, uploaded only
// where they changed since the last draw, and drawn as a run of their own on the sprite path.
// Leaves to sprites.cpp the records' format and how a run draws; to the caller when to free.
#include "sprite_mesh.h"
#include "texture_sizes.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Records per mesh: a draw's vertex count must fit a GLsizei.
static constexpr uint32_t mesh_max_sprites = INT32_MAX / sprite_record_vertices;

SpriteMesh *create_sprite_mesh(GLuint texture) {
    assert(sprite_batch != nullptr && "sprite_batch is null, was setup_sprites() called?");
    SpriteMesh *mesh = static_cast<SpriteMesh *>(calloc(1, sizeof(SpriteMesh)));
    if (mesh == nullptr) {
        fail_out_of_memory("a sprite mesh", sizeof(SpriteMesh));
    }
    mesh->texture = texture;
    TextureSize size = texture == 0 ? TextureSize{1, 1, true} : texture_size(texture);
    mesh->width = size.width;
    mesh->height = size.height;
    mesh->texel_size = sprite_texel_size(texture);
    return mesh;
}

static uint32_t tint_of(const SpriteRecord &record) {
    uint32_t tint;
    std::memcpy(&tint, record.tint, sizeof tint);
    return tint;
}

void mesh_put_record(SpriteMesh *mesh, uint32_t index, const SpriteRecord &record) {
    if (index == mesh->records.count) {
        if (index >= mesh_max_sprites) {
            fail_out_of_memory("a sprite mesh's records", uint64_t{index + 1u} * sizeof(SpriteRecord));
        }
        grow_list_append(&mesh->records, record);
    } else {
        uint32_t old = tint_of(mesh->records.items[index]);
        mesh->not_white -= old != UINT32_MAX;
        mesh->not_opaque -= old >> 24 != 0xff;
        mesh->records.items[index] = record;
        // Past `uploaded` it goes up with the rest of the new records anyway. A list longer than
        // the mesh says more than that everything changed.
        if (index < mesh->uploaded && !mesh->all_changed) {
            if (mesh->changed.count >= mesh->uploaded) {
                mesh->all_changed = true;
            } else {
                grow_list_append(&mesh->changed, index);
            }
        }
    }
    uint32_t tint = tint_of(record);
    mesh->not_white += tint != UINT32_MAX;
    mesh->not_opaque += tint >> 24 != 0xff;
}

uint32_t mesh_add_sprite(SpriteMesh *mesh, Rect region, Vector2 position, Vector2 size,
                         Vector4 tint) {
    assert(mesh != nullptr && "mesh_add_sprite() needs a mesh from create_sprite_mesh()");
    SpriteRecord record;
    if (!make_sprite_record(region, position, size, tint, mesh->texel_size, &record)) {
        return UINT32_MAX;
    }
    uint32_t index = static_cast<uint32_t>(mesh->records.count);
    mesh_put_record(mesh, index, record);
    return index;
}

void mesh_set_sprite(SpriteMesh *mesh, uint32_t index, Rect region, Vector2 position, Vector2 size,
                     Vector4 tint) {
    assert(mesh != nullptr && "mesh_set_sprite() needs a mesh from create_sprite_mesh()");
    assert(index < mesh->records.count &&
           "mesh_set_sprite(): the index must be below mesh_sprite_count(), as mesh_add_sprite returned it");
    // Zero corners cover no pixel: what draw_sprite would queue for such a sprite, nothing.
    SpriteRecord record = {};
    make_sprite_record(region, position, size, tint, mesh->texel_size, &record);
    mesh_put_record(mesh, index, record);
}

void mesh_clear(SpriteMesh *mesh) {
    assert(mesh != nullptr && "mesh_clear() needs a mesh from create_sprite_mesh()");
    mesh->records.count = 0;
    mesh->uploaded = 0;
    mesh->changed.count = 0;
    mesh->all_changed = false;
    mesh->not_white = 0;
    mesh->not_opaque = 0;
}

uint32_t mesh_sprite_count(const SpriteMesh *mesh) {
    assert(mesh != nullptr && "mesh_sprite_count() needs a mesh from create_sprite_mesh()");
    return static_cast<uint32_t>(mesh->records.count);
}

static int compare_indices(const void *a, const void *b) {
    uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
    return (x > y) - (x < y);
}

static uint64_t upload_records(SpriteMesh *mesh, uint32_t first, uint32_t count) {
    uint64_t bytes = uint64_t{count} * sizeof(SpriteRecord);
    glNamedBufferSubData(mesh->buffer, static_cast<GLintptr>(uint64_t{first} * sizeof(SpriteRecord)),
                         static_cast<GLsizeiptr>(bytes), mesh->records.items + first);
    return bytes;
}

// The changed records go up in runs of consecutive indices, one call a run; past half the
// uploaded records, as one call for them all.
uint64_t mesh_upload(SpriteMesh *mesh) {
    uint32_t count = static_cast<uint32_t>(mesh->records.count);
    if (count > mesh->capacity) {
        // Immutable storage cannot grow: a new buffer, at least twice the old, with what was
        // uploaded copied over by the driver rather than sent again.
        uint32_t capacity = mesh->capacity > count / 2 ? 2 * mesh->capacity : count;
        capacity = capacity < mesh_max_sprites ? capacity : mesh_max_sprites;
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(uint64_t{capacity} * sizeof(SpriteRecord)),
                             nullptr, GL_DYNAMIC_STORAGE_BIT);
        if (mesh->uploaded != 0) {
            glCopyNamedBufferSubData(mesh->buffer, buffer, 0, 0,
                                     static_cast<GLsizeiptr>(uint64_t{mesh->uploaded} * sizeof(SpriteRecord)));
        }
        glDeleteBuffers(1, &mesh->buffer);
        mesh->buffer = buffer;
        mesh->capacity = capacity;
    }
    uint64_t bytes = 0;
    if (mesh->all_changed || mesh->changed.count >= mesh->uploaded / 2 + 1) {
        mesh->uploaded = 0;
    } else if (mesh->changed.count != 0) {
        uint32_t *changed = mesh->changed.items;
        uint64_t n = mesh->changed.count;
        qsort(changed, n, sizeof *changed, compare_indices);
        for (uint64_t i = 0; i < n;) {
            uint64_t j = i + 1;
            while (j < n && changed[j] <= changed[j - 1] + 1) {
                j++;
            }
            bytes += upload_records(mesh, changed[i], changed[j - 1] - changed[i] + 1);
            i = j;
        }
    }
    if (mesh->uploaded < count) {
        bytes += upload_records(mesh, mesh->uploaded, count - mesh->uploaded);
    }
    mesh->uploaded = count;
    mesh->changed.count = 0;
    mesh->all_changed = false;
    return bytes;
}

static bool finite_placement(const Matrix &m) {
    return std::isfinite(m.m0 + m.m4 + m.m8 + m.m12 + m.m1 + m.m5 + m.m9 + m.m13);
}

void draw_sprite_mesh(SpriteMesh *mesh, Matrix transform) {
    assert(sprite_batch != nullptr && "sprite_batch is null, was setup_sprites() called?");
    assert(mesh != nullptr && "draw_sprite_mesh() needs a mesh from create_sprite_mesh()");
    if (mesh->records.count == 0 || !finite_placement(transform)) {
        return;
    }
    // Asked again at every draw, as a queued run asks: the name may have been freed or reused.
    TextureSize size = mesh->texture == 0 ? TextureSize{1, 1, true} : texture_size(mesh->texture);
    assert(size.width == mesh->width && size.height == mesh->height &&
           "a mesh's texture must keep the size it had at create_sprite_mesh(); make the mesh again");
    uint64_t bytes = mesh_upload(mesh);
    begin_resident_sprites(sprite_batch, mesh->texture, mesh->not_white == 0,
                           size.opaque && mesh->not_opaque == 0, transform);
    draw_resident_range(sprite_batch, mesh->buffer, 0, static_cast<uint32_t>(mesh->records.count),
                        bytes);
    end_resident_sprites();
}

void free_sprite_mesh(SpriteMesh *mesh) {
    if (mesh == nullptr) {
        return;
    }
    glDeleteBuffers(1, &mesh->buffer);
    free(mesh->records.items);
    free(mesh->changed.items);
    free(mesh);
}
