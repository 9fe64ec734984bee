// A preloaded shim for the bunnymark under test: on the swap numbered VANTREL_CAPTURE_FRAME
// (counting from 1) it reads the finished back buffer with glReadPixels and writes it to
// VANTREL_CAPTURE_FILE (width and height as two 32-bit numbers, then RGBA rows bottom to top),
// then swaps as usual. It changes nothing else, so the frame is the program's own.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void *);
constexpr unsigned gl_rgba = 0x1908, gl_unsigned_byte = 0x1401;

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

extern "C" void glfwSwapBuffers(GLFWwindow *window) {
    using SwapBuffers = void (*)(GLFWwindow *);
    static SwapBuffers real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static uint64_t swaps = 0;
    const char *frame = getenv("VANTREL_CAPTURE_FRAME");
    const char *path = getenv("VANTREL_CAPTURE_FILE");
    if (real == nullptr) {
        abort();
    }
    swaps++;
    if (frame != nullptr && path != nullptr && swaps == strtoull(frame, nullptr, 10)) {
        capture(window, path);
    }
    real(window);
}
