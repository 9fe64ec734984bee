// A small program the texture process tests run: it opens a window and loads one image, so a
// failing load can end the process the way it would end the demo.
//   texture_probe load PATH           load_texture(PATH), then print the texture name
//   texture_probe stale-reason PATH   leave a decoder failure reason behind first, then load PATH
//   texture_probe draw-before-setup   draw_texture without setup_textures
//   texture_probe load-with-unpack-buffer PATH   load PATH with a 4-byte pixel unpack buffer bound
//   texture_probe load-with-pending-error PATH   load PATH with a GL error left pending before
//   texture_probe load-with-ceiling N PATH       load PATH with max_image_pixels set to N
//   texture_probe max-texture-size               print the driver's GL_MAX_TEXTURE_SIZE
//   texture_probe load-memory PATH               load_texture_memory of PATH's bytes, named PATH
#include "vantrel.h"

#include <stb/stb_image.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: texture_probe load|stale-reason|load-with-unpack-buffer|"
                        "load-with-pending-error PATH | load-with-ceiling N PATH | "
                        "draw-before-setup | max-texture-size\n");
        return 2;
    }
    // Started by hand so the window can be made without taking the keyboard focus: a focus
    // change releases the keys that tests running beside this one hold down in their windows.
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(320, 240, "texture-probe");
    if (strcmp(argv[1], "draw-before-setup") == 0) {
        draw_texture(1, Vector2{50.0f, 50.0f}, Vector2{100.0f, 100.0f}, Vector4{1, 1, 1, 1});
        log_printf("[probe] drew without set-up\n");
        return 0;
    }
    if (strcmp(argv[1], "max-texture-size") == 0) {
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        log_printf("[probe] max texture size %d\n", size);
        return 0;
    }
    if (argc < 3) {
        return 2;
    }
    const char *path = argv[2];
    if (strcmp(argv[1], "load-with-ceiling") == 0) {
        if (argc < 4) {
            return 2;
        }
        max_image_pixels = strtoull(argv[2], nullptr, 10);
        path = argv[3];
    }
    if (strcmp(argv[1], "load-with-pending-error") == 0) {
        glEnable(0xFFFF); // GL_INVALID_ENUM, left for load_texture to find
    }
    if (strcmp(argv[1], "stale-reason") == 0) {
        int width = 0, height = 0, channels = 0;
        stbi_uc *pixels = stbi_load("/nonexistent/stale-reason.png", &width, &height, &channels, 4);
        log_printf("[probe] left behind: %s\n", pixels == nullptr ? stbi_failure_reason() : "nothing");
    }
    if (strcmp(argv[1], "load-with-unpack-buffer") == 0) {
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, 4, nullptr, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    }
    if (strcmp(argv[1], "load-memory") == 0) {
        FILE *file = fopen(path, "rb");
        if (file == nullptr) {
            return 3;
        }
        std::vector<uint8_t> bytes;
        for (int c; (c = fgetc(file)) != EOF;) {
            bytes.push_back(static_cast<uint8_t>(c));
        }
        fclose(file);
        GLuint texture = load_texture_memory(bytes.data(), bytes.size(), path);
        log_printf("[probe] loaded texture %u\n", texture);
        return 0;
    }
    GLuint texture = load_texture(path);
    log_printf("[probe] loaded texture %u\n", texture);
    return 0;
}
