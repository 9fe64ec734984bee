// Sprites: regions of one texture at a time, tinted, four vertices a sprite through the batch
// core's quad indices. A run of sprites from one texture is one draw call; its texture is bound
// at the flush to sprite_texture_unit, so units 0 to 31, the textured quads', stay untouched.
// Leaves to the batch core: storage, capacity and drawing; to the texture: its sampler state.
#include "quad_geometry.h" // and vantrel.h
#include "texture_sizes.h"

#include <cassert>
#include <cmath>

Batch *sprite_batch = nullptr;

// A sprite batch's run: the texture its queued sprites share (0 for solid sprites, which draw
// through a white texel) and that texture's size as reciprocals, turning texels into
// coordinates with a multiply.
struct SpriteRun {
    GLuint texture;
    float texel_width, texel_height;
};

// One white texel: texture 0 samples it, so solid sprites need no second shader or program.
static GLuint white_texture = 0;
// What sprite_texture_unit holds, so a flush of the same texture as the last skips the bind.
// Every sprite batch shares the unit; nothing else in the library binds it.
static GLuint unit_texture = 0;

static void start_run(SpriteRun *run, GLuint texture) {
    run->texture = texture;
    TextureSize size = texture == 0 ? TextureSize{1, 1} : texture_size(texture);
    run->texel_width = 1.0f / static_cast<float>(size.width);
    run->texel_height = 1.0f / static_cast<float>(size.height);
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
    Batch *batch = new_batch(sizeof(SpriteVertex), 4 * sprites_per_draw + 4);
    // Two statements, so the vertex shader's file is read and compiled first.
    GLuint vertex_shader = load_shader("assets/sprite.vert", GL_VERTEX_SHADER);
    GLuint fragment_shader = load_shader("assets/sprite.frag", GL_FRAGMENT_SHADER);
    batch->program = create_program(vertex_shader, fragment_shader, 0);
    SpriteRun *run = static_cast<SpriteRun *>(calloc(1, sizeof(SpriteRun)));
    if (run == nullptr) {
        fail_out_of_memory("a sprite run", sizeof(SpriteRun));
    }
    start_run(run, 0);
    batch->user_data = run;
    batch->flush_callback = sprite_flush_callback;
    for (VertexAttribute attribute : sprite_vertex_attributes) {
        batch_push_attribute(batch, attribute);
    }
    batch_build_layout(batch);
    batch_index_quads(batch);

    if (white_texture == 0) {
        const uint8_t white[4] = {255, 255, 255, 255};
        glCreateTextures(GL_TEXTURE_2D, 1, &white_texture);
        glTextureStorage2D(white_texture, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(white_texture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    return batch;
}

// A second call registers another batch, and the first stays registered and flushes empty.
void setup_sprites() {
    sprite_batch = create_sprite_batch();
}

// The run's texture reaches the unit only now, when the sprites are drawn.
void sprite_flush_callback(Batch *batch) {
    const SpriteRun *run = static_cast<const SpriteRun *>(batch->user_data);
    GLuint texture = run->texture == 0 ? white_texture : run->texture;
    if (texture != unit_texture) {
        glBindTextureUnit(sprite_texture_unit, texture);
        unit_texture = texture;
    }
}

// The tint as bytes, clamped; NaN becomes 0 (fmaxf answers the number), never an undefined
// float-to-integer conversion.
static inline uint32_t pack_tint(Vector4 tint) {
    float channels[4] = {tint.x, tint.y, tint.z, tint.w};
    uint32_t packed = 0;
    for (int i = 0; i < 4; i++) {
        float c = std::fmin(std::fmax(channels[i], 0.0f), 1.0f);
        packed |= static_cast<uint32_t>(c * 255.0f + 0.5f) << (8 * i);
    }
    return packed;
}

// A sprite whose corners are known: the run ends first if the texture changes or four more
// vertices would reach the capacity. A region's negative width or height swaps its two edges,
// which mirrors it. Any non-finite position or texture coordinate drops the sprite whole.
[[gnu::always_inline]] static inline void queue_sprite(Batch *batch, GLuint texture, Rect region,
                                                       const Vector3 corners[4], Vector4 tint) {
    SpriteRun *run = static_cast<SpriteRun *>(batch->user_data);
    if (texture != run->texture) {
        if (batch->vertex_count != 0) {
            flush_batch(batch);
        }
        start_run(run, texture);
    }
    // A negative extent keeps the region where a positive one puts it, x to x + |width|, and
    // swaps which edge lands on which side.
    float left = region.x + std::fmax(-region.width, 0.0f);
    float right = region.x + std::fmax(region.width, 0.0f);
    float top = region.y + std::fmax(-region.height, 0.0f);
    float bottom = region.y + std::fmax(region.height, 0.0f);
    float u0 = left * run->texel_width, u1 = right * run->texel_width;
    float v0 = top * run->texel_height, v1 = bottom * run->texel_height;
    // Corner order (-x, +y), (-x, -y), (+x, -y), (+x, +y): with y down, bottom left first.
    Float4 heads[4] = {
        Float4{corners[0].x, corners[0].y, u0, v1},
        Float4{corners[1].x, corners[1].y, u0, v0},
        Float4{corners[2].x, corners[2].y, u1, v0},
        Float4{corners[3].x, corners[3].y, u1, v1},
    };
    // x - x is 0 for every finite x and NaN for an infinity or a NaN.
    Float4 zero = (heads[0] - heads[0]) + (heads[1] - heads[1]) + (heads[2] - heads[2]) +
                  (heads[3] - heads[3]);
    if (zero[0] + zero[1] + zero[2] + zero[3] != 0.0f) {
        return;
    }
    if (batch_would_overflow(batch, 4)) {
        flush_batch(batch);
    }
    static_assert(offsetof(SpriteVertex, texcoord) == 8 && offsetof(SpriteVertex, tint) == 16);
    uint32_t packed = pack_tint(tint);
    uint8_t *cursor = batch->cursor;
    uint64_t stride = batch->vertex_size;
    for (int c = 0; c < 4; c++) {
        store_float4(cursor + c * stride, heads[c]);
        std::memcpy(cursor + c * stride + 16, &packed, sizeof packed);
    }
    batch->cursor = cursor + 4 * stride;
    batch->vertex_count += 4;
}

// Asserted, not set up lazily: set-up compiles shaders and needs the caller's current context.
void draw_sprite_trans(GLuint texture, Rect region, Matrix transform, Vector4 tint) {
    assert(sprite_batch != NULL && "sprite_batch is null, was setup_sprites() called?");
    push_sprite(sprite_batch, texture, region, transform, tint);
}

// Scale first, then move, as draw_texture places a whole texture: centred on the position.
void draw_sprite(GLuint texture, Rect region, Vector2 position, Vector2 size, Vector4 tint) {
    if (sprite_batch == nullptr) {
        // draw_sprite_trans owns the set-up assertion and its message.
        draw_sprite_trans(texture, region, MatrixIdentity(), tint);
    }
    Vector3 corners[4];
    scaled_quad_corners(position, size, corners);
    queue_sprite(sprite_batch, texture, region, corners, tint);
}

void push_sprite(Batch *batch, GLuint texture, Rect region, Matrix transform, Vector4 tint) {
    Vector3 corners[4];
    transform_quad_corners(transform, corners);
    queue_sprite(batch, texture, region, corners, tint);
}
