// Textures: image files into immutable RGBA8 textures, and textured, tinted quads that share a
// draw call across up to max_textures textures, one texture unit per queued quad. Leaves to the
// batch core: storage, capacity and drawing; the units are never unbound; sizes: texture_sizes.
#include "quad_geometry.h" // and vantrel.h
#include "texture_sizes.h"

#include <cassert>
#include <stb/stb_image.h>

void reset_image_failure_reason(); // src/stb_image.cpp

Batch *texture_quad_batch = nullptr;
int32_t max_textures = 0;

GLuint load_texture(const char *path) {
    // Created and configured before decoding, so a failure line names a texture that exists.
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    int width = 0, height = 0, channels = 0;
    reset_image_failure_reason();
    stbi_uc *pixels = stbi_load(path, &width, &height, &channels, 4);
    if (pixels == nullptr || width <= 0 || height <= 0) { // GIFs can decode to 0 pixels wide
        const char *reason = pixels ? "Image has zero width or height" : stbi_failure_reason();
        if (reason == nullptr || reason[0] == '\0') {
            reason = "Unknown image decoding error";
        }
        log_printf("[Texture %d, %s] Failed to load image data: %s\n", texture, path, reason);
        exit(-1);
    }

    // Rows are 4-byte multiples, so GL's default unpack alignment fits every width; the first
    // row, the image's top, lands at t = 0.
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    remember_texture_size(texture, width, height);
    log_printf("[Texture %d, %s] Loaded successfully (%dx%d, %d channels)\n", texture, path, width,
               height, channels);
    stbi_image_free(pixels);
    return texture;
}

void setup_textures() {
    texture_quad_batch = create_texture_batch();
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &max_textures);
    // Drivers may report many more units (192 is common); the fragment shader's sampler array
    // has 32, and a slot is never more than 31.
    if (max_textures > 32) {
        max_textures = 32;
    }
}

// Asserted, not set up lazily: set-up compiles shaders and needs the caller's current context.
void draw_texture_trans(GLuint texture, Matrix transform, Vector4 colour) {
    assert(texture_quad_batch != NULL && "texture_quad_batch is null, was setup_textures() called?");
    push_texture_quad(texture_quad_batch, texture, transform, colour);
}

// A batch ends when six more vertices would reach its capacity, or when every texture unit of
// the draw call is taken; the vertex test comes first. Every quad takes a new unit, even for a
// texture already bound to an earlier one. Returns the unit as the vertices' slot. Called before
// the corners are computed, so they need not live across the driver call.
[[gnu::always_inline]] static inline float take_texture_unit(Batch *batch, GLuint texture) {
    float *next_texture_slot = static_cast<float *>(batch->user_data);
    if (batch_would_overflow(batch, 6) || *next_texture_slot >= static_cast<float>(max_textures)) {
        flush_batch(batch);
    }
    GLuint unit = static_cast<GLuint>(*next_texture_slot);
    *next_texture_slot += 1.0f;
    glBindTextureUnit(unit, texture);
    return static_cast<float>(unit);
}

// The six vertices of a textured quad whose corners are known. A 40-byte vertex is three
// overlapping 16-byte stores: position and red at 0, the colour at 12, and alpha, the texture
// coordinate and the slot at 24.
[[gnu::always_inline]] static inline void write_texture_quad(Batch *batch, const Vector3 corners[4],
                                                            Vector4 colour, float slot) {
    static_assert(offsetof(TextureQuadVertex, colour) == 12 &&
                  offsetof(TextureQuadVertex, texcoord) == 28 && offsetof(TextureQuadVertex, slot) == 36);
    Float4 colours = {colour.x, colour.y, colour.z, colour.w};
    uint8_t *cursor = batch->cursor;
    uint64_t stride = batch->vertex_size;
    for (int i = 0; i < 6; i++) {
        const Vector3 &corner = corners[quad_vertex_corners[i]];
        const Vector2 &texcoord = texture_quad_texcoords[i];
        store_float4(cursor + i * stride, Float4{corner.x, corner.y, corner.z, colour.x});
        store_float4(cursor + i * stride + 12, colours);
        store_float4(cursor + i * stride + 24, Float4{colour.w, texcoord.x, texcoord.y, slot});
    }
    batch->cursor = cursor + 6 * stride;
    batch->vertex_count += 6;
}

// Scale first, then move: the quad is centred on the position. As in draw_quad, the corners
// come from the size and position directly (scaled_quad_corners), the same bits as the matrix.
void draw_texture(GLuint texture, Vector2 position, Vector2 size, Vector4 colour) {
    if (texture_quad_batch == nullptr) {
        // draw_texture_trans owns the set-up assertion and its message.
        draw_texture_trans(texture, MatrixIdentity(), colour);
    }
    float slot = take_texture_unit(texture_quad_batch, texture);
    Vector3 corners[4];
    scaled_quad_corners(position, size, corners);
    write_texture_quad(texture_quad_batch, corners, colour, slot);
}

Batch *create_texture_batch() {
    Batch *batch = new_batch(sizeof(TextureQuadVertex), 2500);
    // Separate statements: the vertex shader's file is read and compiled first.
    GLuint vertex_shader = load_shader("assets/texture.vert", GL_VERTEX_SHADER);
    GLuint fragment_shader = load_shader("assets/texture.frag", GL_FRAGMENT_SHADER);
    batch->program = create_program(vertex_shader, fragment_shader, 0);
    batch->user_data = calloc(1, sizeof(float)); // next_texture_slot
    if (batch->user_data == nullptr) {
        fail_out_of_memory("the texture slot counter", sizeof(float));
    }
    batch->flush_callback = texture_flush_callback;
    for (VertexAttribute attribute : texture_quad_vertex_attributes) {
        batch_push_attribute(batch, attribute);
    }
    batch_build_layout(batch);
    return batch;
}

// The general form: any matrix, through the four shared corners.
void push_texture_quad(Batch *batch, GLuint texture, Matrix transform, Vector4 colour) {
    float slot = take_texture_unit(batch, texture);
    Vector3 corners[4];
    transform_quad_corners(transform, corners);
    write_texture_quad(batch, corners, colour, slot);
}

// Every flush frees all units: the next quad queued takes unit 0.
void texture_flush_callback(Batch *batch) {
    *static_cast<float *>(batch->user_data) = 0.0f;
}
