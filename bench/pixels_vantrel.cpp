// The vantrel peer of the pixel benchmark (scenes in pixels_peer.h): update_texture of the whole
// 512x512 texture and one sprite of it each frame (stream), or the sprite and read_pixels of the
// whole window (readback). A frame is timed from the clear to glFinish (read_pixels ends the
// readback frame and waits for the draw itself), the swap outside the clock.
#include "bench_support.h"
#include "pixels_peer.h"

int main(int argc, char **argv) {
    scene::Options options = pixels_peer::parse_options(argc, argv);
    GLFWwindow *window =
        bench::open_scene_window(pixels_peer::width, pixels_peer::height, "vantrel pixels");
    setup_sprites();
    const std::vector<uint8_t> frames[2] = {pixels_peer::frame_pixels(0),
                                            pixels_peer::frame_pixels(1)};
    GLuint texture = create_texture(pixels_peer::side, pixels_peer::side, frames[0].data());
    set_texture_filter(texture, FILTER_NEAREST);
    std::vector<uint8_t> window_pixels(size_t(pixels_peer::width) * pixels_peer::height * 4);
    const bool stream = options.scene == "stream";
    int frame = 0;

    auto draw_frame = [&] {
        bench::upload_camera();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (stream) {
            update_texture(texture, 0, 0, pixels_peer::side, pixels_peer::side,
                           frames[frame % 2].data());
        }
        const float s = pixels_peer::side;
        draw_sprite(texture, Rect{0, 0, s, s},
                    Vector2{pixels_peer::left + s / 2, pixels_peer::top + s / 2}, Vector2{s, s},
                    Vector4{1, 1, 1, 1});
        if (!stream) {
            read_pixels(0, 0, pixels_peer::width, pixels_peer::height, window_pixels.data());
        }
        flush_batches();
        glFinish();
        frame++;
    };
    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        glfwSwapBuffers(window);
        glfwPollEvents();
    });
    draw_frame();
    uint32_t draws = frame_stats().draw_calls;
    std::vector<uint8_t> pixels;
    for (auto [x, y] : pixels_peer::sample_points()) {
        uint8_t rgba[4];
        read_pixels(x, y, 1, 1, rgba);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    pixels_peer::print_result("vantrel", options, frame_ms, draws, pixels);
    free_texture(texture);
    glfwTerminate();
    return 0;
}
