// The vantrel peer of the mesh benchmark (scenes in meshes_peer.h). Forms: static --form mesh
// (one sprite mesh, made once, drawn every frame) or queued (draw_sprite for every sprite every
// frame); tile-map --form map (draw_tile_map under set_camera) or sprites (the program culls the
// map itself and queues only the visible tiles with draw_sprite, under the same camera). A frame
// is timed from the clear to glFinish after flush_batches, the swap outside the clock. Besides the
// frame times it reports frame_stats' bytes uploaded and, with every GL draw, upload and bind
// stubbed, the library's own CPU time per frame (INFO lines).
#include "bench_support.h"
#include "meshes_peer.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

GLuint texture_of(int side, const std::vector<uint8_t> &rgba) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, side, side);
    glTextureSubImage2D(texture, 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // SDL2 samples nearest by default; the peers filter alike.
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

constexpr Vector4 white = {1, 1, 1, 1};

} // namespace

int main(int argc, char **argv) {
    meshes_peer::Options options = meshes_peer::parse_options(argc, argv);
    bool is_static = options.scene == "static";
    if (is_static ? options.form != "mesh" && options.form != "queued"
                  : options.form != "map" && options.form != "sprites") {
        fprintf(stderr, "--form must be mesh or queued (static), map or sprites (tile-map)\n");
        return 2;
    }
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    GLFWwindow *window = bench::open_scene_window(meshes_peer::width, meshes_peer::height, "vantrel-bench-meshes");
    setup_sprites();

    std::vector<meshes_peer::StaticSprite> sprites;
    SpriteMesh *mesh = nullptr;
    TileMap *map = nullptr;
    GLuint texture = 0;
    const float cell = scene::sheet_cell, tile = meshes_peer::tile_side;
    auto cell_region = [](int c) {
        return Rect{float(c % scene::sheet_columns * scene::sheet_cell),
                    float(c / scene::sheet_columns * scene::sheet_cell), scene::sheet_cell, scene::sheet_cell};
    };
    auto tile_region = [](int t) {
        return Rect{float(t % meshes_peer::tile_sheet_columns * meshes_peer::tile_side),
                    float(t / meshes_peer::tile_sheet_columns * meshes_peer::tile_side),
                    meshes_peer::tile_side, meshes_peer::tile_side};
    };
    if (is_static) {
        texture = texture_of(scene::sheet_side, meshes_peer::sheet_pixels());
        sprites = meshes_peer::static_sprites(options.n);
        if (options.form == "mesh") {
            mesh = create_sprite_mesh(texture);
            for (const meshes_peer::StaticSprite &s : sprites) {
                mesh_add_sprite(mesh, cell_region(s.cell), Vector2{s.left + cell / 2, s.top + cell / 2},
                                Vector2{cell, cell}, white);
            }
        }
    } else {
        texture = texture_of(meshes_peer::tile_sheet_side, meshes_peer::tile_sheet_pixels());
        if (options.form == "map") {
            map = create_tile_map(texture, Vector2{tile, tile}, meshes_peer::map_side, meshes_peer::map_side);
            for (int row = 0; row < meshes_peer::map_side; row++) {
                for (int column = 0; column < meshes_peer::map_side; column++) {
                    set_tile(map, column, row, meshes_peer::tile_at(column, row));
                }
            }
        }
    }

    int frame = 0;
    meshes_peer::View view = meshes_peer::view_at(0);
    auto draw_frame = [&] {
        view = meshes_peer::view_at(frame++);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (is_static) {
            set_camera(Camera2D{});
            if (mesh != nullptr) {
                draw_sprite_mesh(mesh, MatrixIdentity());
            } else {
                for (const meshes_peer::StaticSprite &s : sprites) {
                    draw_sprite(texture, cell_region(s.cell), Vector2{s.left + cell / 2, s.top + cell / 2},
                                Vector2{cell, cell}, white);
                }
            }
        } else {
            set_camera(Camera2D{{meshes_peer::width / 2.0f, meshes_peer::height / 2.0f},
                                {view.target_x, view.target_y}, 0.0f, view.zoom});
            if (map != nullptr) {
                draw_tile_map(map, Vector2{0, 0});
            } else {
                meshes_peer::TileRange r = meshes_peer::visible_tiles(view);
                for (int row = r.first_row; row < r.end_row; row++) {
                    for (int column = r.first_column; column < r.end_column; column++) {
                        draw_sprite(texture, tile_region(meshes_peer::tile_at(column, row)),
                                    Vector2{(column + 0.5f) * tile, (row + 0.5f) * tile}, Vector2{tile, tile},
                                    white);
                    }
                }
            }
        }
        flush_batches();
    };

    std::vector<double> frame_ms = scene::time_frames(options, [&] {
        draw_frame();
        glFinish();
    }, [&] {
        glfwSwapBuffers(window);
        glfwPollEvents();
    });
    FrameStats stats = frame_stats();

    // The library alone: the same frames with every draw, upload and bind reaching empty
    // functions, timed on the thread's CPU clock (the median of the measured frames).
    std::vector<double> cpu_us;
    {
        bench::GlStubs stubs(true);
        for (int i = 0; i < options.frames; i++) {
            double start = meshes_peer::thread_cpu_us();
            draw_frame();
            cpu_us.push_back(meshes_peer::thread_cpu_us() - start);
        }
    }
    std::sort(cpu_us.begin(), cpu_us.end());
    frame -= options.frames + 1;
    draw_frame();
    glFinish();
    std::vector<uint8_t> pixels;
    for (auto [x, y] : meshes_peer::sample_points(options, view)) {
        uint8_t rgba[4];
        glReadPixels(x, meshes_peer::height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    printf("INFO bytes_uploaded=%llu\n", static_cast<unsigned long long>(stats.bytes_uploaded));
    printf("INFO library_cpu_us=%.1f\n", cpu_us[cpu_us.size() / 2]);
    scene::print_result("vantrel", options, frame_ms, stats.draw_calls, 0, pixels);
    free_sprite_mesh(mesh);
    free_tile_map(map);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
