// What the canvas-state files (camera.cpp, render_target.cpp, draw_state.cpp) and the batch core
// share: the GL blend and scissor state a draw call is made with, and whether a render target is
// begun. Private to src/.
#pragma once

#include "vantrel.h"

// The blend and scissor state of one draw call. Sprites draw with the canvas's blend mode and
// clip; every other batch with the state create_window set, which GL holds between flushes.
void use_fixed_draw_state();  // the coloured and textured quads': alpha blending, no scissor
// The blend mode and clip set for sprites. An opaque run (an opaque texture, every tint's alpha
// 1) under BLEND_ALPHA draws with blending off: the same pixels, without reading the framebuffer.
void use_sprite_draw_state(bool opaque_run);
BlendMode current_blend_mode(); // as set_blend_mode set it, for what is queued now
void apply_draw_state();      // makes GL hold what was asked, with only the calls that change it

// The sprite clip of the window while a render target is begun, put back at its end.
struct ClipBox {
    bool clipped;
    GLint x, y;           // the top-left corner, in pixels of what is drawn into
    GLsizei width, height; // 0 x 0 when the clip draws nothing
};
ClipBox current_clip();
void replace_clip(ClipBox clip); // with nothing queued

const RenderTarget *current_render_target(); // null when drawing into the window

// Ends a sprite batch's run, if it has sprites queued, as a texture change would (sprites.cpp):
// the batches registered before it are drawn first, so layering holds.
void end_sprite_run(Batch *batch, DrawBreak kind);
// Ends every sprite batch's run that has sprites queued: what a change of what they share (the
// blend mode, the clip, the effect) needs.
void end_sprite_runs(DrawBreak kind);

// Camera uploads for the surface drawn into: begin saves what binding 0 holds for the window and
// draws with the current camera over the target; end puts the window's back.
void camera_begin_target(const RenderTarget *target);
void camera_end_target();
// Whether binding 0 holds one of the library's own camera blocks, whose view and projection are
// affine (w is 1 at every vertex), rather than a block the program uploads itself.
bool library_camera_bound();
// Asserts, at the first sprite draw of a frame, that binding 0 holds a camera block at all: the
// library's or the program's own. Without one every vertex lands at the origin, a black window.
void check_camera_bound();
// The pixels a world unit spans under the camera drawn through: the library camera's zoom, or 1
// under a program's own block (whose projection the library does not read). Asked of GL once a
// frame and after each camera or target change, not at every shape.
float camera_pixels_per_unit();
uint64_t frame_number(); // flush_batches calls so far (batch.cpp)

// Whether a batch's queued draws sample the texture: a sprite batch's open run
// (src/sprites.cpp), or a textured-quad batch's units (src/textures.cpp).
bool sprite_run_uses(const Batch *batch, GLuint texture);
bool textured_quads_use(const Batch *batch, GLuint texture);
// Draws what queued draws use the texture before it changes or goes (src/texture_lifetimes.cpp):
// the last batch that uses it, and the batches before it that hold anything, so layering holds,
// each counted as a DRAW_BREAK_RESOURCE; nothing when none uses it.
void draw_queued_uses(GLuint texture);
bool render_target_texture(GLuint texture); // a live render target's, which free_texture refuses

// The world's axis-aligned rectangle around what the camera bound at binding 0 can show of the
// surface drawn into, inside the sprites' clip (an empty one, min > max, when the clip shows
// nothing). False when that cannot be known (a program's block that is not affine, or none):
// then anything may show.
bool visible_world_bounds(Vector2 *world_min, Vector2 *world_max);
