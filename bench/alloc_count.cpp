// Counts heap allocations across one frame of 10k quads or sprites, after warm-up frames: malloc, calloc,
// realloc and the aligned forms are hooked in this program (they forward to glibc's own), as is
// operator new. Three scopes per kind of quad: "library", the queueing and flush_batches with
// the library's GL calls swapped for empty functions (bench_support.h); "queueing", the same with
// the driver; "frame", the whole frame (camera upload, clear, queueing, flush, glFinish).
#include "bench_support.h"

#include <cstdio>
#include <initializer_list>
#include <malloc.h>
#include <new>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *pointer);
}

namespace {
bool counting = false;
uint64_t allocations = 0, news = 0, bytes = 0;

void note(size_t size) {
    if (counting) {
        allocations += 1;
        bytes += size;
    }
}
} // namespace

extern "C" {
void *malloc(size_t size) {
    note(size);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    note(count * size);
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) {
    note(size);
    return __libc_realloc(pointer, size);
}
void *memalign(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) {
    note(size);
    *out = __libc_memalign(alignment, size);
    return *out == nullptr ? 12 : 0;
}
void free(void *pointer) {
    __libc_free(pointer);
}
}

void *operator new(size_t size) {
    if (counting) {
        news += 1;
    }
    void *pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}
void operator delete(void *pointer) noexcept { __libc_free(pointer); }
void operator delete(void *pointer, size_t) noexcept { __libc_free(pointer); }

namespace {

constexpr int quads = 10000;
GLuint textures[64];

enum Scope { library, queueing, whole_frame };
enum Kind { coloured, textured, sprites };

void frame(Kind kind, Scope scope, bool count) {
    counting = count && scope == whole_frame;
    bench::upload_camera();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    bench::GlStubs stubs(scope == library);
    counting = count;
    for (int i = 0; i < quads; i++) {
        Vector2 position{static_cast<float>(i % 800) + 0.5f, static_cast<float>(i / 800 * 4) + 0.5f};
        Vector4 colour{1.0f, 0.5f, 0.25f, 1.0f};
        if (kind == sprites) {
            // Sheet cells in turn from one texture, half of them tinted: both programs' runs.
            Rect region{static_cast<float>(i % 16) * 4.0f, 0.0f, 4.0f, 4.0f};
            Vector4 tint = i % 512 < 256 ? Vector4{1.0f, 1.0f, 1.0f, 1.0f} : colour;
            draw_sprite(textures[0], region, position, Vector2{4.0f, 4.0f}, tint);
        } else if (kind == textured) {
            draw_texture(textures[i % 64], position, Vector2{4.0f, 4.0f}, colour);
        } else {
            draw_quad(position, Vector2{1.0f, 1.0f}, colour);
        }
    }
    flush_batches();
    counting = count && scope == whole_frame;
    stubs.restore();
    glFinish();
    counting = false;
}

void count(GLFWwindow *window, Kind kind, Scope scope) {
    for (int warm = 0; warm < 5; warm++) {
        frame(kind, scope, false);
        glfwSwapBuffers(window);
    }
    allocations = news = bytes = 0;
    frame(kind, scope, true);
    const char *names[] = {"library", "queueing", "frame"};
    const char *kinds[] = {"coloured", "textured-64", "sprites"};
    printf("ALLOC quads=%s scope=%s allocations=%llu operator_new=%llu bytes=%llu\n", kinds[kind],
           names[scope],
           static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(news),
           static_cast<unsigned long long>(bytes));
    glfwSwapBuffers(window);
}

} // namespace

int main() {
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror("chdir to the repository");
        return 1;
    }
    GLFWwindow *window = bench::open_scene_window(800, 600, "vantrel-alloc");
    for (GLuint &texture : textures) {
        texture = load_texture("assets/cat.png");
    }
    setup_sprites();
    for (Kind kind : {coloured, textured, sprites}) {
        for (Scope scope : {library, queueing, whole_frame}) {
            count(window, kind, scope);
        }
    }
    fflush(stdout);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
