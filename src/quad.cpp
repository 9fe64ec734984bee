// Coloured quads: any affine image of the unit square, six vertices transformed on the CPU into
// one batch so they share a draw call. Storage and drawing are the batch core's.
#include "quad_geometry.h" // and vantrel.h

#include <cassert>

Batch *quad_batch = nullptr;

Batch *create_quad_batch() {
    Batch *batch = new_batch(sizeof(QuadVertex), 2500);
    // Two statements, so the vertex shader's file is read and compiled first.
    GLuint vertex_shader = load_shader(asset_path("quad.vert").text, GL_VERTEX_SHADER);
    GLuint fragment_shader = load_shader(asset_path("quad.frag").text, GL_FRAGMENT_SHADER);
    batch->program = create_program(vertex_shader, fragment_shader, 0);
    for (VertexAttribute attribute : quad_vertex_attributes) {
        batch_push_attribute(batch, attribute);
    }
    batch_build_layout(batch);
    return batch;
}

// A second call registers another batch, and the first stays registered and flushes empty.
void setup_quads() {
    quad_batch = create_quad_batch();
}

// Asserted, not set up lazily: set-up compiles shaders and needs the caller's current context.
void draw_quad_trans(Matrix transform, Vector4 colour) {
    assert(quad_batch != NULL && "quad_batch is null, was setup_quads() called?");
    push_quad(quad_batch, transform, colour);
}

// The six vertices of a quad whose corners are known, after the capacity check. A 28-byte vertex
// is two overlapping 16-byte stores: position and red at 0, the whole colour at 12.
[[gnu::always_inline]] static inline void queue_quad(Batch *batch, const Vector3 corners[4],
                                                    Vector4 colour) {
    if (batch_would_overflow(batch, 6)) {
        flush_batch_because(batch, DRAW_BREAK_FULL);
    }
    static_assert(offsetof(QuadVertex, colour) == 12);
    Float4 heads[4];
    for (int c = 0; c < 4; c++) {
        heads[c] = Float4{corners[c].x, corners[c].y, corners[c].z, colour.x};
    }
    Float4 tail = {colour.x, colour.y, colour.z, colour.w};
    uint8_t *cursor = batch->cursor;
    uint64_t stride = batch->vertex_size;
    for (int i = 0; i < 6; i++) {
        store_float4(cursor + i * stride, heads[quad_vertex_corners[i]]);
        store_float4(cursor + i * stride + 12, tail);
    }
    batch->cursor = cursor + 6 * stride;
    batch->vertex_count += 6;
}

// Scale first, then move: the quad is centred on the position. That matrix holds only the size
// and the position, so the corners come from them directly (scaled_quad_corners), the same bits.
void draw_quad(Vector2 position, Vector2 size, Vector4 colour) {
    if (quad_batch == nullptr) {
        // draw_quad_trans owns the set-up assertion and its message.
        draw_quad_trans(MatrixIdentity(), colour);
    }
    Vector3 corners[4];
    scaled_quad_corners(position, size, corners);
    queue_quad(quad_batch, corners, colour);
}

void push_quad(Batch *batch, Matrix transform, Vector4 colour) {
    Vector3 corners[4];
    transform_quad_corners(transform, corners);
    queue_quad(batch, corners, colour);
}
