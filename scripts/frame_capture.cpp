// A preloaded shim that captures a program's frame from the outside, so the program needs no
// screenshot code: the example tests, `make gallery` and the bunnymark tests preload it. On the
// swap numbered VANTREL_CAPTURE_FRAME (counting from 1) it reads the finished back buffer with
// glReadPixels and writes it to VANTREL_CAPTURE_FILE (width and height as two 32-bit numbers,
// then RGBA rows bottom to top), then swaps as usual. On the first swap, if VANTREL_BUFFERS_FILE
// is set, it writes there what the default framebuffer has for depth and for stencil, as
// "depth T stencil T" with each T the attachment's GL object type (0, GL_NONE, when there is
// none). Three more, all off unless set:
// - VANTREL_CAPTURE_CLOSE: after the capture, set the window's close flag, so the program ends
//   the way it does when its window is closed.
// - VANTREL_CAPTURE_CLOCK=F: glfwGetTime reports the swaps so far over F (frames a second), so a
//   program animated by the clock draws the same frame N on every run, however slow the driver.
// - VANTREL_FRAME_TIMES=a,b,...: milliseconds; glfwGetTime reads a clock that stands still
//   except in glFinish, which moves it on by the next time of the list (the last one repeats),
//   so the frames a program times between its clock and glFinish take exactly those times.
// It changes nothing else, so the frame is the program's own.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void *);
using AttachmentParameter = void (*)(unsigned, unsigned, unsigned, int *);
constexpr unsigned gl_rgba = 0x1908, gl_unsigned_byte = 0x1401;
constexpr unsigned gl_depth = 0x1801, gl_stencil = 0x1802, gl_attachment_object_type = 0x8CD0;

static GLFWglproc gl_function(const char *name) {
    using GetProcAddress = GLFWglproc (*)(const char *);
    auto get_proc = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glfwGetProcAddress"));
    GLFWglproc function = get_proc == nullptr ? nullptr : get_proc(name);
    if (function == nullptr) {
        abort();
    }
    return function;
}

static void write_buffers(const char *path) {
    auto parameter = reinterpret_cast<AttachmentParameter>(
        gl_function("glGetNamedFramebufferAttachmentParameteriv"));
    int depth = -1, stencil = -1;
    parameter(0, gl_depth, gl_attachment_object_type, &depth);
    parameter(0, gl_stencil, gl_attachment_object_type, &stencil);
    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        abort();
    }
    fprintf(file, "depth %d stencil %d", depth, stencil);
    fclose(file);
}

static void capture(GLFWwindow *window, const char *path) {
    using GetProcAddress = GLFWglproc (*)(const char *);
    using FramebufferSize = void (*)(GLFWwindow *, int *, int *);
    auto get_proc = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glfwGetProcAddress"));
    auto framebuffer_size =
        reinterpret_cast<FramebufferSize>(dlsym(RTLD_DEFAULT, "glfwGetFramebufferSize"));
    if (get_proc == nullptr || framebuffer_size == nullptr) {
        abort();
    }
    auto read_pixels = reinterpret_cast<ReadPixels>(get_proc("glReadPixels"));
    int32_t size[2] = {0, 0};
    framebuffer_size(window, &size[0], &size[1]);
    std::vector<uint8_t> pixels(static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 4);
    read_pixels(0, 0, size[0], size[1], gl_rgba, gl_unsigned_byte, pixels.data());
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        abort();
    }
    fwrite(size, sizeof size, 1, file);
    fwrite(pixels.data(), 1, pixels.size(), file);
    fclose(file);
}

static uint64_t swaps = 0;

static void close_window(GLFWwindow *window) {
    using SetShouldClose = void (*)(GLFWwindow *, int);
    auto set_should_close =
        reinterpret_cast<SetShouldClose>(dlsym(RTLD_DEFAULT, "glfwSetWindowShouldClose"));
    if (set_should_close == nullptr) {
        abort();
    }
    set_should_close(window, GLFW_TRUE);
}


extern "C" void glfwSwapBuffers(GLFWwindow *window) {
    using SwapBuffers = void (*)(GLFWwindow *);
    static SwapBuffers real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    const char *frame = getenv("VANTREL_CAPTURE_FRAME");
    const char *path = getenv("VANTREL_CAPTURE_FILE");
    if (real == nullptr) {
        abort();
    }
    swaps++;
    const char *buffers = getenv("VANTREL_BUFFERS_FILE");
    if (buffers != nullptr && swaps == 1) {
        write_buffers(buffers);
    }
    if (frame != nullptr && path != nullptr && swaps == strtoull(frame, nullptr, 10)) {
        capture(window, path);
        if (getenv("VANTREL_CAPTURE_CLOSE") != nullptr) {
            close_window(window);
        }
    }
    real(window);
}

// The clock of VANTREL_FRAME_TIMES, in seconds.
static double fake_now = 1.0;

static bool frame_times_set() {
    return getenv("VANTREL_FRAME_TIMES") != nullptr;
}

extern "C" double glfwGetTime() {
    using GetTime = double (*)();
    static GetTime real = reinterpret_cast<GetTime>(dlsym(RTLD_NEXT, "glfwGetTime"));
    if (frame_times_set()) {
        return fake_now;
    }
    const char *clock = getenv("VANTREL_CAPTURE_CLOCK");
    if (clock != nullptr && strtod(clock, nullptr) > 0.0) {
        return static_cast<double>(swaps) / strtod(clock, nullptr);
    }
    if (real == nullptr) {
        abort();
    }
    return real();
}

static void (*real_finish)() = nullptr;

static void finish_and_move_the_clock() {
    real_finish();
    static const char *next = getenv("VANTREL_FRAME_TIMES");
    static double last_ms = 0.0;
    if (next != nullptr && *next != '\0') {
        char *end = nullptr;
        last_ms = strtod(next, &end);
        next = *end == ',' ? end + 1 : end;
    }
    fake_now += last_ms / 1000.0;
}

extern "C" GLFWglproc glfwGetProcAddress(const char *name) {
    using GetProcAddress = GLFWglproc (*)(const char *);
    static GetProcAddress real =
        reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "glfwGetProcAddress"));
    if (real == nullptr) {
        abort();
    }
    GLFWglproc function = real(name);
    if (frame_times_set() && function != nullptr && std::string_view(name) == "glFinish") {
        real_finish = reinterpret_cast<void (*)()>(function);
        return reinterpret_cast<GLFWglproc>(finish_and_move_the_clock);
    }
    return function;
}
