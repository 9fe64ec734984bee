// What the two SDL2 peers (frames_sdl.cpp, bunnymark_sdl.cpp) share: SDL's OpenGL renderer set up
// the same way for both, and the draw calls and binds of one frame read from the counting shim
// (gl_count_shim.c) that SDL loads in place of libGL. Each peer's target defines
// VANTREL_GL_COUNT_SHIM as the shim's path.
#pragma once

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sdl_peer {

// The shim's exported counters, vantrel_gl_counts.
struct GlCounts {
    uint64_t draws;
    uint64_t binds;
};

// SDL's OpenGL renderer in a width x height window: batching on, vsync off, and the same
// framebuffer as vantrel's peers, without depth or stencil (SDL asks 16 bits of depth by default,
// which its renderer never uses). Null, with the reason on standard error, when SDL gives none.
inline SDL_Renderer *open_renderer(const char *title, int width, int height, SDL_Window **window) {
    setenv("SDL_OPENGL_LIBRARY", VANTREL_GL_COUNT_SHIM, 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    *window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL);
    SDL_Renderer *renderer =
        *window ? SDL_CreateRenderer(*window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string(info.name) != "opengl") {
        fprintf(stderr, "no SDL opengl renderer: %s\n", SDL_GetError());
        return nullptr;
    }
    return renderer;
}

// The draw calls and binds that draw() makes, as the shim counted them; zeros, with a line on
// standard error, if the shim was not loaded.
template <typename Draw>
GlCounts counted(Draw &&draw) {
    void *shim = dlopen(VANTREL_GL_COUNT_SHIM, RTLD_LAZY | RTLD_NOLOAD);
    GlCounts *counts = shim ? static_cast<GlCounts *>(dlsym(shim, "vantrel_gl_counts")) : nullptr;
    GlCounts before = counts ? *counts : GlCounts{};
    draw();
    GlCounts after = counts ? *counts : GlCounts{};
    if (counts == nullptr) {
        fprintf(stderr, "the GL counting shim was not loaded; counts are zero\n");
    }
    return GlCounts{after.draws - before.draws, after.binds - before.binds};
}

} // namespace sdl_peer
