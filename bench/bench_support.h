// What the vantrel benchmark programs share: the window and scene set-up the demo makes, a
// small deterministic random source, and swapping GL entry points (glad's function pointers)
// for empty or counting ones, so a benchmark can see the library's own cost or count its calls.
#pragma once

#include "scene.h"
#include "vantrel.h"

#include <cmath>
#include <cstdint>

namespace bench {

using Random = scene::Random;

// create_window, vsync off, both renderers, and the library's camera over the window
// (set_camera(Camera2D{}): the demo's mapping, one unit per pixel, y down).
GLFWwindow *open_scene_window(int width, int height, const char *title);

// The per-frame camera, set_camera(Camera2D{}).
void upload_camera();

// While alive (or until restore), the calls a flush and a textured quad make reach empty
// functions instead of the driver; keep_bind leaves glBindTextureUnit real.
struct GlStubs {
    bool active;
    PFNGLUSEPROGRAMPROC use_program;
    PFNGLNAMEDBUFFERSUBDATAPROC buffer_sub_data;
    PFNGLBINDVERTEXARRAYPROC bind_vertex_array;
    PFNGLDRAWARRAYSPROC draw_arrays;
    PFNGLMULTIDRAWARRAYSPROC multi_draw_arrays;
    PFNGLBINDBUFFERBASEPROC bind_buffer_base;
    PFNGLBINDTEXTUREUNITPROC bind_texture_unit;
    PFNGLFLUSHPROC flush;

    explicit GlStubs(bool stub, bool keep_bind = false);
    ~GlStubs() { restore(); }
    void restore();
};

// Counts draw calls (glDrawArrays, glMultiDrawArrays as one) and glBindTextureUnit calls from here
// on, passing them through.
struct GlCounts {
    uint64_t draws;
    uint64_t binds;
};
extern GlCounts gl_counts;
void count_gl_calls();

} // namespace bench
