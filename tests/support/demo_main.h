// The demo's camera (main.cpp) compiled into an in-process test, with its main renamed so the
// test main keeps the process. Include it in exactly one source file of a test executable that
// has the repository root on its include path, so assertion reports name "main.cpp".
//
// Two fault injections exist for paths the real system cannot reach under Xvfb: a window-size
// override (an X window is never 0x0, a minimised window on other platforms is) and a failing
// camera allocation. Both are off unless a test turns them on; every other call is the real one.
#pragma once

#include "vantrel.h"

#include <cassert>
#include <cstdlib>

namespace vt {

inline int window_size_override[2] = {-1, -1}; // {width, height}; -1: ask GLFW
inline bool fail_camera_allocation = false;

inline void demo_window_size(GLFWwindow *window, int *width, int *height) {
    if (window_size_override[0] >= 0) {
        *width = window_size_override[0];
        *height = window_size_override[1];
        return;
    }
    glfwGetWindowSize(window, width, height);
}

inline void *demo_calloc(size_t count, size_t size) {
    return fail_camera_allocation ? nullptr : calloc(count, size);
}

} // namespace vt

#define main vantrel_demo_main
#define glfwGetWindowSize vt::demo_window_size
#define calloc vt::demo_calloc
#include "main.cpp"
#undef calloc
#undef glfwGetWindowSize
#undef main
