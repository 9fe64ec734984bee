// Reading back what was drawn: read_pixels of the render target begun or of the window, upright,
// and save_screenshot's PNG of it. Leaves to the batch core drawing what is queued first, to
// stb_image_write (src/stb_image_write.cpp) the PNG's bytes.
//
// GL counts rows from the bottom. A render target's row 0 is already its top row as sprites show
// it (its camera puts the top at GL's row 0), so a target reads as it is; the window's rows are
// turned over. A multisampled window is resolved into a single-sampled buffer first: read
// directly, llvmpipe returns its samples unresolved.
#include "canvas.h" // and vantrel.h
#include "regular_file.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

// What is being drawn into, in its pixels.
static void surface_size(int *width, int *height) {
    const RenderTarget *target = current_render_target();
    if (target != nullptr) {
        *width = target->width;
        *height = target->height;
    } else {
        glfwGetFramebufferSize(glfwGetCurrentContext(), width, height);
    }
}

// The single-sampled copy of a multisampled window, kept at the window's size between reads.
static GLuint resolve_framebuffer = 0, resolve_renderbuffer = 0;
static int resolve_width = 0, resolve_height = 0;

static void resolve_window(int width, int height) {
    if (resolve_framebuffer == 0) {
        glCreateFramebuffers(1, &resolve_framebuffer);
    }
    if (width != resolve_width || height != resolve_height) {
        glDeleteRenderbuffers(1, &resolve_renderbuffer);
        glCreateRenderbuffers(1, &resolve_renderbuffer);
        glNamedRenderbufferStorage(resolve_renderbuffer, GL_RGBA8, width, height);
        glNamedFramebufferRenderbuffer(resolve_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       resolve_renderbuffer);
        resolve_width = width;
        resolve_height = height;
    }
    // No scissor is held between flushes, so the whole window is copied.
    glBlitNamedFramebuffer(0, resolve_framebuffer, 0, 0, width, height, 0, 0, width, height,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_framebuffer);
}

void read_pixels(int x, int y, int width, int height, uint8_t *rgba) {
    assert(rgba != NULL && "read_pixels() needs room for width * height * 4 bytes");
    int surface_width = 0, surface_height = 0;
    surface_size(&surface_width, &surface_height);
    bool inside = x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= surface_width - width &&
                  y <= surface_height - height;
    if (!inside) {
        log_printf("[read_pixels] (%d, %d, %d, %d) outside the %dx%d pixels drawn into\n", x, y,
                   width, height, surface_width, surface_height);
    }
    assert(inside &&
           "read_pixels()'s region must lie in what is drawn into: x, y, width and "
           "height at least 0, x + width at most its width, y + height at most its height");
    if (width == 0 || height == 0) {
        return;
    }
    flush_queued_batches(DRAW_BREAK_RESOURCE);
    bool window = current_render_target() == nullptr;
    GLint sample_buffers = 0;
    if (window) {
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    }
    if (sample_buffers > 0) {
        resolve_window(surface_width, surface_height);
    }
    GLint gl_y = window ? surface_height - y - height : y;
    glReadPixels(x, gl_y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (sample_buffers > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }
    if (window) {
        // Turned over in place, a row at a time through a small buffer on the stack.
        size_t row_bytes = static_cast<size_t>(width) * 4;
        uint8_t chunk[4096];
        for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--) {
            uint8_t *a = rgba + static_cast<size_t>(top) * row_bytes;
            uint8_t *b = rgba + static_cast<size_t>(bottom) * row_bytes;
            for (size_t done = 0; done < row_bytes; done += sizeof chunk) {
                size_t n = row_bytes - done < sizeof chunk ? row_bytes - done : sizeof chunk;
                memcpy(chunk, a + done, n);
                memcpy(a + done, b + done, n);
                memcpy(b + done, chunk, n);
            }
        }
    }
}

struct PngFile {
    FILE *file;
    bool failed;
    int error; // errno of the first write that failed
};

static void write_png_bytes(void *context, void *data, int size) {
    PngFile *png = static_cast<PngFile *>(context);
    if (!png->failed &&
        fwrite(data, 1, static_cast<size_t>(size), png->file) != static_cast<size_t>(size)) {
        png->failed = true;
        png->error = errno;
    }
}

// A failed screenshot must not end a game: every failure is one line and false, and a file
// begun is removed rather than left half written. O_NONBLOCK keeps the open of a FIFO nobody
// reads from hanging.
bool save_screenshot(const char *path) {
    assert(path != NULL && "save_screenshot() needs a path");
    int width = 0, height = 0;
    surface_size(&width, &height);
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    uint8_t *pixels = static_cast<uint8_t *>(malloc(bytes > 0 ? bytes : 1));
    if (pixels == nullptr) {
        log_printf("[Screenshot, %s] Failed to write: no memory for %zu bytes of pixels\n",
                   log_path(path).text, bytes);
        return false;
    }
    read_pixels(0, 0, width, height, pixels);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        free(pixels);
        log_printf("[Screenshot, %s] Failed to write: %s\n", log_path(path).text, strerror(error));
        return false;
    }
    PngFile png = {file, false, 0};
    bool encoded =
        stbi_write_png_to_func(write_png_bytes, &png, width, height, 4, pixels, width * 4) != 0;
    free(pixels);
    if (fclose(file) != 0 && !png.failed) {
        png.failed = true;
        png.error = errno;
    }
    if (!encoded || png.failed) {
        unlink(path);
        log_printf("[Screenshot, %s] Failed to write: %s\n", log_path(path).text,
                   encoded ? strerror(png.error) : "the PNG encoder ran out of memory");
        return false;
    }
    log_printf("[Screenshot, %s] Saved (%dx%d)\n", log_path(path).text, width, height);
    return true;
}
