// Textures: image files into immutable RGBA8 textures, and textured, tinted quads that share a
// draw call across up to max_textures textures, one texture unit per queued quad. Leaves to the
// batch core: storage, capacity and drawing; the units are never unbound. Nothing here keeps a
// texture's size: whoever needs it asks GL, so a deleted and reused name can never go stale.
#include "image_decoder.h"
#include "quad_geometry.h" // and vantrel.h
#include "regular_file.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>

#include <stb/stb_image.h>

Batch *texture_quad_batch = nullptr;
int32_t max_textures = 0;

// The one failure line of load_texture, for every refusal, stb's and the library's own alike:
// the reason is formatted like printf, and the process ends as for any environment failure.
[[noreturn]] __attribute__((format(printf, 3, 4))) static void
fail_texture(GLuint texture, const char *path, const char *format, ...) {
    char reason[256];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    log_printf("[Texture %d, %s] Failed to load image data: %s\n", texture, log_path(path).text,
               reason);
    exit(-1);
}

// How the refusal of an upload names the error GL raised; the debug log, when it is on, has
// already printed the driver's own message for it.
static const char *gl_error_name(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "a GL error";
    }
}

// The textured renderer comes first; loading (load_texture) is last, after the checks an image
// passes before it is decoded.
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

// A batch ends when six more vertices would reach its capacity, or when every texture unit of
// the draw call is taken; the vertex test comes first. Every quad takes a new unit, even for a
// texture already bound to an earlier one. Returns the unit as the vertices' slot. Called before
// the corners are computed, so they need not live across the driver call.
[[gnu::always_inline]] static inline float take_texture_unit(Batch *batch, GLuint texture) {
    float *next_texture_slot = static_cast<float *>(batch->user_data);
    if (batch_would_overflow(batch, 6) || *next_texture_slot >= static_cast<float>(max_textures)) {
        flush_batch_because(batch, batch_would_overflow(batch, 6) ? DRAW_BREAK_FULL
                                                                  : DRAW_BREAK_TEXTURE);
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

uint64_t max_image_pixels = default_max_image_pixels;

// The checks an image passes before a pixel is decoded (image_refused, src/stb_image.cpp): the
// declared size against what the driver can store, what the file's bytes can carry, the
// program's ceiling and the decoder's own limit, so that neither a huge image nor a lying header
// makes the decoder fill a buffer it cannot use. A header no decoder takes goes on to stb's
// loader, which names what is wrong with it and fails before it allocates more than the
// smallest bound allows.
static void check_image_header(GLuint texture, const char *path, FILE *file) {
    ImageHeader header;
    if (!read_image_header(file, &header)) {
        limit_image_buffers(0);
        return;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    char reason[256];
    if (image_refused(header, static_cast<uint32_t>(max_size), max_image_pixels, reason,
                      sizeof reason)) {
        fail_texture(texture, path, "%s", reason);
    }
    limit_image_buffers(uint64_t{header.width} * header.height);
}

GLuint load_texture(const char *path) {
    // Created and configured before decoding, so a failure line names a texture that exists.
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    // Opened here rather than by stb, so that an image is read under the same rule as a shader.
    bool not_regular = false;
    FILE *file = open_regular_file(path, &not_regular);
    if (file == nullptr) {
        fail_texture(texture, path, "%s",
                     not_regular ? "Not a regular file" : "Unable to open file");
    }
    check_image_header(texture, path, file);

    int width = 0, height = 0, channels = 0;
    reset_image_failure_reason(); // the header reader may have left one
    stbi_uc *pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    bool refused = image_buffer_refused();
    limit_image_buffers(UINT64_MAX);
    fclose(file);
    if (pixels == nullptr || width <= 0 || height <= 0) { // GIFs can decode to 0 pixels wide
        const char *reason = pixels ? "Image has zero width or height" : stbi_failure_reason();
        if (pixels == nullptr && refused) {
            reason = "Image data needs more memory than its declared size allows";
        }
        if (reason == nullptr || reason[0] == '\0') {
            reason = "Unknown image decoding error";
        }
        fail_texture(texture, path, "%s", reason);
    }

    // Rows are 4-byte multiples, so GL's default unpack alignment fits every width; the first
    // row, the image's top, lands at t = 0. The success line is for a texture GL holds: errors
    // left by earlier calls are cleared first (the debug log has shown them), so the one read
    // after the upload is the upload's.
    for (int kinds = 0; kinds < 8 && glGetError() != GL_NO_ERROR; kinds++) {
        // GL keeps one flag per kind of error, and has fewer than eight kinds.
    }
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    GLenum error = glGetError();
    stbi_image_free(pixels);
    if (error != GL_NO_ERROR) {
        fail_texture(texture, path, "The driver did not store the %dx%d texture (%s)", width,
                     height, gl_error_name(error));
    }
    log_printf("[Texture %d, %s] Loaded successfully (%dx%d, %d channels)\n", texture,
               log_path(path).text, width, height, channels);
    return texture;
}
