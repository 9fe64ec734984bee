// Blend modes and clipping for sprites, and the GL blend and scissor state each draw call is made
// with. Leaves to the sprites ending their runs (end_sprite_run) and to the batch core asking for
// the state before it draws.
//
// ON STATE AND RUNS. A sprite run is drawn with the blend mode and clip that were current when
// its sprites were queued: set_blend_mode, set_clip and clear_clip end every sprite batch's run
// when, and only when, the value really changes while sprites are queued. So a flush always finds
// the state of its sprites in the current one. The coloured and textured quads keep the alpha
// blending and the unclipped drawing create_window set, whatever is set here; between flushes GL
// holds that state again, so a program's glClear is never clipped.
#include "canvas.h"

#include <algorithm>
#include <cassert>
#include <cmath>

// The blend of the coloured and textured quads: src*a + dst*(1 - a) for colour and alpha alike,
// glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), as create_window set it.
static constexpr uint8_t blend_fixed = 5;

struct BlendFactors {
    bool enabled;
    GLenum colour_src, colour_dst, alpha_src, alpha_dst;
};
// By BlendMode, then blend_fixed. BLEND_ADD and BLEND_MULTIPLY keep dst's alpha, so light or
// shade drawn into a transparent target adds no coverage and composites premultiplied as drawn.
static constexpr BlendFactors blend_factors[6] = {
    {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, // BLEND_ALPHA
    {true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},       // PREMULTIPLIED
    {true, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE},                                // BLEND_ADD
    {true, GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE},                               // BLEND_MULTIPLY
    {false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO},                                    // BLEND_NONE
    {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, // fixed
};

struct DrawState {
    uint8_t blend; // a BlendMode, or blend_fixed
    ClipBox clip;
};

static BlendMode blend_mode = BLEND_ALPHA;
static ClipBox clip = {};
// What GL holds: at first what create_window set.
static DrawState gl_state = {blend_fixed, {}};
static DrawState wanted = {blend_fixed, {}};

static bool same_clip(ClipBox a, ClipBox b) {
    return a.clipped == b.clipped &&
           (!a.clipped || (a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height));
}

BlendMode current_blend_mode() {
    return blend_mode;
}

void use_fixed_draw_state() {
    wanted = DrawState{blend_fixed, {}};
}

// BLEND_ALPHA with src.a = 1 gives colour src and alpha 1 whatever dst is, which is BLEND_NONE's
// result for such a source. Skipping the blend spares llvmpipe the read of every pixel: the 416
// opaque 64x64 sprites of the canvas benchmark went from 5.3 to 3.9 ms a frame as instances
// (medians of six alternating runs), from 8.8 to 7.3 ms pulled, on a busier machine.
void use_sprite_draw_state(bool opaque_run) {
    BlendMode mode = blend_mode == BLEND_ALPHA && opaque_run ? BLEND_NONE : blend_mode;
    wanted = DrawState{static_cast<uint8_t>(mode), clip};
}

// The clip as GL's scissor takes it: from the bottom-left. A clip is kept from the top-left of
// what is drawn into, so it stays there when the window is resized; the window's top is the
// viewport's, which follows its framebuffer. Asked of GL only for a clipped draw into the window.
// A target's pixels are its texture's rows as sprites show them, top row first, which its camera
// puts on GL's row 0: no flip.
static ClipBox scissor_of(ClipBox box) {
    if (box.clipped && current_render_target() == nullptr) {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        box.y = viewport[1] + viewport[3] - box.y - box.height;
    }
    return box;
}

void apply_draw_state() {
    if (wanted.blend != gl_state.blend) {
        const BlendFactors &now = blend_factors[gl_state.blend];
        const BlendFactors &next = blend_factors[wanted.blend];
        if (next.enabled != now.enabled) {
            next.enabled ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        }
        if (next.enabled) {
            glBlendFuncSeparate(next.colour_src, next.colour_dst, next.alpha_src, next.alpha_dst);
        }
        gl_state.blend = wanted.blend;
    }
    ClipBox scissor = scissor_of(wanted.clip);
    if (!same_clip(scissor, gl_state.clip)) {
        if (scissor.clipped != gl_state.clip.clipped) {
            scissor.clipped ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        }
        if (scissor.clipped) {
            glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        }
        gl_state.clip = scissor;
    }
}

// Where a state change ends sprite runs: every sprite batch's, through the sprites' own end.
void end_sprite_runs(DrawBreak kind) {
    for (uint64_t i = 0; i < batches.count; i++) {
        Batch *batch = batches.items[i];
        if (batch->flush_callback == sprite_flush_callback) {
            end_sprite_run(batch, kind);
        }
    }
}

void set_blend_mode(BlendMode mode) {
    assert(mode >= BLEND_ALPHA && mode <= BLEND_NONE && "set_blend_mode() takes a BlendMode");
    if (mode != blend_mode) {
        end_sprite_runs(DRAW_BREAK_BLEND);
        blend_mode = mode;
    }
}

static void change_clip(ClipBox next) {
    if (!same_clip(next, clip)) {
        end_sprite_runs(DRAW_BREAK_CLIP);
        clip = next;
    }
}

ClipBox current_clip() {
    return clip;
}

void replace_clip(ClipBox next) {
    clip = next;
}

// A clip edge in pixels, kept to the surface so the box stays a small integer whatever came in.
static GLint edge(float value, float scale, GLint limit) {
    float pixels = std::round(value * scale);
    return static_cast<GLint>(std::clamp(pixels, 0.0f, static_cast<float>(limit)));
}

// Converted once, here: window coordinates to framebuffer pixels by the framebuffer's size over
// the window's (they differ on a display with more pixels than screen coordinates). The box keeps
// its top-left origin; each draw turns it into GL's (scissor_of).
void set_clip(Vector2 position, Vector2 size) {
    ClipBox box = {true, 0, 0, 0, 0};
    // Also false for NaN; an infinite position or size leaves the box empty below.
    if (size.x > 0.0f && size.y > 0.0f && std::isfinite(position.x + position.y + size.x + size.y)) {
        const RenderTarget *target = current_render_target();
        int width = 0, height = 0;
        float scale_x = 1.0f, scale_y = 1.0f;
        if (target != nullptr) {
            width = target->width;
            height = target->height;
        } else {
            GLFWwindow *window = glfwGetCurrentContext();
            int window_width = 0, window_height = 0;
            glfwGetWindowSize(window, &window_width, &window_height);
            glfwGetFramebufferSize(window, &width, &height);
            if (window_width > 0 && window_height > 0) {
                scale_x = static_cast<float>(width) / static_cast<float>(window_width);
                scale_y = static_cast<float>(height) / static_cast<float>(window_height);
            }
        }
        GLint left = edge(position.x, scale_x, width), right = edge(position.x + size.x, scale_x, width);
        GLint top = edge(position.y, scale_y, height), bottom = edge(position.y + size.y, scale_y, height);
        box.x = left;
        box.y = top;
        box.width = right - left;
        box.height = bottom - top;
    }
    change_clip(box);
}

void clear_clip() {
    change_clip(ClipBox{});
}
