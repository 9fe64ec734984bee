// Vertex batches: CPU-side vertex storage of one fixed layout, drawn with one glDrawArrays per
// flush, and the registry that flushes every batch in creation order at the end of a frame.
// Leaves to the renderers: what a vertex holds, the program, and when to ask for room.
#include "vantrel.h"

GrowList<Batch *> batches = {};

Batch *new_batch(uint64_t vertex_size, uint32_t capacity) {
    Batch *batch = static_cast<Batch *>(calloc(1, sizeof(Batch)));
    if (batch == nullptr) {
        fail_out_of_memory("a batch", sizeof(Batch));
    }
    grow_list_append(&batches, batch);

    glCreateBuffers(1, &batch->vbo);
    glCreateVertexArrays(1, &batch->vao);

    batch->vertex_size = vertex_size;
    batch->capacity = capacity;
    if (vertex_size != 0 && capacity > SIZE_MAX / vertex_size) {
        fail_out_of_memory("batch vertices", UINT64_MAX);
    }
    uint64_t bytes = vertex_size * capacity;
    batch->vertices = static_cast<uint8_t *>(calloc(capacity, vertex_size));
    if (batch->vertices == nullptr && bytes != 0) {
        fail_out_of_memory("batch vertices", bytes);
    }
    batch->cursor = batch->vertices;

    glNamedBufferStorage(batch->vbo, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_STORAGE_BIT);
    return batch;
}

void batch_push_attribute(Batch *batch, VertexAttribute attribute) {
    grow_list_append(&batch->attributes, attribute);
}

void batch_build_layout(Batch *batch) {
    uint64_t offset = 0;
    for (uint64_t i = 0; i < batch->attributes.count; i++) {
        const VertexAttribute &attribute = batch->attributes.items[i];
        GLuint index = static_cast<GLuint>(i);
        glEnableVertexArrayAttrib(batch->vao, index);
        glVertexArrayAttribFormat(batch->vao, index, attribute.components, attribute.type, GL_FALSE,
                                  static_cast<GLuint>(offset));
        glVertexArrayAttribBinding(batch->vao, index, 0);
        offset += static_cast<uint64_t>(attribute.components) * attribute.type_size;
    }
    glVertexArrayVertexBuffer(batch->vao, 0, batch->vbo, 0, static_cast<GLsizei>(offset));
}

void flush_batch(Batch *batch) {
    batch->vertices_drawn += batch->vertex_count;
    glUseProgram(batch->program);
    if (batch->flush_callback != nullptr) {
        batch->flush_callback(batch);
    }
    glNamedBufferSubData(batch->vbo, 0, static_cast<GLsizeiptr>(batch->vertex_size * batch->vertex_count),
                         batch->vertices);
    draw_vertices(batch->vao, batch->vertex_count);
    batch->vertex_count = 0;
    batch->cursor = batch->vertices;
    glUseProgram(0);
    batch->draw_calls += 1;
}

// Counters are reset before the frame's final flush, so afterwards they describe that flush only.
void flush_batches() {
    for (uint64_t i = 0; i < batches.count; i++) {
        Batch *batch = batches.items[i];
        batch->vertices_drawn = 0;
        batch->draw_calls = 0;
        flush_batch(batch);
    }
}

void draw_vertices(GLuint vao, uint32_t count) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    glBindVertexArray(0);
}
