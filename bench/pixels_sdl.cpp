// The SDL2 peer of the pixel benchmark (scenes in pixels_peer.h), on SDL's OpenGL renderer set up
// as in sdl_peer.h: a streaming texture replaced whole with SDL_UpdateTexture every frame and
// drawn with SDL_RenderCopy (stream), or the texture drawn and the window read back with
// SDL_RenderReadPixels (readback). A frame is timed from the clear to glFinish, the present
// outside the clock.
#include "pixels_peer.h"
#include "sdl_peer.h"

int main(int argc, char **argv) {
    scene::Options options = pixels_peer::parse_options(argc, argv);
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer =
        sdl_peer::open_renderer("sdl pixels", pixels_peer::width, pixels_peer::height, &window);
    if (renderer == nullptr) {
        return 1;
    }
    auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    const std::vector<uint8_t> frames[2] = {pixels_peer::frame_pixels(0),
                                            pixels_peer::frame_pixels(1)};
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                          pixels_peer::side, pixels_peer::side);
    SDL_UpdateTexture(texture, nullptr, frames[0].data(), pixels_peer::side * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    std::vector<uint8_t> window_pixels(size_t(pixels_peer::width) * pixels_peer::height * 4);
    const bool stream = options.scene == "stream";
    const SDL_Rect box = {pixels_peer::left, pixels_peer::top, pixels_peer::side,
                          pixels_peer::side};
    int frame = 0;

    auto draw_frame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (stream) {
            SDL_UpdateTexture(texture, nullptr, frames[frame % 2].data(), pixels_peer::side * 4);
        }
        SDL_RenderCopy(renderer, texture, nullptr, &box);
        if (!stream) {
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, window_pixels.data(),
                                 pixels_peer::width * 4);
        }
        SDL_RenderFlush(renderer);
        finish();
        frame++;
    };
    std::vector<double> frame_ms = scene::time_frames(options, draw_frame, [&] {
        SDL_RenderPresent(renderer);
        SDL_PumpEvents();
    });
    sdl_peer::GlCounts counts = sdl_peer::counted(draw_frame);
    std::vector<uint8_t> pixels;
    for (auto [x, y] : pixels_peer::sample_points()) {
        uint8_t rgba[4];
        SDL_Rect one{x, y, 1, 1};
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ABGR8888, rgba, 4);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    pixels_peer::print_result("sdl", options, frame_ms, counts.draws, pixels);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
