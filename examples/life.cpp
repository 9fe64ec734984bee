// Conway's Life in a texture of the program's own pixels: a 200x150 grid stepped on the CPU every
// frame, its cells coloured by age with a fading trail where they died, sent whole with
// update_texture and drawn 4x with nearest filtering, so each cell is a sharp square. Holding the
// left mouse button paints live cells under the pointer. The title shows the generation and the
// frame's draw calls from frame_stats. Run it from the repository root; --frames N stops after N
// frames.
#include "vantrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static constexpr int grid_width = 200, grid_height = 150, scale = 4;

// A cell's age in generations while alive (1 up), or how long ago it died as a negative number,
// 0 for a cell never alive or faded out.
struct Board {
    std::vector<int> age = std::vector<int>(grid_width * grid_height);
    std::vector<int> next = std::vector<int>(grid_width * grid_height);
};

// The edges wrap around, so the board is a torus and nothing piles up at a border.
static bool alive(const Board &board, int x, int y) {
    x = (x + grid_width) % grid_width;
    y = (y + grid_height) % grid_height;
    return board.age[y * grid_width + x] > 0;
}

static void step(Board *board) {
    for (int y = 0; y < grid_height; y++) {
        for (int x = 0; x < grid_width; x++) {
            int neighbours = 0;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    neighbours += (dx != 0 || dy != 0) && alive(*board, x + dx, y + dy);
                }
            }
            int age = board->age[y * grid_width + x];
            bool lives = neighbours == 3 || (age > 0 && neighbours == 2);
            int trail = age < 0 ? age + 1 : 0; // fading towards 0
            board->next[y * grid_width + x] =
                lives ? (age > 0 ? age + 1 : 1) : (age > 0 ? -24 : trail);
        }
    }
    board->age.swap(board->next);
}

// Young cells white-yellow, old ones orange; a trail of dark red fading out; rows top first.
static void colour(const Board &board, std::vector<uint8_t> *rgba) {
    for (int i = 0; i < grid_width * grid_height; i++) {
        int age = board.age[i];
        uint8_t *p = &(*rgba)[i * 4];
        if (age > 0) {
            int old = age < 40 ? age : 40;
            p[0] = 255;
            p[1] = static_cast<uint8_t>(250 - old * 3);
            p[2] = static_cast<uint8_t>(age < 4 ? 200 - age * 50 : 20);
        } else {
            p[0] = static_cast<uint8_t>(20 + -age * 5);
            p[1] = static_cast<uint8_t>(12 + -age);
            p[2] = 24;
        }
        p[3] = 255;
    }
}

int main(int argc, char **argv) {
    long frames = 0; // 0: until the window closes
    if (argc == 3 && strcmp(argv[1], "--frames") == 0) {
        frames = strtol(argv[2], nullptr, 10);
    }
    if (argc != 1 && (argc != 3 || frames <= 0)) {
        fprintf(stderr, "usage: vantrel-life [--frames N]\n");
        return 2;
    }

    GLFWwindow *window = create_window(grid_width * scale, grid_height * scale, "vantrel life");
    glfwSwapInterval(0);
    enable_debug_output();
    setup_sprites();

    // A fixed seed, so every run (and the gallery's picture) starts from the same soup.
    Board board;
    uint32_t seed = 2026;
    for (int &age : board.age) {
        seed = seed * 1664525u + 1013904223u;
        age = (seed >> 24) < 80 ? 1 : 0;
    }
    std::vector<uint8_t> rgba(grid_width * grid_height * 4);
    colour(board, &rgba);
    GLuint texture = create_texture(grid_width, grid_height, rgba.data());
    set_texture_filter(texture, FILTER_NEAREST);

    double title_time = glfwGetTime();
    for (long frame = 0; !glfwWindowShouldClose(window) && (frames == 0 || frame < frames);
         frame++) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) {
            double mx = 0, my = 0;
            glfwGetCursorPos(window, &mx, &my);
            int cx = static_cast<int>(mx) / scale, cy = static_cast<int>(my) / scale;
            for (int dy = -2; dy <= 2; dy++) {
                for (int dx = -2; dx <= 2; dx++) {
                    int x = cx + dx, y = cy + dy;
                    if (x >= 0 && x < grid_width && y >= 0 && y < grid_height &&
                        (dx + dy) % 2 == 0) {
                        board.age[y * grid_width + x] = 1;
                    }
                }
            }
        }
        step(&board);
        colour(board, &rgba);
        update_texture(texture, 0, 0, grid_width, grid_height, rgba.data());

        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);
        set_camera(Camera2D{});
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_sprite(
            texture, Rect{0, 0, grid_width, grid_height}, Vector2{width / 2.0f, height / 2.0f},
            Vector2{float(grid_width * scale), float(grid_height * scale)}, Vector4{1, 1, 1, 1});
        flush_batches();

        double time = glfwGetTime();
        if (time - title_time >= 0.5) {
            char title[96];
            snprintf(title, sizeof title, "vantrel life: generation %ld, %u draw calls", frame + 1,
                     frame_stats().draw_calls);
            glfwSetWindowTitle(window, title);
            title_time = time;
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    free_texture(texture);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
