// The demo's frame as the driver sees it: every GL call one frame makes, with its arguments,
// recorded on the way to the real driver. A program that uses only the coloured and textured
// quads must keep making exactly these calls whatever the library adds for other renderers.
#include "demo_main.h"
#include "gl.h"
#include "gl_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string name(GLuint value) {
    return std::to_string(value);
}

// Fault: a call added to every frame of a program that never sets up sprites (a statistics
// query, a bind or a flush in the batch core), or one that goes missing.
TEST(DemoGlCalls, EachFrameMakesTheSameCallsAsTheDemoAlwaysHas) {
    setup_quads();
    setup_textures();
    Camera *camera = create_camera(Vector2{0.0f, 0.0f});
    testing::internal::CaptureStdout();
    GLuint texture = load_texture("assets/cat.png");
    testing::internal::GetCapturedStdout();
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof(Camera), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    auto batch_flush = [](const Batch *batch, uint32_t bytes, uint32_t vertices) {
        return std::vector<std::string>{
            "glUseProgram(" + name(batch->program) + ")",
            "glNamedBufferSubData(" + name(batch->vbo) + ", 0, " + std::to_string(bytes) + ", ptr)",
            "glBindVertexArray(" + name(batch->vao) + ")",
            "glDrawArrays(" + std::to_string(GL_TRIANGLES) + ", 0, " + std::to_string(vertices) +
                ")",
            "glBindVertexArray(0)",
            "glUseProgram(0)",
        };
    };
    std::vector<std::string> expected = {
        "glNamedBufferSubData(" + name(camera_ubo) + ", 0, 128, ptr)",
        "glClearColor(0.200000, 0.300000, 0.300000, 1.000000)",
        "glClear(" + std::to_string(GL_COLOR_BUFFER_BIT) + ")",
        "glBindTextureUnit(0, " + name(texture) + ")",
    };
    for (const std::string &call : batch_flush(quad_batch, 0, 0))
        expected.push_back(call);
    for (const std::string &call :
         batch_flush(texture_quad_batch, 6 * sizeof(TextureQuadVertex), 6)) {
        expected.push_back(call);
    }

    for (int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::vector<std::string> calls;
        {
            vt::GlCallRecorder recorder;
            // main.cpp's loop body, from the camera to flush_batches.
            update_camera(camera, vt::test_window());
            glNamedBufferSubData(camera_ubo, 0, sizeof(Camera), camera);
            glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            Matrix model = MatrixMultiply(MatrixScale(100.0f, 100.0f, 1.0f), MatrixIdentity());
            model = MatrixMultiply(model, MatrixTranslate(0.0f, 0.0f, 1.0f));
            model = MatrixMultiply(MatrixTranslate(0.5f, 0.5f, 0.0f), model);
            draw_texture_trans(texture, model, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
            flush_batches();
            calls = recorder.calls;
        }
        EXPECT_EQ(calls, expected);
        glfwSwapBuffers(vt::test_window());
        glfwPollEvents();
    }
}

} // namespace
