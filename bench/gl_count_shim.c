/* Loaded by SDL in place of libGL (SDL_OPENGL_LIBRARY): every GLX symbol resolves to the real
 * libGL beneath it, and glXGetProcAddress hands out counting wrappers for the draw and texture
 * bind entry points, so the SDL peer can report its draw calls and binds per frame. */
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

struct vantrel_gl_counts {
    uint64_t draws;
    uint64_t binds;
};
__attribute__((visibility("default"))) struct vantrel_gl_counts vantrel_gl_counts;

typedef void (*proc)(void);
typedef proc (*get_proc_fn)(const GLubyte *);

static get_proc_fn real_get_proc;
static void (*real_draw_arrays)(GLenum, GLint, GLsizei);
static void (*real_draw_elements)(GLenum, GLsizei, GLenum, const void *);
static void (*real_bind_texture)(GLenum, GLuint);

static void count_draw_arrays(GLenum mode, GLint first, GLsizei count) {
    vantrel_gl_counts.draws++;
    real_draw_arrays(mode, first, count);
}
static void count_draw_elements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    vantrel_gl_counts.draws++;
    real_draw_elements(mode, count, type, indices);
}
static void count_bind_texture(GLenum target, GLuint texture) {
    vantrel_gl_counts.binds++;
    real_bind_texture(target, texture);
}

static proc lookup(const GLubyte *name) {
    if (real_get_proc == NULL) {
        void *gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL);
        real_get_proc = gl ? (get_proc_fn)dlsym(gl, "glXGetProcAddressARB") : NULL;
        if (real_get_proc == NULL) {
            return NULL;
        }
    }
    proc real = real_get_proc(name);
    const char *n = (const char *)name;
    if (real != NULL && strcmp(n, "glDrawArrays") == 0) {
        real_draw_arrays = (void (*)(GLenum, GLint, GLsizei))real;
        return (proc)count_draw_arrays;
    }
    if (real != NULL && strcmp(n, "glDrawElements") == 0) {
        real_draw_elements = (void (*)(GLenum, GLsizei, GLenum, const void *))real;
        return (proc)count_draw_elements;
    }
    if (real != NULL && strcmp(n, "glBindTexture") == 0) {
        real_bind_texture = (void (*)(GLenum, GLuint))real;
        return (proc)count_bind_texture;
    }
    return real;
}

__attribute__((visibility("default"))) proc glXGetProcAddressARB(const GLubyte *name) {
    return lookup(name);
}
__attribute__((visibility("default"))) proc glXGetProcAddress(const GLubyte *name) {
    return lookup(name);
}
