// A large tile map: 1024x1024 tiles of 16x16 from a sheet made here, scrolled, zoomed and turned
// by the library's camera, drawn as the chunks the view shows (draw_tile_map). Beacons on the
// rocks blink: an animated tile, changed with set_tile, each change one tile's upload. A minimap
// in the corner is a sprite mesh of solid sprites made once and drawn every frame with a
// transform, the view's outline over it. The title shows frame_stats: draw calls and the bytes
// uploaded. Run it from the repository root; --frames N stops after N frames.
#include "vantrel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static constexpr int map_side = 1024, tile = 16;
// The sheet: 4 tiles across, 2 down. Beacons blink through tiles 5, 6 and 7.
enum Tile { WATER, SAND, GRASS, FOREST, ROCK, BEACON_DARK, BEACON_DIM, BEACON_LIT };
static constexpr int sheet_columns = 4;

// Each tile a base colour with a little texture, drawn into its cell; no padding between cells,
// as the tile map needs none.
static GLuint make_sheet() {
    const int width = sheet_columns * tile, height = 2 * tile;
    const uint8_t base[8][3] = {{40, 90, 170},  {210, 190, 120}, {80, 160, 70},  {30, 100, 45},
                                {120, 115, 110}, {120, 115, 110}, {120, 115, 110}, {120, 115, 110}};
    std::vector<uint8_t> texels(width * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int t = (y / tile) * sheet_columns + x / tile, u = x % tile, v = y % tile;
            int grain = ((u * 7 + v * 13 + t * 5) % 9) - 4;
            int c[3] = {base[t][0] + 3 * grain, base[t][1] + 3 * grain, base[t][2] + 3 * grain};
            if (t == FOREST && (u - 8) * (u - 8) + (v - 7) * (v - 7) < 20) {
                c[0] = 20, c[1] = 70, c[2] = 30; // a tree's crown
            }
            if (t >= BEACON_DARK && (u - 8) * (u - 8) + (v - 8) * (v - 8) < 12) {
                int glow = (t - BEACON_DARK) * 110;
                c[0] = 60 + glow, c[1] = 30 + glow / 2, c[2] = 20;
            }
            uint8_t *p = &texels[(y * width + x) * 4];
            for (int i = 0; i < 3; i++) {
                p[i] = static_cast<uint8_t>(c[i] < 0 ? 0 : c[i] > 255 ? 255 : c[i]);
            }
            p[3] = 255;
        }
    }
    GLuint sheet = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &sheet);
    glTextureStorage2D(sheet, 1, GL_RGBA8, width, height);
    glTextureSubImage2D(sheet, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTextureParameteri(sheet, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(sheet, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return sheet;
}

// Smooth value noise, so the terrain has coasts, meadows and woods rather than speckle.
static float lattice(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}
static float noise(float x, float y) {
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
    float bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}
static int terrain(int column, int row) {
    float h = 0.55f * noise(column / 64.0f, row / 64.0f) + 0.3f * noise(column / 16.0f, row / 16.0f) +
              0.15f * noise(column / 4.0f, row / 4.0f);
    return h < 0.42f ? WATER : h < 0.46f ? SAND : h < 0.62f ? GRASS : h < 0.72f ? FOREST : ROCK;
}

int main(int argc, char **argv) {
    long frames = 0; // 0: until the window closes
    if (argc == 3 && strcmp(argv[1], "--frames") == 0) {
        frames = strtol(argv[2], nullptr, 10);
    }
    if (argc != 1 && (argc != 3 || frames <= 0)) {
        fprintf(stderr, "usage: vantrel-tile_map [--frames N]\n");
        return 2;
    }

    GLFWwindow *window = create_window(960, 540, "vantrel tile map");
    glfwSwapInterval(0);
    enable_debug_output();
    setup_sprites();
    GLuint sheet = make_sheet();

    // The map, and the places of its beacons: one rock tile in 40.
    TileMap *map = create_tile_map(sheet, Vector2{tile, tile}, map_side, map_side);
    std::vector<int> beacons;
    for (int row = 0; row < map_side; row++) {
        for (int column = 0; column < map_side; column++) {
            int t = terrain(column, row);
            if (t == ROCK && lattice(column * 3, row * 7) < 0.025f) {
                t = BEACON_DARK;
                beacons.push_back(row * map_side + column);
            }
            set_tile(map, column, row, t);
        }
    }

    // The minimap: one solid sprite for each 8x8 block of tiles, in its first tile's colour,
    // 128x128 sprites of one unit each, placed and scaled by the transform at each draw.
    const Vector4 colours[5] = {{0.16f, 0.35f, 0.67f, 1}, {0.82f, 0.75f, 0.47f, 1}, {0.31f, 0.63f, 0.27f, 1},
                                {0.12f, 0.39f, 0.18f, 1}, {0.47f, 0.45f, 0.43f, 1}};
    const int block = 8, blocks = map_side / block;
    SpriteMesh *minimap = create_sprite_mesh(0);
    for (int y = 0; y < blocks; y++) {
        for (int x = 0; x < blocks; x++) {
            int t = terrain(x * block, y * block);
            mesh_add_sprite(minimap, Rect{0, 0, 1, 1}, Vector2{x + 0.5f, y + 0.5f}, Vector2{1, 1},
                            colours[t < 5 ? t : ROCK]);
        }
    }
    const float minimap_side = 192, minimap_margin = 12;

    double title_time = glfwGetTime();
    int beacon_phase = -1;
    for (long frame = 0; !glfwWindowShouldClose(window) && (frames == 0 || frame < frames); frame++) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        double time = glfwGetTime();
        int width = 0, height = 0;
        glfwGetWindowSize(window, &width, &height);

        // The beacons blink in three steps, a few times a second: only they are uploaded again.
        int phase = static_cast<int>(time * 4.0) % 4;
        if (phase != beacon_phase) {
            const int steps[4] = {BEACON_DARK, BEACON_DIM, BEACON_LIT, BEACON_DIM};
            for (int at : beacons) {
                set_tile(map, at % map_side, at / map_side, steps[phase]);
            }
            beacon_phase = phase;
        }

        // A slow loop over the map, zooming from 0.4 to 2.6 and turning a little either way.
        float t = static_cast<float>(time);
        Vector2 target = {map_side * tile * (0.5f + 0.3f * std::cos(t * 0.05f)),
                          map_side * tile * (0.5f + 0.3f * std::sin(t * 0.07f))};
        Camera2D camera = {{width / 2.0f, height / 2.0f}, target, 12.0f * std::sin(t * 0.2f),
                           1.5f - 1.1f * std::sin(t * 0.3f)};
        set_camera(camera);
        glClearColor(0.05f, 0.05f, 0.08f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_tile_map(map, Vector2{0, 0});

        // The minimap in the top-right corner, under the window's own camera, with the view's
        // four corners mapped onto it.
        set_camera(Camera2D{});
        float left = width - minimap_side - minimap_margin, top = minimap_margin;
        draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{left + minimap_side / 2, top + minimap_side / 2},
                    Vector2{minimap_side + 4, minimap_side + 4}, Vector4{0.9f, 0.9f, 0.85f, 1});
        float scale = minimap_side / blocks;
        draw_sprite_mesh(minimap, MatrixMultiply(MatrixScale(scale, scale, 1), MatrixTranslate(left, top, 0)));
        Vector2 corners[4];
        const Vector2 screen[4] = {{0, 0}, {float(width), 0}, {float(width), float(height)}, {0, float(height)}};
        for (int i = 0; i < 4; i++) {
            Vector2 world = screen_to_world(camera, screen[i]);
            corners[i] = Vector2{left + world.x / (tile * block) * scale, top + world.y / (tile * block) * scale};
        }
        draw_polyline(corners, 4, 1.5f, Vector4{1, 0.9f, 0.2f, 1}, true);
        flush_batches();

        if (time - title_time >= 0.5) {
            FrameStats stats = frame_stats();
            char title[160];
            snprintf(title, sizeof title, "vantrel tile map: zoom %.2f, %u draw calls, %llu bytes uploaded",
                     static_cast<double>(camera.zoom), stats.draw_calls,
                     static_cast<unsigned long long>(stats.bytes_uploaded));
            glfwSetWindowTitle(window, title);
            title_time = time;
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    free_sprite_mesh(minimap);
    free_tile_map(map);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
