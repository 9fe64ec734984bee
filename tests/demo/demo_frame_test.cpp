// The demo's frame reproduced in-process, step by step as main.cpp takes it: the demo's own model
// matrix (main.cpp is compiled in) puts the unit quad on the top-left 100x100 square at z 1, and
// every frame queues six textured vertices that reach the driver in one draw call at
// flush_batches, with no early flush.
#include "demo_main.h" // main.cpp: cat_model_matrix()
#include "gl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The unit quad's six vertices on the square from (0, 0) to (100, 100) at z 1, in quad order.
constexpr Vector3 square_positions[6] = {
    {0.0f, 100.0f, 1.0f}, {0.0f, 0.0f, 1.0f},   {100.0f, 0.0f, 1.0f},
    {0.0f, 100.0f, 1.0f}, {100.0f, 0.0f, 1.0f}, {100.0f, 100.0f, 1.0f},
};

void expect_demo_vertices(const TextureQuadVertex *vertices) {
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(vertices[i].position.x, square_positions[i].x);
        EXPECT_FLOAT_EQ(vertices[i].position.y, square_positions[i].y);
        EXPECT_FLOAT_EQ(vertices[i].position.z, square_positions[i].z);
        EXPECT_EQ(vertices[i].texcoord.x, texture_quad_texcoords[i].x);
        EXPECT_EQ(vertices[i].texcoord.y, texture_quad_texcoords[i].y);
        EXPECT_EQ(vertices[i].colour.x, 1.0f);
        EXPECT_EQ(vertices[i].colour.y, 1.0f);
        EXPECT_EQ(vertices[i].colour.z, 1.0f);
        EXPECT_EQ(vertices[i].colour.w, 1.0f);
        EXPECT_EQ(vertices[i].slot, 0.0f) << "every frame's only quad takes unit 0";
    }
}

// Guards against a model matrix composed in the wrong order (a square centred on the corner,
// or one lifted to z 100), an early flush, and a frame that draws more or less than its quad.
TEST(DemoFrame, QueuesSixVerticesOnTheSquareAndDrawsThemInOneCallPerFrame) {
    setup_quads();
    setup_textures();
    GLuint texture = load_texture("assets/cat.png");

    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        vt::upload_test_camera();
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        uint32_t draw_calls_before = texture_quad_batch->draw_calls;
        draw_texture_trans(texture, cat_model_matrix(), Vector4{1.0f, 1.0f, 1.0f, 1.0f});
        ASSERT_EQ(texture_quad_batch->vertex_count, 6u);
        EXPECT_EQ(texture_quad_batch->draw_calls, draw_calls_before) << "flushed early";
        EXPECT_EQ(quad_batch->vertex_count, 0u);
        expect_demo_vertices(reinterpret_cast<const TextureQuadVertex *>(texture_quad_batch->vertices));

        GLuint64 triangles = vt::primitives_generated([] { flush_batches(); });
        EXPECT_EQ(triangles, 2u);
        EXPECT_EQ(texture_quad_batch->draw_calls, 1u);
        EXPECT_EQ(texture_quad_batch->vertices_drawn, 6u);
        EXPECT_EQ(texture_quad_batch->vertex_count, 0u);
        EXPECT_EQ(quad_batch->draw_calls, 1u);
        EXPECT_EQ(quad_batch->vertices_drawn, 0u);

        // What the driver received, not only what the batch meant to send.
        TextureQuadVertex uploaded[6];
        memset(uploaded, 0xff, sizeof uploaded);
        glGetNamedBufferSubData(texture_quad_batch->vbo, 0, sizeof uploaded, uploaded);
        expect_demo_vertices(uploaded);

        glfwSwapBuffers(vt::test_window());
        glfwPollEvents();
    }
}

} // namespace
