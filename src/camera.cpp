// The 2D camera: Camera2D's view and projection in a uniform buffer of the library's own at
// binding 0, for the window or for the render target drawn into, and its formula both ways.
// Leaves to the program that uploads its own block at binding 0 (the demo) that block: nothing
// here runs unless set_camera or a render target is used.
#include "canvas.h"

#include <cassert>
#include <cmath>

// CONVENTIONS. Matrices are raymath's, built for column vectors (screen = M * world) and handed
// to GLSL through MatrixTranspose, which gives std140's column-major mat4. The block is the one
// every vertex shader reads: view at offset 0, projection at 64, 128 bytes. The view carries the
// camera and a z of -3, as the demo's camera does, so z = 0 lies inside the depth range.
struct CameraBlock {
    Matrix view, projection;
};
static_assert(sizeof(CameraBlock) == 128, "the camera block is two mat4s");

static Camera2D current_camera = {};
// One buffer for the window and one for targets: rewriting a buffer that queued draws still read
// makes the driver wait for them, and a frame with a target switches between the two.
static GLuint window_block = 0, target_block = 0;
// What binding 0 held when the target began, put back at its end: the window's own block,
// whichever program made it.
static GLint saved_buffer = 0;
static GLint64 saved_offset = 0, saved_size = 0;
static Camera2D saved_camera = {};

static void rotation_of(float degrees, float *c, float *s) {
    double radians = static_cast<double>(degrees) * (3.14159265358979323846 / 180.0);
    *c = static_cast<float>(std::cos(radians));
    *s = static_cast<float>(std::sin(radians));
}

Vector2 world_to_screen(Camera2D camera, Vector2 world) {
    float c = 0.0f, s = 0.0f;
    rotation_of(camera.rotation, &c, &s);
    float x = camera.zoom * (world.x - camera.target.x);
    float y = camera.zoom * (world.y - camera.target.y);
    return Vector2{camera.offset.x + c * x - s * y, camera.offset.y + s * x + c * y};
}

Vector2 screen_to_world(Camera2D camera, Vector2 screen) {
    float c = 0.0f, s = 0.0f;
    rotation_of(camera.rotation, &c, &s);
    float x = screen.x - camera.offset.x, y = screen.y - camera.offset.y;
    return Vector2{camera.target.x + (c * x + s * y) / camera.zoom,
                   camera.target.y + (-s * x + c * y) / camera.zoom};
}

// offset + R * zoom * (world - target), written out: the rotation and zoom in the upper 2x2, the
// rest in the translation column.
static Matrix view_of(Camera2D camera) {
    float c = 0.0f, s = 0.0f;
    rotation_of(camera.rotation, &c, &s);
    Matrix m = MatrixIdentity();
    m.m0 = camera.zoom * c;
    m.m4 = -camera.zoom * s;
    m.m1 = camera.zoom * s;
    m.m5 = camera.zoom * c;
    m.m12 = camera.offset.x - (m.m0 * camera.target.x + m.m4 * camera.target.y);
    m.m13 = camera.offset.y - (m.m1 * camera.target.x + m.m5 * camera.target.y);
    m.m14 = -3.0f;
    return m;
}

static GLuint new_block() {
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, sizeof(CameraBlock), nullptr, GL_DYNAMIC_STORAGE_BIT);
    return buffer;
}

// The window counts screen coordinates, y down, as the demo's camera does. A target's
// projection puts y = 0 on its framebuffer's first row, which is its texture's first row, t = 0:
// what sprites show as the top, so a target drawn as a sprite is upright. A surface of zero size
// (a minimised window) keeps the block it has.
static void upload(Camera2D camera, const RenderTarget *target) {
    int width = 0, height = 0;
    if (target != nullptr) {
        width = target->width;
        height = target->height;
    } else {
        glfwGetWindowSize(glfwGetCurrentContext(), &width, &height);
    }
    GLuint &block = target != nullptr ? target_block : window_block;
    if (block == 0) {
        block = new_block();
    }
    if (width > 0 && height > 0) {
        double top = target != nullptr ? height : 0.0, bottom = target != nullptr ? 0.0 : height;
        CameraBlock data = {MatrixTranspose(view_of(camera)),
                            MatrixTranspose(MatrixOrtho(0.0, width, bottom, top, 0.0, 1000.0))};
        glNamedBufferSubData(block, 0, sizeof data, &data);
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
}

void set_camera(Camera2D camera) {
    assert(std::isfinite(camera.zoom) && camera.zoom != 0.0f &&
           "set_camera() needs a finite, non-zero zoom; Camera2D{} has zoom 1");
    // Any of these not finite turns every vertex to NaN: a blank frame and no message.
    assert(std::isfinite(camera.rotation) && "set_camera() needs a finite rotation, in degrees");
    assert(std::isfinite(camera.offset.x) && std::isfinite(camera.offset.y) &&
           std::isfinite(camera.target.x) && std::isfinite(camera.target.y) &&
           "set_camera() needs a finite offset and target");
    flush_queued_batches(DRAW_BREAK_CAMERA);
    current_camera = camera;
    upload(camera, current_render_target());
}

void camera_begin_target(const RenderTarget *target) {
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &saved_buffer);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 0, &saved_offset);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_SIZE, 0, &saved_size);
    saved_camera = current_camera;
    upload(current_camera, target);
}

// The library's window block is made again for the window's size now, which may have changed
// while the target was drawn; a program's own block is bound again as it was.
void camera_end_target() {
    current_camera = saved_camera;
    GLuint buffer = static_cast<GLuint>(saved_buffer);
    if (buffer != 0 && buffer == window_block) {
        upload(current_camera, nullptr);
    } else if (saved_size > 0) {
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, buffer, saved_offset, saved_size);
    } else {
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, buffer);
    }
}

bool library_camera_bound() {
    if (window_block == 0 && target_block == 0) {
        return false;
    }
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    return bound != 0 && (static_cast<GLuint>(bound) == window_block ||
                          static_cast<GLuint>(bound) == target_block);
}

// Once a frame: asking GL at every run would cost each draw a query.
void check_camera_bound() {
    static uint64_t checked_frame = UINT64_MAX;
    if (checked_frame == frame_number()) {
        return;
    }
    checked_frame = frame_number();
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    assert(bound != 0 && "no camera block at uniform binding 0: call set_camera() (or bind a block "
                         "of your own there) before drawing sprites, text or shapes");
}
