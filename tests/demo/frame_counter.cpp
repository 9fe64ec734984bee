// A preloaded shim for the demo under test: glfwSwapBuffers forwards to GLFW and then adds one to
// a counter kept in a file the test names (VANTREL_FRAME_COUNT_FILE), so a test can wait until
// frames have really been drawn instead of guessing with sleeps. It changes nothing else.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

static uint64_t *mapped_counter() {
    const char *path = getenv("VANTREL_FRAME_COUNT_FILE");
    if (path == nullptr) {
        return nullptr;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return nullptr;
    }
    void *memory = MAP_FAILED;
    if (ftruncate(fd, sizeof(uint64_t)) == 0) {
        memory = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<uint64_t *>(memory);
}

extern "C" void glfwSwapBuffers(GLFWwindow *window) {
    using SwapBuffers = void (*)(GLFWwindow *);
    static SwapBuffers real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static uint64_t *counter = mapped_counter();
    if (real == nullptr) {
        abort();
    }
    real(window);
    // Counted after the swap returns: the frame is complete when the test sees its number.
    if (counter != nullptr) {
        __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
    }
}
