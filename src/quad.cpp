// Coloured quads: any affine image of the unit square, six vertices transformed on the CPU into
// one batch so they share a draw call. Storage and drawing are the batch core's.
#include "vantrel.h"

#include <cassert>

Batch *quad_batch = nullptr;

Batch *create_quad_batch() {
    Batch *batch = new_batch(sizeof(QuadVertex), 2500);
    // Two statements, so the vertex shader's file is read and compiled first.
    GLuint vertex_shader = load_shader("assets/quad.vert", GL_VERTEX_SHADER);
    GLuint fragment_shader = load_shader("assets/quad.frag", GL_FRAGMENT_SHADER);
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

// Scale first, then move: the quad is centred on the position.
void draw_quad(Vector2 position, Vector2 size, Vector4 colour) {
    Matrix transform = MatrixMultiply(MatrixScale(size.x, size.y, 1.0f),
                                      MatrixTranslate(position.x, position.y, 0.0f));
    draw_quad_trans(transform, colour);
}

void push_quad(Batch *batch, Matrix transform, Vector4 colour) {
    if (batch_would_overflow(batch, 6)) {
        flush_batch(batch);
    }
    for (const Vector3 &corner : quad_vertex_positions) {
        QuadVertex *vertex = reinterpret_cast<QuadVertex *>(batch->cursor);
        vertex->position = Vector3Transform(corner, transform);
        vertex->colour = colour;
        batch->cursor += batch->vertex_size;
        batch->vertex_count += 1;
    }
}
