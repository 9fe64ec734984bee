// Render targets: an RGBA8 texture with its framebuffer, and drawing into one between
// begin_render_target and end_render_target, the window's framebuffer, viewport, camera and clip
// put back afterwards. Leaves to camera.cpp the camera blocks, to draw_state.cpp the clip, to the
// sprites drawing the texture.
#include "canvas.h"

#include <algorithm>
#include <cassert>

// A copy of the target begun, so the caller's struct may go out of scope while it is drawn into.
static RenderTarget begun_copy = {};
static const RenderTarget *begun = nullptr; // &begun_copy while a target is begun
// The window's clip, which does not apply inside a target's pixels.
static ClipBox window_clip = {};
// The textures of the targets not yet freed, so free_texture can refuse one of them.
static GrowList<GLuint> target_textures = {};

const RenderTarget *current_render_target() {
    return begun;
}

RenderTarget create_render_target(int width, int height) {
    GLint max_texture = 0, max_renderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
    int limit = std::min(max_texture, max_renderbuffer);
    if (width < 1 || height < 1 || width > limit || height > limit) {
        log_printf("[RenderTarget] Refused %dx%d: each side must be from 1 to %d on this driver\n",
                   width, height, limit);
        exit(-1);
    }
    RenderTarget target = {0, 0, width, height};
    glCreateTextures(GL_TEXTURE_2D, 1, &target.texture);
    glTextureParameteri(target.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(target.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(target.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(target.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureStorage2D(target.texture, 1, GL_RGBA8, width, height);
    glCreateFramebuffers(1, &target.framebuffer);
    glNamedFramebufferTexture(target.framebuffer, GL_COLOR_ATTACHMENT0, target.texture, 0);
    GLenum status = glCheckNamedFramebufferStatus(target.framebuffer, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log_printf("[RenderTarget %u] The driver did not complete the %dx%d framebuffer (0x%x)\n",
                   target.framebuffer, width, height, status);
        exit(-1);
    }
    // Between flushes GL holds no scissor (draw_state.cpp), so this clears the whole texture.
    const GLfloat transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearNamedFramebufferfv(target.framebuffer, GL_COLOR, 0, transparent);
    grow_list_append(&target_textures, target.texture);
    log_printf("[RenderTarget %u] Created (%dx%d)\n", target.framebuffer, width, height);
    return target;
}

void begin_render_target(const RenderTarget *target) {
    assert(target != NULL && "target is null, pass the RenderTarget create_render_target() made");
    assert(begun == NULL && "a render target is already begun, call end_render_target() first");
    flush_queued_batches(DRAW_BREAK_TARGET);
    begun_copy = *target;
    begun = &begun_copy;
    window_clip = current_clip();
    replace_clip(ClipBox{});
    glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    glViewport(0, 0, target->width, target->height);
    camera_begin_target(begun);
}

// The viewport is the window's framebuffer size as GLFW has it now, not as it was at begin: the
// window may have been resized while the target was drawn.
void end_render_target() {
    assert(begun != NULL && "end_render_target() without a target, call begin_render_target() first");
    flush_queued_batches(DRAW_BREAK_TARGET);
    begun = nullptr;
    replace_clip(window_clip);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    glViewport(0, 0, width, height);
    camera_end_target();
}

bool render_target_texture(GLuint texture) {
    for (uint64_t i = 0; i < target_textures.count; i++) {
        if (target_textures.items[i] == texture) {
            return true;
        }
    }
    return false;
}

// A target is known by its framebuffer, so a copy of the struct that was begun is refused too.
void free_render_target(RenderTarget *target) {
    if (target == nullptr || (target->framebuffer == 0 && target->texture == 0)) {
        return;
    }
    assert((begun == nullptr || begun->framebuffer != target->framebuffer) &&
           "free_render_target() of the target being drawn into, call end_render_target() first");
    draw_queued_uses(target->texture);
    for (uint64_t i = 0; i < target_textures.count; i++) {
        if (target_textures.items[i] == target->texture) {
            target_textures.items[i] = target_textures.items[target_textures.count - 1];
            target_textures.count -= 1;
            break;
        }
    }
    glDeleteFramebuffers(1, &target->framebuffer);
    glDeleteTextures(1, &target->texture);
    *target = RenderTarget{};
}
