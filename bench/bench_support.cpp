// The benchmark programs' shared set-up and GL entry-point swapping (see bench_support.h).
#include "bench_support.h"

namespace bench {

GlCounts gl_counts = {};

namespace {
GLFWwindow *scene_window = nullptr;
} // namespace

GLFWwindow *open_scene_window(int width, int height, const char *title) {
    // No depth or stencil buffer, as the README advises for 2D scenes and as the SDL2 peer's
    // window has too: llvmpipe rasterises a sprite as one rectangle only without them. No alpha
    // bits either, as SDL2's window has none by default: the same framebuffer for both peers
    // (llvmpipe blends the colour channels alone then, a few per cent of a fill-bound frame).
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    scene_window = create_window(width, height, title);
    glfwSwapInterval(0);
    setup_quads();
    setup_textures();
    upload_camera();
    return scene_window;
}

// The library's own camera, as a program that never writes raw GL for it has: one unit per
// window pixel, y down.
void upload_camera() {
    set_camera(Camera2D{});
}

namespace {

void GLAPIENTRY stub_use_program(GLuint) {}
void GLAPIENTRY stub_buffer_sub_data(GLuint, GLintptr, GLsizeiptr, const void *) {}
void GLAPIENTRY stub_bind_vertex_array(GLuint) {}
void GLAPIENTRY stub_draw_arrays(GLenum, GLint, GLsizei) {}
void GLAPIENTRY stub_multi_draw_arrays(GLenum, const GLint *, const GLsizei *, GLsizei) {}
void GLAPIENTRY stub_bind_buffer_base(GLenum, GLuint, GLuint) {}
void GLAPIENTRY stub_bind_texture_unit(GLuint, GLuint) {}
void GLAPIENTRY stub_flush() {}

PFNGLDRAWARRAYSPROC real_draw_arrays = nullptr;
PFNGLMULTIDRAWARRAYSPROC real_multi_draw_arrays = nullptr;
PFNGLBINDTEXTUREUNITPROC real_bind_texture_unit = nullptr;

void GLAPIENTRY counting_draw_arrays(GLenum mode, GLint first, GLsizei count) {
    gl_counts.draws += 1;
    real_draw_arrays(mode, first, count);
}
// One draw call however many sub-draws it holds, as frame_stats counts it.
void GLAPIENTRY counting_multi_draw_arrays(GLenum mode, const GLint *firsts, const GLsizei *counts,
                                           GLsizei draws) {
    gl_counts.draws += 1;
    real_multi_draw_arrays(mode, firsts, counts, draws);
}
void GLAPIENTRY counting_bind_texture_unit(GLuint unit, GLuint texture) {
    gl_counts.binds += 1;
    real_bind_texture_unit(unit, texture);
}

} // namespace

GlStubs::GlStubs(bool stub, bool keep_bind)
    : active(stub), use_program(glad_glUseProgram), buffer_sub_data(glad_glNamedBufferSubData),
      bind_vertex_array(glad_glBindVertexArray), draw_arrays(glad_glDrawArrays),
      multi_draw_arrays(glad_glMultiDrawArrays), bind_buffer_base(glad_glBindBufferBase),
      bind_texture_unit(glad_glBindTextureUnit),
      flush(glad_glFlush) {
    if (!stub) {
        return;
    }
    glad_glUseProgram = stub_use_program;
    glad_glNamedBufferSubData = stub_buffer_sub_data;
    glad_glBindVertexArray = stub_bind_vertex_array;
    glad_glDrawArrays = stub_draw_arrays;
    glad_glMultiDrawArrays = stub_multi_draw_arrays;
    glad_glBindBufferBase = stub_bind_buffer_base;
    glad_glFlush = stub_flush;
    if (!keep_bind) {
        glad_glBindTextureUnit = stub_bind_texture_unit;
    }
}

void GlStubs::restore() {
    if (!active) {
        return;
    }
    glad_glUseProgram = use_program;
    glad_glNamedBufferSubData = buffer_sub_data;
    glad_glBindVertexArray = bind_vertex_array;
    glad_glDrawArrays = draw_arrays;
    glad_glMultiDrawArrays = multi_draw_arrays;
    glad_glBindBufferBase = bind_buffer_base;
    glad_glBindTextureUnit = bind_texture_unit;
    glad_glFlush = flush;
    active = false;
}

void count_gl_calls() {
    if (real_draw_arrays == nullptr) {
        real_draw_arrays = glad_glDrawArrays;
        real_multi_draw_arrays = glad_glMultiDrawArrays;
        real_bind_texture_unit = glad_glBindTextureUnit;
        glad_glDrawArrays = counting_draw_arrays;
        glad_glMultiDrawArrays = counting_multi_draw_arrays;
        glad_glBindTextureUnit = counting_bind_texture_unit;
    }
}

} // namespace bench
