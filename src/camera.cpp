// The 2D camera: Camera2D's view and projection in a uniform buffer of the library's own at
// binding 0, for the window or for the render target drawn into, and its formula both ways.
// Leaves to the program that uploads its own block at binding 0 (the demo) that block: nothing
// here runs unless set_camera or a render target is used.
#include "canvas.h"

#include <algorithm>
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
// Bumped whenever the library binds a camera block or puts a program's back.
static uint64_t camera_changes = 0;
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
    camera_changes += 1;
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
    camera_changes += 1;
}

// The buffer at uniform binding 0, where every camera block is read from; 0 for none.
static GLuint bound_camera_block() {
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &bound);
    return static_cast<GLuint>(bound);
}

bool library_camera_bound() {
    if (window_block == 0 && target_block == 0) {
        return false;
    }
    GLuint bound = bound_camera_block();
    return bound != 0 && (bound == window_block || bound == target_block);
}

float camera_pixels_per_unit() {
    static uint64_t asked_frame = UINT64_MAX, asked_changes = UINT64_MAX;
    static float pixels = 1.0f;
    if (asked_frame != frame_number() || asked_changes != camera_changes) {
        asked_frame = frame_number();
        asked_changes = camera_changes;
        pixels = library_camera_bound() ? std::fabs(current_camera.zoom) : 1.0f;
    }
    return pixels;
}

// Once a frame: asking GL at every run would cost each draw a query.
void check_camera_bound() {
    static uint64_t checked_frame = UINT64_MAX;
    if (checked_frame == frame_number()) {
        return;
    }
    checked_frame = frame_number();
    assert(bound_camera_block() != 0 && "no camera block at uniform binding 0: call set_camera() (or bind a block "
                         "of your own there) before drawing sprites, text or shapes");
}

// Screen coordinates (window units, or a target's pixels) to the normalised device coordinates a
// camera block's projection gives them.
static Vector2 screen_to_device(Vector2 screen, int width, int height, bool target) {
    float x = 2.0f * screen.x / static_cast<float>(width) - 1.0f;
    float y = 2.0f * screen.y / static_cast<float>(height) - 1.0f;
    return Vector2{x, target ? y : -y};
}

// A program's own block is read back: it may hold any camera, and nothing else says which. Only
// an affine one (w = 1) can be inverted here; for anything else every part counts as visible.
static bool program_camera_to_world(const Vector2 device[4], Vector2 world[4]) {
    GLint buffer = 0;
    GLint64 offset = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &buffer);
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 0, &offset);
    if (buffer == 0) {
        return false;
    }
    CameraBlock block = {};
    glGetNamedBufferSubData(static_cast<GLuint>(buffer), static_cast<GLintptr>(offset), sizeof block,
                            &block);
    Matrix m = MatrixMultiply(MatrixTranspose(block.view), MatrixTranspose(block.projection));
    float det = m.m0 * m.m5 - m.m4 * m.m1;
    if (m.m3 != 0.0f || m.m7 != 0.0f || m.m15 != 1.0f || !std::isfinite(det) || det == 0.0f) {
        return false;
    }
    for (int i = 0; i < 4; i++) {
        float x = device[i].x - m.m12, y = device[i].y - m.m13;
        world[i] = Vector2{(m.m5 * x - m.m4 * y) / det, (-m.m1 * x + m.m0 * y) / det};
    }
    return true;
}

bool visible_world_bounds(Vector2 *world_min, Vector2 *world_max) {
    const RenderTarget *target = current_render_target();
    int width = 0, height = 0, pixels_wide = 0, pixels_high = 0;
    if (target != nullptr) {
        width = pixels_wide = target->width;
        height = pixels_high = target->height;
    } else {
        GLFWwindow *window = glfwGetCurrentContext();
        glfwGetWindowSize(window, &width, &height);
        glfwGetFramebufferSize(window, &pixels_wide, &pixels_high);
    }
    if (width <= 0 || height <= 0 || pixels_wide <= 0 || pixels_high <= 0) {
        return false;
    }
    // The surface, cut to the sprites' clip (kept in pixels from the top-left of what is drawn
    // into), a pixel wider on every side so that rounding never loses an edge.
    float left = 0.0f, top = 0.0f, right = static_cast<float>(width), bottom = static_cast<float>(height);
    ClipBox clip = current_clip();
    if (clip.clipped) {
        float scale_x = static_cast<float>(width) / static_cast<float>(pixels_wide);
        float scale_y = static_cast<float>(height) / static_cast<float>(pixels_high);
        float y = static_cast<float>(clip.y);
        left = std::max(left, static_cast<float>(clip.x) * scale_x);
        right = std::min(right, static_cast<float>(clip.x + clip.width) * scale_x);
        top = std::max(top, y * scale_y);
        bottom = std::min(bottom, (y + static_cast<float>(clip.height)) * scale_y);
    }
    if (clip.clipped && (clip.width <= 0 || clip.height <= 0)) {
        *world_min = Vector2{1.0f, 1.0f};
        *world_max = Vector2{0.0f, 0.0f};
        return true;
    }
    const Vector2 screen[4] = {
        {left - 1.0f, top - 1.0f}, {right + 1.0f, top - 1.0f}, {right + 1.0f, bottom + 1.0f},
        {left - 1.0f, bottom + 1.0f}};
    Vector2 world[4];
    if (library_camera_bound()) {
        for (int i = 0; i < 4; i++) {
            world[i] = screen_to_world(current_camera, screen[i]);
        }
    } else {
        Vector2 device[4];
        for (int i = 0; i < 4; i++) {
            device[i] = screen_to_device(screen[i], width, height, target != nullptr);
        }
        if (!program_camera_to_world(device, world)) {
            return false;
        }
    }
    *world_min = world[0];
    *world_max = world[0];
    for (int i = 1; i < 4; i++) {
        world_min->x = std::min(world_min->x, world[i].x);
        world_min->y = std::min(world_min->y, world[i].y);
        world_max->x = std::max(world_max->x, world[i].x);
        world_max->y = std::max(world_max->y, world[i].y);
    }
    return true;
}
