// Vertex batches against the driver: the layout recorded in the vertex array, the buffer's
// storage, the bytes and vertices each flush sends, the capacity boundary, the counters, the
// order of flushes across the registry and where the flush callback runs.
#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A layout with components of three sizes, so a wrong offset, size or stride shows.
struct TestVertex {
    float position[2];  // location 0, clip space
    uint8_t colour[4];  // location 1, 0-255, read as floats (never normalised)
    float weight;       // location 2
    int16_t extra[2];   // location 3
};
static_assert(sizeof(TestVertex) == 20, "TestVertex must be tightly packed");
constexpr VertexAttribute test_attributes[] = {
    {GL_FLOAT, 4, 2},
    {GL_UNSIGNED_BYTE, 1, 4},
    {GL_FLOAT, 4, 1},
    {GL_SHORT, 2, 2},
};

const char *test_vertex_source = R"(#version 460 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
out vec4 v_colour;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    v_colour = colour / 255.0;
}
)";
const char *test_fragment_source = R"(#version 460 core
in vec4 v_colour;
out vec4 frag_colour;
void main() { frag_colour = v_colour; }
)";

GLuint test_program() {
    static GLuint program = 0;
    if (program == 0) {
        GLuint vertex = compile_shader("test.vert", test_vertex_source, GL_VERTEX_SHADER);
        GLuint fragment = compile_shader("test.frag", test_fragment_source, GL_FRAGMENT_SHADER);
        program = create_program(vertex, fragment, 0);
    }
    return program;
}

Batch *make_test_batch(uint32_t capacity, bool with_program = true) {
    Batch *batch = new_batch(sizeof(TestVertex), capacity);
    if (with_program) {
        batch->program = test_program();
    }
    for (VertexAttribute attribute : test_attributes) {
        batch_push_attribute(batch, attribute);
    }
    batch_build_layout(batch);
    return batch;
}

// Writes one vertex at the cursor the way a renderer does.
void push_vertex(Batch *batch, TestVertex vertex) {
    memcpy(batch->cursor, &vertex, sizeof vertex);
    batch->cursor += batch->vertex_size;
    batch->vertex_count += 1;
}

TestVertex numbered_vertex(int n) {
    TestVertex v = {};
    v.position[0] = static_cast<float>(n);
    v.position[1] = -static_cast<float>(n);
    v.colour[0] = static_cast<uint8_t>(n);
    v.colour[3] = 255;
    v.weight = 0.5f * static_cast<float>(n);
    v.extra[0] = static_cast<int16_t>(-n);
    v.extra[1] = static_cast<int16_t>(1000 + n);
    return v;
}

// A triangle covering the whole window in one colour.
void push_covering_triangle(Batch *batch, uint8_t r, uint8_t g, uint8_t b) {
    const float corners[3][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
    for (const auto &corner : corners) {
        push_vertex(batch, {{corner[0], corner[1]}, {r, g, b, 255}, 0.0f, {0, 0}});
    }
}

std::vector<uint8_t> buffer_bytes(GLuint buffer, size_t offset, size_t size) {
    std::vector<uint8_t> bytes(size);
    glGetNamedBufferSubData(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                            bytes.data());
    return bytes;
}

std::vector<uint8_t> bytes_of(const std::vector<TestVertex> &vertices) {
    std::vector<uint8_t> bytes(vertices.size() * sizeof(TestVertex));
    memcpy(bytes.data(), vertices.data(), bytes.size());
    return bytes;
}

// What a flush callback sees, recorded while it runs.
struct CallbackSeen {
    int id = 0;
    GLint current_program = -1;
    uint32_t vertex_count = 0;
    uint32_t vertices_drawn = 0;
    std::vector<uint8_t> buffer_start; // the buffer's first vertex, before this flush's upload
};
std::vector<CallbackSeen> callback_log;
std::vector<int> flush_order;

// Every test starts with no batch registered and empty callback records, whatever ran before it
// in this process: a batch left registered would be flushed by the next test's flush_batches,
// with a callback whose user data was on an earlier test's stack.
struct BatchTest : vt::GlStateTest {
    ~BatchTest() override {
        callback_log.clear();
        flush_order.clear();
    }
};
using BatchLayout = BatchTest;
using BatchFlush = BatchTest;
using BatchCapacity = BatchTest;
using BatchCounters = BatchTest;
using BatchCallback = BatchTest;
using BatchOrder = BatchTest;

// Catches a layout with wrong formats, normalisation, offsets, bindings or stride: the stride
// comes from the attributes (20 bytes here), every attribute reads binding point 0.
TEST_F(BatchLayout, VertexArrayRecordsEveryAttributeAtItsOffsetOnBindingZero) {
    Batch *batch = make_test_batch(12);
    struct Expected {
        GLint size, type, offset;
    };
    const Expected expected[] = {{2, GL_FLOAT, 0}, {4, GL_UNSIGNED_BYTE, 8}, {1, GL_FLOAT, 12},
                                 {2, GL_SHORT, 16}};
    glBindVertexArray(batch->vao);
    for (GLuint i = 0; i < 4; i++) {
        SCOPED_TRACE("attribute " + std::to_string(i));
        GLint enabled = -1, size = -1, type = -1, normalized = -1, offset = -1;
        glGetVertexArrayIndexediv(batch->vao, i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexArrayIndexediv(batch->vao, i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexArrayIndexediv(batch->vao, i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexArrayIndexediv(batch->vao, i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexArrayIndexediv(batch->vao, i, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &offset);
        // The attribute-to-binding map has no direct-state query: read it on the bound array.
        GLint binding = -1;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_BINDING, &binding);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, expected[i].size);
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(normalized, GL_FALSE);
        EXPECT_EQ(offset, expected[i].offset);
        EXPECT_EQ(binding, 0);
    }
    GLint next_enabled = -1;
    glGetVertexArrayIndexediv(batch->vao, 4, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &next_enabled);
    EXPECT_EQ(next_enabled, GL_FALSE) << "only the declared attributes are enabled";

    GLint binding_stride = -1, binding_buffer = -1;
    glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 0, &binding_stride);
    glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, 0, &binding_buffer);
    GLint64 binding_offset = -1;
    glGetVertexArrayIndexed64iv(batch->vao, 0, GL_VERTEX_BINDING_OFFSET, &binding_offset);
    glBindVertexArray(0);
    EXPECT_EQ(binding_stride, 20);
    EXPECT_EQ(binding_buffer, static_cast<GLint>(batch->vbo));
    EXPECT_EQ(binding_offset, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Catches mutable or mapped storage, or a buffer sized from anything but size x capacity.
TEST_F(BatchLayout, VertexBufferHasImmutableDynamicStorageOfSizeTimesCapacity) {
    Batch *batch = make_test_batch(37);
    GLint immutable = -1, size = -1, flags = -1;
    glGetNamedBufferParameteriv(batch->vbo, GL_BUFFER_IMMUTABLE_STORAGE, &immutable);
    glGetNamedBufferParameteriv(batch->vbo, GL_BUFFER_SIZE, &size);
    glGetNamedBufferParameteriv(batch->vbo, GL_BUFFER_STORAGE_FLAGS, &flags);
    EXPECT_EQ(immutable, GL_TRUE);
    EXPECT_EQ(size, 37 * 20);
    EXPECT_EQ(flags, GL_DYNAMIC_STORAGE_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Catches fields left unset by new_batch: a fresh batch is empty, owns zeroed storage, is
// registered last, and has neither program nor callback until its renderer sets them.
TEST_F(BatchLayout, NewBatchIsEmptyZeroedAndRegisteredInCreationOrder) {
    Batch *first = new_batch(20, 8);
    Batch *second = new_batch(20, 8);
    ASSERT_EQ(batches.count, 2u);
    EXPECT_EQ(batches.items[0], first);
    EXPECT_EQ(batches.items[1], second);
    EXPECT_EQ(second->program, 0u);
    EXPECT_EQ(second->vertex_count, 0u);
    EXPECT_EQ(second->capacity, 8u);
    EXPECT_EQ(second->vertex_size, 20u);
    EXPECT_EQ(second->cursor, second->vertices);
    EXPECT_EQ(second->draw_calls, 0u);
    EXPECT_EQ(second->vertices_drawn, 0u);
    EXPECT_EQ(second->user_data, nullptr);
    EXPECT_EQ(second->flush_callback, nullptr);
    EXPECT_EQ(second->attributes.count, 0u);
    EXPECT_NE(second->vbo, 0u);
    EXPECT_NE(second->vao, 0u);
    EXPECT_NE(second->vbo, first->vbo);
    EXPECT_NE(second->vao, first->vao);
    std::vector<uint8_t> storage(second->vertices, second->vertices + 160);
    EXPECT_EQ(storage, std::vector<uint8_t>(160, 0));
}

// Catches a flush that uploads more or fewer than the queued bytes, or to the wrong place: the
// second flush queues 3 vertices and leaves 3 unqueued ones in CPU storage behind them, which
// must not reach the buffer; the buffer keeps the first flush's vertices there.
TEST_F(BatchFlush, UploadsExactlyTheQueuedVerticesToTheStartOfTheBuffer) {
    Batch *batch = make_test_batch(12);
    std::vector<TestVertex> first, second;
    for (int i = 0; i < 6; i++) first.push_back(numbered_vertex(i + 1));
    for (int i = 0; i < 3; i++) second.push_back(numbered_vertex(i + 40));
    for (const TestVertex &v : first) push_vertex(batch, v);
    flush_batch(batch);
    EXPECT_EQ(buffer_bytes(batch->vbo, 0, 6 * 20), bytes_of(first));
    EXPECT_EQ(batch->cursor, batch->vertices);
    EXPECT_EQ(batch->vertex_count, 0u);

    for (const TestVertex &v : second) push_vertex(batch, v);
    // Written but never counted: a flush must not send it.
    for (int i = 3; i < 6; i++) {
        TestVertex stray = numbered_vertex(99);
        memcpy(batch->vertices + i * 20, &stray, sizeof stray);
    }
    flush_batch(batch);
    std::vector<TestVertex> expected = second;
    expected.insert(expected.end(), first.begin() + 3, first.end());
    EXPECT_EQ(buffer_bytes(batch->vbo, 0, 6 * 20), bytes_of(expected));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Catches a cursor that is not rewound: after a flush the next vertex lands at the start of the
// storage and is what the next flush sends first.
TEST_F(BatchFlush, NextVertexAfterAFlushOverwritesTheStartOfTheStorage) {
    Batch *batch = make_test_batch(12);
    for (int i = 0; i < 4; i++) push_vertex(batch, numbered_vertex(i + 1));
    flush_batch(batch);
    ASSERT_EQ(batch->cursor, batch->vertices);
    push_vertex(batch, numbered_vertex(77));
    EXPECT_EQ(batch->cursor, batch->vertices + 20);
    TestVertex stored = {};
    memcpy(&stored, batch->vertices, sizeof stored);
    EXPECT_EQ(stored.weight, numbered_vertex(77).weight);
    flush_batch(batch);
    EXPECT_EQ(buffer_bytes(batch->vbo, 0, 20), bytes_of({numbered_vertex(77)}));
}

// Catches a draw of the wrong count or primitive: n queued vertices are n / 3 triangles, and an
// empty flush still issues its (zero-vertex) draw.
TEST_F(BatchFlush, DrawsTheQueuedVerticesAsIndependentTriangles) {
    Batch *batch = make_test_batch(30);
    for (int i = 0; i < 9; i++) push_vertex(batch, numbered_vertex(i));
    EXPECT_EQ(vt::primitives_generated([&] { flush_batch(batch); }), 3u);
    EXPECT_EQ(vt::primitives_generated([&] { flush_batch(batch); }), 0u);
    EXPECT_EQ(batch->draw_calls, 2u);
    EXPECT_EQ(batch->vertices_drawn, 9u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Catches > in place of >=: vertices that would fill the batch exactly flush it first.
TEST_F(BatchCapacity, WouldOverflowWhenTheVerticesReachCapacity) {
    struct Case {
        uint32_t queued, incoming, capacity;
        bool overflow;
    };
    const Case cases[] = {
        {0, 5, 6, false}, {0, 6, 6, true},   {3, 2, 6, false}, {3, 3, 6, true},
        {3, 4, 6, true},  {2495, 5, 2500, true}, {2490, 6, 2500, false}, {2494, 6, 2500, true},
        {0, 0, 1, false}, {0, 1, 1, true},
    };
    for (const Case &c : cases) {
        Batch *batch = new_batch(20, c.capacity);
        batch->vertex_count = c.queued;
        batch->cursor = batch->vertices + 20u * c.queued;
        EXPECT_EQ(batch_would_overflow(batch, c.incoming), c.overflow)
            << c.queued << " queued + " << c.incoming << " of capacity " << c.capacity;
    }
}

// Catches counters that are not reset, reset after the flush, or reset for only one batch:
// after flush_batches each batch shows its final flush alone, early flushes included before.
TEST_F(BatchCounters, FlushBatchesResetsBeforeTheFinalFlush) {
    Batch *busy = make_test_batch(12);
    Batch *idle = make_test_batch(12);
    idle->draw_calls = 5;
    idle->vertices_drawn = 50;
    for (int i = 0; i < 9; i++) push_vertex(busy, numbered_vertex(i));
    flush_batch(busy);
    for (int i = 0; i < 6; i++) push_vertex(busy, numbered_vertex(i));
    flush_batch(busy);
    EXPECT_EQ(busy->draw_calls, 2u);
    EXPECT_EQ(busy->vertices_drawn, 15u);

    for (int i = 0; i < 3; i++) push_vertex(busy, numbered_vertex(i));
    GLuint64 drawn = vt::primitives_generated([] { flush_batches(); });
    EXPECT_EQ(drawn, 1u) << "one triangle from the busy batch, none from the idle one";
    EXPECT_EQ(busy->draw_calls, 1u);
    EXPECT_EQ(busy->vertices_drawn, 3u);
    EXPECT_EQ(idle->draw_calls, 1u) << "an empty batch still counts its draw call";
    EXPECT_EQ(idle->vertices_drawn, 0u);
    EXPECT_EQ(busy->vertex_count, 0u);
    EXPECT_EQ(busy->cursor, busy->vertices);
}

// Catches a flush_batches that touches something when nothing is registered.
TEST_F(BatchCounters, FlushBatchesWithNothingRegisteredDrawsNothing) {
    ASSERT_EQ(batches.count, 0u);
    EXPECT_EQ(vt::primitives_generated([] { flush_batches(); }), 0u);
    EXPECT_EQ(batches.count, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Records the state, then changes the first queued vertex: if the upload came first, the
// change would never reach the buffer.
void recording_callback(Batch *batch) {
    CallbackSeen seen;
    seen.id = *static_cast<int *>(batch->user_data);
    glGetIntegerv(GL_CURRENT_PROGRAM, &seen.current_program);
    seen.vertex_count = batch->vertex_count;
    seen.vertices_drawn = batch->vertices_drawn;
    seen.buffer_start = buffer_bytes(batch->vbo, 0, 20);
    callback_log.push_back(seen);
    if (batch->vertex_count > 0) {
        TestVertex marked = numbered_vertex(200 + seen.id);
        memcpy(batch->vertices, &marked, sizeof marked);
    }
}

// Catches a callback run before glUseProgram or after the upload, and a flush that leaves its
// program selected afterwards.
TEST_F(BatchCallback, RunsWithTheProgramSelectedAndBeforeTheUpload) {
    Batch *batch = make_test_batch(12);
    int id = 1;
    batch->user_data = &id;
    batch->flush_callback = recording_callback;
    for (int i = 0; i < 3; i++) push_vertex(batch, numbered_vertex(i + 1));
    flush_batch(batch);

    ASSERT_EQ(callback_log.size(), 1u);
    const CallbackSeen &seen = callback_log[0];
    EXPECT_EQ(seen.current_program, static_cast<GLint>(test_program()));
    EXPECT_EQ(seen.vertex_count, 3u) << "the callback runs before the batch is emptied";
    EXPECT_EQ(seen.vertices_drawn, 3u) << "vertices_drawn is counted before the callback";
    EXPECT_NE(seen.buffer_start, bytes_of({numbered_vertex(1)})) << "uploaded before the callback";
    EXPECT_EQ(buffer_bytes(batch->vbo, 0, 20), bytes_of({numbered_vertex(201)}))
        << "the callback's change to the vertices must be uploaded";
    GLint after = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &after);
    EXPECT_EQ(after, 0);
}

// Catches a flush that skips glUseProgram when the batch has no program and so draws with
// whatever program was selected before.
TEST_F(BatchCallback, BatchWithoutAProgramFlushesWithProgramZero) {
    Batch *batch = make_test_batch(12, false);
    ASSERT_EQ(batch->program, 0u);
    int id = 2;
    batch->user_data = &id;
    batch->flush_callback = recording_callback;
    glUseProgram(test_program());
    flush_batch(batch);
    ASSERT_EQ(callback_log.size(), 1u);
    EXPECT_EQ(callback_log[0].current_program, 0);
    EXPECT_EQ(batch->draw_calls, 1u);
}

void order_callback(Batch *batch) { flush_order.push_back(*static_cast<int *>(batch->user_data)); }

// Catches batches flushed out of creation order, or the empty ones skipped: each callback runs
// once per frame in registration order, and the batch registered last is drawn on top.
TEST_F(BatchOrder, FlushBatchesFlushesInRegistrationOrderAndLaterBatchesDrawOnTop) {
    int ids[3] = {1, 2, 3};
    Batch *made[3] = {};
    for (int i = 0; i < 3; i++) {
        made[i] = make_test_batch(12);
        made[i]->user_data = &ids[i];
        made[i]->flush_callback = order_callback;
    }
    // Queued in reverse, so queueing order cannot stand in for registration order.
    push_covering_triangle(made[2], 0, 0, 255);
    push_covering_triangle(made[0], 255, 0, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    flush_batches();
    flush_batches();

    EXPECT_EQ(flush_order, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // The second frame's flushes are empty: the first frame's drawing is what remains.
    auto pixel = vt::read_pixel(400, 300);
    EXPECT_TRUE(vt::near_rgba(pixel.data(), 0, 0, 255)) << int(pixel[0]) << "," << int(pixel[1])
                                                        << "," << int(pixel[2]);
}

} // namespace
