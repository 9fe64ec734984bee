// Textures: image files into immutable RGBA8 textures, and textured, tinted quads that share a
// draw call across up to max_textures textures, one texture unit per queued quad.
// Leaves to the batch core: storage, capacity and drawing; the units are never unbound.
#include "vantrel.h"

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

// The draw functions assert set-up rather than set up lazily: set-up compiles shaders, which
// needs the GL context that only the caller knows is current.
void draw_texture_trans(GLuint texture, Matrix transform, Vector4 colour) {
    assert(texture_quad_batch != NULL && "texture_quad_batch is null, was setup_textures() called?");
    push_texture_quad(texture_quad_batch, texture, transform, colour);
}

// Scale first, then move: the quad is centred on the position.
void draw_texture(GLuint texture, Vector2 position, Vector2 size, Vector4 colour) {
    Matrix transform = MatrixMultiply(MatrixScale(size.x, size.y, 1.0f),
                                      MatrixTranslate(position.x, position.y, 0.0f));
    draw_texture_trans(texture, transform, colour);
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

// A batch ends when six more vertices would reach its capacity, or when every texture unit of
// the draw call is taken; the vertex test comes first. Every quad takes a new unit, even for a
// texture already bound to an earlier one.
void push_texture_quad(Batch *batch, GLuint texture, Matrix transform, Vector4 colour) {
    float *next_texture_slot = static_cast<float *>(batch->user_data);
    if (batch_would_overflow(batch, 6) || *next_texture_slot >= static_cast<float>(max_textures)) {
        flush_batch(batch);
    }
    GLuint unit = static_cast<GLuint>(*next_texture_slot);
    *next_texture_slot += 1.0f;
    glBindTextureUnit(unit, texture);

    float slot = static_cast<float>(unit);
    for (int i = 0; i < 6; i++) {
        TextureQuadVertex *vertex = reinterpret_cast<TextureQuadVertex *>(batch->cursor);
        vertex->position = Vector3Transform(quad_vertex_positions[i], transform);
        vertex->colour = colour;
        vertex->texcoord = texture_quad_texcoords[i];
        vertex->slot = slot;
        batch->cursor += batch->vertex_size;
        batch->vertex_count += 1;
    }
}

// Every flush frees all units: the next quad queued takes unit 0.
void texture_flush_callback(Batch *batch) {
    *static_cast<float *>(batch->user_data) = 0.0f;
}
