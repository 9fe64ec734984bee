// A small program the font process tests run: it opens a window and loads one font, so a failing
// load can end the process the way it would end an application.
//   text_probe load PATH SIZE            load_font(PATH, SIZE), then draw every printable Latin-1
//                                        character, tabs and line breaks with it (rasterising
//                                        them) and print a line
//   text_probe load-memory PATH SIZE     the same through load_font_memory of the file's bytes,
//                                        named PATH, overwritten as soon as it returns
//   text_probe load-face PATH INDEX SIZE the same through load_font_face(PATH, INDEX, SIZE)
//   text_probe draw-before-setup PATH    draw_text without setup_sprites
//   text_probe fallback-self PATH        add_fallback_font of a font to itself
//   text_probe fallback-cycle PATH       two fonts made each other's fallbacks
#include "vantrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: text_probe load PATH SIZE | draw-before-setup PATH\n");
        return 2;
    }
    // Unfocused: a focus change releases the keys that tests running beside this one hold down.
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(320, 240, "text-probe");
    const Vector4 white = {1, 1, 1, 1};
    if (strcmp(argv[1], "draw-before-setup") == 0) {
        FontFace *font = load_font(argv[2], 16.0f);
        draw_text(font, "before set-up", Vector2{10, 10}, white);
        log_printf("[probe] drew without set-up\n");
        return 0;
    }
    if (strcmp(argv[1], "fallback-self") == 0 || strcmp(argv[1], "fallback-cycle") == 0) {
        FontFace *a = load_font(argv[2], 16.0f), *b = load_font(argv[2], 20.0f);
        if (strcmp(argv[1], "fallback-self") == 0) {
            add_fallback_font(a, a);
        } else {
            add_fallback_font(a, b);
            add_fallback_font(b, a);
        }
        log_printf("[probe] added\n");
        return 0;
    }
    bool memory = strcmp(argv[1], "load-memory") == 0;
    bool face = strcmp(argv[1], "load-face") == 0;
    if ((strcmp(argv[1], "load") != 0 && !memory && !face) || argc < (face ? 5 : 4)) {
        return 2;
    }
    setup_sprites();
    FontFace *font = nullptr;
    if (memory) {
        FILE *file = fopen(argv[2], "rb");
        if (file == nullptr) {
            return 3;
        }
        std::vector<uint8_t> bytes;
        for (int c; (c = fgetc(file)) != EOF;) {
            bytes.push_back(static_cast<uint8_t>(c));
        }
        fclose(file);
        font = load_font_memory(bytes.data(), bytes.size(), strtof(argv[3], nullptr), argv[2]);
        std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    } else if (face) {
        font = load_font_face(argv[2], atoi(argv[3]), strtof(argv[4], nullptr));
    } else {
        font = load_font(argv[2], strtof(argv[3], nullptr));
    }
    // Every printable character of U+0020 to U+00FF, as UTF-8.
    char text[512];
    size_t length = 0;
    for (unsigned c = 0x20; c <= 0xff; c++) {
        if (c >= 0x7f && c < 0xa0) {
            continue;
        }
        if (c < 0x80) {
            text[length++] = static_cast<char>(c);
        } else {
            text[length++] = static_cast<char>(0xc0 | c >> 6);
            text[length++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    // And the characters that steer the layout.
    for (const char *c = "\t\n\r\t"; *c != '\0'; c++) {
        text[length++] = *c;
    }
    text[length] = '\0';
    set_camera(Camera2D{});
    draw_text(font, text, Vector2{0, 0}, white);
    flush_batches();
    glFinish();
    Vector2 size = measure_text(font, text);
    log_printf("[probe] loaded and drew %zu bytes, %.1f x %.1f px\n", length,
               static_cast<double>(size.x), static_cast<double>(size.y));
    return 0;
}
