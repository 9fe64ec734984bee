// Vertex batches: CPU-side vertex storage of one fixed layout, drawn with one draw call per
// flush, the registry that flushes every batch in creation order at the end of a frame, and the
// frame statistics summed over every flush. Leaves to the renderers: what a vertex holds, the
// program, and when to ask for room.
#include "canvas.h" // and vantrel.h

#include <cassert>

GrowList<Batch *> batches = {};

// Summed by every flush_batch; flush_batches ends the frame by moving the sums to last_frame.
static FrameStats frame_sums = {};
static FrameStats last_frame = {};
static uint64_t frames_flushed = 0;

uint64_t frame_number() {
    return frames_flushed;
}

FrameStats frame_stats() {
    return last_frame;
}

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

// The vertex array stays empty: the shader reads the records from the buffer, and core GL only
// needs some vertex array bound to draw.
void batch_draw_pulled(Batch *batch, uint32_t vertices, uint32_t vertices_per_draw) {
    assert(vertices != 0 && vertices_per_draw >= vertices && vertices_per_draw % vertices == 0 &&
           batch->record_vertices == 0 &&
           "batch_draw_pulled() is called once per batch, with whole records per sub-draw");
    batch->record_vertices = vertices;
    batch->vertices_per_draw = vertices_per_draw;
}

void flush_batch(Batch *batch) {
    frame_sums.draw_calls += 1;
    frame_sums.bytes_uploaded += batch->vertex_size * batch->vertex_count;
    batch->vertices_drawn += batch->vertex_count;
    glUseProgram(batch->program);
    // The quads' fixed blend and no clip, unless the callback asks for the sprites' state.
    use_fixed_draw_state();
    if (batch->flush_callback != nullptr) {
        batch->flush_callback(batch);
    }
    // Counted after the callback, which may draw a record with fewer vertices this time.
    uint32_t record_vertices = batch->flush_record_vertices != 0 ? batch->flush_record_vertices
                                                                 : batch->record_vertices;
    batch->flush_record_vertices = 0;
    frame_sums.vertices += static_cast<uint64_t>(batch->vertex_count) *
                           (record_vertices == 0 ? 1 : record_vertices);
    glNamedBufferSubData(batch->vbo, 0, static_cast<GLsizeiptr>(batch->vertex_size * batch->vertex_count),
                         batch->vertices);
    // An empty draw draws nothing, so it needs no state: flushing empty batches changes none.
    if (batch->vertex_count != 0) {
        apply_draw_state();
    }
    if (record_vertices != 0) {
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, pulled_records_binding, batch->vbo);
        draw_vertices_split(batch->vao, record_vertices * batch->vertex_count,
                            batch->vertices_per_draw);
    } else {
        draw_vertices(batch->vao, batch->vertex_count);
    }
    batch->vertex_count = 0;
    batch->cursor = batch->vertices;
    glUseProgram(0);
    batch->draw_calls += 1;
    // Back to create_window's blend and no scissor after every draw, early or not, so what the
    // program does next (a glClear, a render target's clear, its own draw) meets that state. Only
    // a draw with the sprites' state makes calls here.
    use_fixed_draw_state();
    apply_draw_state();
}

void count_draw(uint64_t vertices, uint64_t bytes_uploaded) {
    frame_sums.draw_calls += 1;
    frame_sums.vertices += vertices;
    frame_sums.bytes_uploaded += bytes_uploaded;
}

static void count_break(Batch *batch, DrawBreak kind) {
    DrawBreaks &breaks = frame_sums.breaks;
    uint32_t *counters[] = {&breaks.texture, &breaks.blend, &breaks.clip,
                            &breaks.target,  &breaks.camera, &breaks.full,
                            &breaks.resource, &breaks.effect, &breaks.mesh};
    *counters[kind] += 1;
    flush_batch(batch);
}

// ON LAYERING. flush_batches draws the batches in registration order, and the sprite batch draws
// in call order, so what was queued before a sprite in a batch registered before the sprite
// batch lies beneath it, and a batch registered after it lies over every sprite queued before.
// An early draw keeps that order here, where every early draw starts: from the first sprite
// batch on, the batches registered before the one drawn early that hold anything are drawn
// first. Batches ahead of every sprite batch (the coloured and textured quads as the demo sets
// them up) draw alone, as they always have: nothing of theirs is in call order.
void flush_batch_because(Batch *batch, DrawBreak kind) {
    uint64_t at = 0;
    bool ordered = false;
    for (; at < batches.count && batches.items[at] != batch; at++) {
        ordered = ordered || batches.items[at]->flush_callback == sprite_flush_callback;
    }
    if (ordered || batch->flush_callback == sprite_flush_callback) {
        for (uint64_t i = 0; i < at; i++) {
            if (batches.items[i]->vertex_count != 0) {
                count_break(batches.items[i], kind);
            }
        }
    }
    count_break(batch, kind);
}

void flush_queued_batches(DrawBreak kind) {
    for (uint64_t i = 0; i < batches.count; i++) {
        Batch *batch = batches.items[i];
        if (batch->vertex_count != 0) {
            count_break(batch, kind);
        }
    }
}

// Counters are reset before the frame's final flush, so afterwards they describe that flush only.
// A target still begun would take the whole frame and leave the window its clear colour.
void flush_batches() {
    assert(current_render_target() == nullptr &&
           "the frame ends with a render target begun, call end_render_target() before flush_batches()");
    for (uint64_t i = 0; i < batches.count; i++) {
        Batch *batch = batches.items[i];
        batch->vertices_drawn = 0;
        batch->draw_calls = 0;
        flush_batch(batch);
    }
    frames_flushed += 1;
    last_frame = frame_sums;
    frame_sums = FrameStats{};
}

void draw_vertices(GLuint vao, uint32_t count) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    glBindVertexArray(0);
}

// Up to split_draws sub-draws a call, so the arrays stay on the stack; a batch of 4096 sprites of
// six vertices in sub-draws of 4092 needs 7.
void draw_vertices_split(GLuint vao, uint32_t count, uint32_t per_draw) {
    draw_vertices_split_from(vao, 0, count, per_draw);
}

void draw_vertices_split_from(GLuint vao, uint32_t start, uint32_t count, uint32_t per_draw) {
    constexpr uint32_t split_draws = 64;
    GLint firsts[split_draws];
    GLsizei counts[split_draws];
    glBindVertexArray(vao);
    uint32_t first = start;
    const uint32_t end = start + count;
    do {
        GLsizei draws = 0;
        for (; draws < static_cast<GLsizei>(split_draws) && first < end; draws++) {
            uint32_t n = end - first < per_draw ? end - first : per_draw;
            firsts[draws] = static_cast<GLint>(first);
            counts[draws] = static_cast<GLsizei>(n);
            first += n;
        }
        glMultiDrawArrays(GL_TRIANGLES, firsts, counts, draws);
    } while (first < end);
    glBindVertexArray(0);
}
