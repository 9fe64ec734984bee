// The coloured-quad batch on the real driver: the vertices each draw queues, read from the CPU
// storage and from the GL buffer after a flush; the vertex layout; what the 417th quad flushes; and
// the assertion that catches drawing before set-up.
#include "gl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <vector>

namespace {

std::vector<QuadVertex> gl_vertices(const Batch *batch, uint32_t count) {
    std::vector<QuadVertex> out(count);
    glGetNamedBufferSubData(batch->vbo, 0, static_cast<GLsizeiptr>(count * sizeof(QuadVertex)), out.data());
    return out;
}

const QuadVertex *cpu_vertices(const Batch *batch) {
    return reinterpret_cast<const QuadVertex *>(batch->vertices);
}

void expect_vertex(const QuadVertex &v, Vector3 position, Vector4 colour, const std::string &where) {
    EXPECT_FLOAT_EQ(v.position.x, position.x) << where;
    EXPECT_FLOAT_EQ(v.position.y, position.y) << where;
    EXPECT_FLOAT_EQ(v.position.z, position.z) << where;
    EXPECT_EQ(v.colour.x, colour.x) << where;
    EXPECT_EQ(v.colour.y, colour.y) << where;
    EXPECT_EQ(v.colour.z, colour.z) << where;
    EXPECT_EQ(v.colour.w, colour.w) << where;
}

struct QueueCase {
    const char *what;
    std::function<void()> draw;
    Vector4 colour;
    Vector3 positions[6];
};

// Catches a wrong corner order, a model matrix built in the wrong order (scale after the move
// would put the quad at 20x its position), a lost colour, and an upload that differs from what
// was queued.
TEST(QuadBatch, EachDrawQueuesSixTransformedVerticesThatReachTheGpuUnchanged) {
    setup_quads();
    vt::upload_test_camera();
    const Vector4 red{1.0f, 0.0f, 0.0f, 1.0f}, half{0.25f, 0.5f, 0.75f, 0.5f};
    const QueueCase cases[] = {
        {"draw_quad((100, 50), (20, 10))", [&] { draw_quad({100, 50}, {20, 10}, red); }, red,
         {{90, 55, 0}, {90, 45, 0}, {110, 45, 0}, {90, 55, 0}, {110, 45, 0}, {110, 55, 0}}},
        {"draw_quad_trans(identity)", [&] { draw_quad_trans(MatrixIdentity(), half); }, half,
         {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0},
          {0.5f, 0.5f, 0}}},
        {"draw_quad with size zero", [&] { draw_quad({5, 7}, {0, 0}, red); }, red,
         {{5, 7, 0}, {5, 7, 0}, {5, 7, 0}, {5, 7, 0}, {5, 7, 0}, {5, 7, 0}}},
        {"draw_quad_trans(translate(3, 4, 1))", [&] { draw_quad_trans(MatrixTranslate(3, 4, 1), half); }, half,
         {{2.5f, 4.5f, 1}, {2.5f, 3.5f, 1}, {3.5f, 3.5f, 1}, {2.5f, 4.5f, 1}, {3.5f, 3.5f, 1}, {3.5f, 4.5f, 1}}},
    };
    for (const QueueCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.draw();
        ASSERT_EQ(quad_batch->vertex_count, 6u);
        EXPECT_EQ(quad_batch->cursor, quad_batch->vertices + 6 * sizeof(QuadVertex));
        for (int i = 0; i < 6; i++) {
            expect_vertex(cpu_vertices(quad_batch)[i], c.positions[i], c.colour, "CPU vertex " + std::to_string(i));
        }
        flush_batch(quad_batch);
        EXPECT_EQ(quad_batch->vertex_count, 0u);
        std::vector<QuadVertex> uploaded = gl_vertices(quad_batch, 6);
        for (int i = 0; i < 6; i++) {
            expect_vertex(uploaded[i], c.positions[i], c.colour, "GL vertex " + std::to_string(i));
        }
    }
}

// Catches a layout that does not match QuadVertex: wrong component counts, offsets, stride,
// normalisation or buffer, any of which scrambles every quad on screen.
TEST(QuadBatch, VertexArrayDeclaresPositionAndColourOverOne28ByteStride) {
    setup_quads();
    struct Attribute {
        GLuint index;
        GLint size, offset;
    };
    const Attribute attributes[] = {{0, 3, 0}, {1, 4, 12}};
    for (const Attribute &a : attributes) {
        SCOPED_TRACE(testing::Message() << "attribute " << a.index);
        GLint enabled = 0, size = 0, type = 0, normalized = -1, offset = -1, binding = -1;
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &offset);
        glGetVertexArrayIndexediv(quad_batch->vao, a.index, GL_VERTEX_ATTRIB_BINDING, &binding);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(size, a.size);
        EXPECT_EQ(type, GL_FLOAT);
        EXPECT_EQ(normalized, GL_FALSE);
        EXPECT_EQ(offset, a.offset);
        EXPECT_EQ(binding, 0);
    }
    // Binding point 0 of the vertex array, queried through the bound vertex array.
    GLint stride = 0, buffer = 0;
    glBindVertexArray(quad_batch->vao);
    glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 0, &stride);
    glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, 0, &buffer);
    glBindVertexArray(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(stride, 28);
    EXPECT_EQ(buffer, static_cast<GLint>(quad_batch->vbo));
    EXPECT_EQ(quad_batch->vertex_size, 28u);
    EXPECT_EQ(quad_batch->capacity, 2500u);
}

// Catches a flush that comes after the 417th quad's vertices were written, or one that drops,
// repeats or reorders quads: the draw must hold exactly the first 416 quads, and the 417th
// starts the storage afresh. It cannot tell > from >= in batch_would_overflow: 2500 is no
// multiple of 6, so the 417th quad overflows either way; BatchCapacity's table pins that.
TEST(QuadBatch, The417thQuadFlushesTheFirst416BeforeItsOwnVerticesAreWritten) {
    setup_quads();
    vt::upload_test_camera();
    const Vector4 colour{0.0f, 1.0f, 0.0f, 1.0f};
    // Quad k sits at x = k, so every vertex tells which quad wrote it.
    for (int k = 0; k < 416; k++) {
        draw_quad({static_cast<float>(k), 10.0f}, {1.0f, 1.0f}, colour);
    }
    ASSERT_EQ(quad_batch->vertex_count, 2496u);
    ASSERT_EQ(quad_batch->draw_calls, 0u);

    GLuint64 triangles = vt::primitives_generated([&] { draw_quad({416.0f, 10.0f}, {1.0f, 1.0f}, colour); });
    EXPECT_EQ(triangles, 832u);
    EXPECT_EQ(quad_batch->draw_calls, 1u);
    EXPECT_EQ(quad_batch->vertices_drawn, 2496u);
    EXPECT_EQ(quad_batch->vertex_count, 6u);
    EXPECT_EQ(quad_batch->cursor, quad_batch->vertices + 6 * sizeof(QuadVertex));

    std::vector<QuadVertex> drawn = gl_vertices(quad_batch, 2496);
    for (int k = 0; k < 416; k++) {
        ASSERT_FLOAT_EQ(drawn[6 * k].position.x, k - 0.5f) << "quad " << k << " in the flushed draw";
        ASSERT_FLOAT_EQ(drawn[6 * k + 5].position.x, k + 0.5f) << "quad " << k << " in the flushed draw";
    }
    // The 417th quad starts the storage afresh.
    EXPECT_FLOAT_EQ(cpu_vertices(quad_batch)[0].position.x, 415.5f);
    EXPECT_FLOAT_EQ(cpu_vertices(quad_batch)[5].position.x, 416.5f);

    // The end of the frame draws only what is left: the one quad.
    EXPECT_EQ(vt::primitives_generated([] { flush_batches(); }), 2u);
    EXPECT_EQ(quad_batch->draw_calls, 1u);
    EXPECT_EQ(quad_batch->vertices_drawn, 6u);
}

// Drawing before setup_quads() is a caller mistake: both entry points stop at the assertion in
// draw_quad_trans, whose report says how to fix it.
TEST(QuadBatchDeathTest, DrawingBeforeSetupAbortsNamingTheSetupFunction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(quad_batch, nullptr);
    const char *report = "src/quad\\.cpp:29: [^\n]*draw_quad_trans[^\n]*: Assertion `quad_batch != NULL && "
                         "\"quad_batch is null, was setup_quads\\(\\) called\\?\"' failed";
    EXPECT_EXIT(draw_quad({100, 50}, {20, 10}, {1, 1, 1, 1}), testing::KilledBySignal(SIGABRT), report);
    EXPECT_EXIT(draw_quad_trans(MatrixIdentity(), {1, 1, 1, 1}), testing::KilledBySignal(SIGABRT), report);
}

} // namespace
