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
    GLuint vertex_shader = load_shader(asset_path("texture.vert").text, GL_VERTEX_SHADER);
    GLuint fragment_shader = load_shader(asset_path("texture.frag").text, GL_FRAGMENT_SHADER);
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

// Created and configured before any pixel is looked at, so a failure line names a texture that
// exists.
static GLuint new_texture() {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

static uint32_t max_texture_side() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    return static_cast<uint32_t>(max_size);
}

// Rows are 4-byte multiples, so GL's default unpack alignment fits every width; the first row,
// the image's top, lands at t = 0. Null pixels leave the texture transparent black. Errors left
// by earlier calls are cleared first (the debug log has shown them), so the one returned is the
// upload's: a success line is only for a texture GL holds.
static GLenum store_pixels(GLuint texture, int width, int height, const uint8_t *pixels) {
    for (int kinds = 0; kinds < 8 && glGetError() != GL_NO_ERROR; kinds++) {
        // GL keeps one flag per kind of error, and has fewer than eight kinds.
    }
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    if (pixels != nullptr) {
        glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        glClearTexImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    return glGetError();
}

// What load_texture and load_texture_memory share once an image is decoded.
static GLuint store_decoded(GLuint texture, const char *name, DecodedImage *image) {
    GLenum error = store_pixels(texture, image->width, image->height, image->pixels);
    DecodedImage stored = *image;
    free_decoded_image(image);
    if (error != GL_NO_ERROR) {
        fail_texture(texture, name, "The driver did not store the %dx%d texture (%s)",
                     stored.width, stored.height, gl_error_name(error));
    }
    log_printf("[Texture %d, %s] Loaded successfully (%dx%d, %d channels)\n", texture,
               log_path(name).text, stored.width, stored.height, stored.channels);
    return texture;
}

// The checks an image passes before a pixel is decoded (decode_image_file, src/stb_image.cpp):
// the declared size against what the driver can store, what the file's bytes can carry, the
// program's ceiling and the decoder's own limit, so that neither a huge image nor a lying header
// makes the decoder fill a buffer it cannot use.
GLuint load_texture(const char *path) {
    GLuint texture = new_texture();
    // Opened here rather than by stb, so that an image is read under the same rule as a shader.
    bool not_regular = false;
    FILE *file = open_regular_file(path, &not_regular);
    if (file == nullptr) {
        fail_texture(texture, path, "%s",
                     not_regular ? "Not a regular file" : "Unable to open file");
    }
    DecodedImage image;
    char reason[256];
    bool decoded = decode_image_file(file, max_texture_side(), max_image_pixels, &image, reason,
                                     sizeof reason);
    fclose(file);
    if (!decoded) {
        fail_texture(texture, path, "%s", reason);
    }
    return store_decoded(texture, path, &image);
}

// The same checks and decoder as a file's, so the same bytes are refused with the same reason.
GLuint load_texture_memory(const uint8_t *bytes, size_t size, const char *name) {
    assert((bytes != NULL || size == 0) && "load_texture_memory() needs the image's bytes");
    const char *shown = name != nullptr ? name : "memory";
    GLuint texture = new_texture();
    DecodedImage image;
    char reason[256];
    if (!decode_image_memory(bytes, size, max_texture_side(), max_image_pixels, &image, reason,
                             sizeof reason)) {
        fail_texture(texture, shown, "%s", reason);
    }
    return store_decoded(texture, shown, &image);
}

// Refused as an image of that size would be, through the same check, so the reasons read alike.
GLuint create_texture(int width, int height, const uint8_t *rgba) {
    GLuint texture = new_texture();
    char reason[256] = "";
    bool refused = width < 1 || height < 1;
    if (refused) {
        snprintf(reason, sizeof reason, "each side must be at least 1 texel");
    } else {
        ImageHeader header = {};
        header.width = static_cast<uint32_t>(width);
        header.height = static_cast<uint32_t>(height);
        header.bits_per_channel = 8;
        header.most_pixels_carried = UINT64_MAX; // the program's pixels carry what they claim
        refused =
            image_refused(header, max_texture_side(), max_image_pixels, reason, sizeof reason);
    }
    if (refused) {
        log_printf("[Texture %d] Refused %dx%d: %s\n", texture, width, height, reason);
        exit(-1);
    }
    GLenum error = store_pixels(texture, width, height, rgba);
    if (error != GL_NO_ERROR) {
        log_printf("[Texture %d] Refused %dx%d: the driver did not store it (%s)\n", texture, width,
                   height, gl_error_name(error));
        exit(-1);
    }
    log_printf("[Texture %d] Created (%dx%d)\n", texture, width, height);
    return texture;
}

// The units hold what was bound for each queued quad, in order, so the quads drawing a texture
// are those whose units are bound to it now. Asked only when something is about to change one.
bool textured_quads_use(const Batch *batch, GLuint texture) {
    float next_texture_slot = *static_cast<const float *>(batch->user_data);
    GLuint units = batch->vertex_count == 0 ? 0 : static_cast<GLuint>(next_texture_slot);
    for (GLuint unit = 0; unit < units; unit++) {
        GLint bound = 0;
        glGetIntegeri_v(GL_TEXTURE_BINDING_2D, unit, &bound);
        if (static_cast<GLuint>(bound) == texture) {
            return true;
        }
    }
    return false;
}
