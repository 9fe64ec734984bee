// The vantrel peer of the canvas benchmark (scenes in canvas_peer.h): additive particles with
// BLEND_ADD; the bunnymark into a render target at half size, the target scaled to the window;
// the opaque fill from an RGBA8 texture (--form rgba: the library cannot know its texels are
// opaque, so it blends) or from an RGB8 one (--form rgb: an opaque run, drawn with blending off,
// the same pixels). A frame is timed from the camera to glFinish
// after flush_batches, the swap outside the clock; the draw calls are frame_stats'.
#include "bench_support.h"
#include "bunnymark_peer.h"
#include "canvas_peer.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The source is always four bytes a texel, whatever the storage: with GL_RGB8 the upload drops the
// alpha byte. The upload copies the texels, so the caller may free them on return, and the caller
// owns the texture.
GLuint texture_of(int width, int height, const uint8_t *rgba, GLenum format = GL_RGBA8) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, format, width, height);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // SDL2 samples nearest by default; the peers filter alike.
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// Maps bytes 0 to 255 onto 0.0 to 1.0, so 51 becomes 0.2.
Vector4 tint_of(const uint8_t rgba[4]) {
    return Vector4{rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

} // namespace

int main(int argc, char **argv) {
    canvas_peer::Options options = canvas_peer::parse_options(argc, argv);
    // Relative paths from here on resolve against the source directory, wherever the program was
    // started.
    if (chdir(VANTREL_SOURCE_DIR) != 0) {
        perror(VANTREL_SOURCE_DIR);
        return 1;
    }
    GLFWwindow *window = bench::open_scene_window(canvas_peer::width, canvas_peer::height, "vantrel-bench-canvas");
    setup_sprites();

    std::vector<canvas_peer::Particle> particles;
    std::vector<bunnies::Bunny> bunny_list;
    // One generator with a fixed seed serves both the spawning and the moving of the bunnies, so a
    // run with the same count and number of frames repeats the same positions.
    bunnies::Random random = bunnies::Random::seeded(bunnies::default_seed);
    scene::Scene fill;
    GLuint texture = 0;
    RenderTarget target = {};
    Rect frames[bunnies::frame_count];
    // Scene names are told apart three times: here, in draw_frame and before the readback. In
    // each, a name that matches neither test counts as the opaque fill, so the three must be
    // changed together.
    if (options.scene == "particles") {
        particles = canvas_peer::particles(options.n);
        std::vector<uint8_t> spot = canvas_peer::spot_pixels();
        texture = texture_of(canvas_peer::spot_side, canvas_peer::spot_side, spot.data());
    } else if (options.scene == "target-bunnies") {
        int width = 0, height = 0;
        uint8_t *pixels = bunnymark_peer::load_sheet(&width, &height);
        texture = texture_of(width, height, pixels);
        stbi_image_free(pixels);
        // The animation frames lie side by side in the sheet's top row, so frame 2 starts two
        // bunny sides from the left.
        for (int f = 0; f < bunnies::frame_count; f++) {
            frames[f] = Rect{bunnies::bunny_side * f, 0, bunnies::bunny_side, bunnies::bunny_side};
        }
        for (int i = 0; i < options.n; i++) {
            bunny_list.push_back(bunnies::spawn(&random));
        }
        target = create_render_target(canvas_peer::target_width, canvas_peer::target_height);
        glTextureParameteri(target.texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(target.texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        fill = canvas_peer::opaque_fill();
        std::vector<uint8_t> rgba(scene::texture_side * scene::texture_side * 4);
        // Every texel gets the colour of index 0, so the whole fill has one colour.
        for (size_t p = 0; p < rgba.size(); p += 4) {
            scene::texture_colour(0, &rgba[p]);
        }
        texture = texture_of(scene::texture_side, scene::texture_side, rgba.data(),
                             options.form == "rgb" ? GL_RGB8 : GL_RGBA8);
    }

    // Captures by reference and works on the live lists. In the bunny scene each call also
    // advances the simulation by one step, so no two calls need give the same picture; the other
    // scenes redraw the same sprites.
    auto draw_frame = [&] {
        set_camera(Camera2D{});
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (options.scene == "particles") {
            set_blend_mode(BLEND_ADD);
            const Vector2 size{float(canvas_peer::spot_side), float(canvas_peer::spot_side)};
            const Rect region{0, 0, float(canvas_peer::spot_side), float(canvas_peer::spot_side)};
            for (const canvas_peer::Particle &p : particles) {
                // Particles store their top left corner while draw_sprite is given the centre,
                // hence the added half size. The other scenes convert alike.
                draw_sprite(texture, region, Vector2{p.left + size.x / 2, p.top + size.y / 2}, size,
                            tint_of(p.rgba));
            }
            // Goes back to alpha blending so that the additive mode does not outlast the
            // particles.
            set_blend_mode(BLEND_ALPHA);
        } else if (options.scene == "target-bunnies") {
            // The move happens inside the frame, so its CPU time is part of what is measured.
            bunnies::move(bunny_list.data(), bunny_list.size(), &random);
            begin_render_target(&target);
            // Bunnies keep window coordinates and the 0.5 scale fits them to the smaller target:
            // one at x 400 lands at x 200.
            set_camera(Camera2D{{0, 0}, {0, 0}, 0.0f, 0.5f});
            glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            const Vector2 half{bunnies::bunny_side / 2, bunnies::bunny_side / 2};
            const Vector2 size{bunnies::bunny_side, bunnies::bunny_side};
            for (size_t i = 0; i < bunny_list.size(); i++) {
                const bunnies::Bunny &b = bunny_list[i];
                // The frame follows from the index in the list, so a bunny keeps its picture from
                // one frame to the next.
                draw_sprite(texture, frames[i % bunnies::frame_count], Vector2{b.x + half.x, b.y + half.y},
                            size, tint_of(b.tint));
            }
            end_render_target();
            // The target is placed in window pixels; under the 0.5 scale it would cover only a
            // quarter of the window.
            set_camera(Camera2D{});
            draw_sprite(target.texture, Rect{0, 0, float(target.width), float(target.height)},
                        Vector2{canvas_peer::width / 2.0f, canvas_peer::height / 2.0f},
                        Vector2{float(canvas_peer::width), float(canvas_peer::height)}, Vector4{1, 1, 1, 1});
        } else {
            const Rect region{0, 0, float(scene::texture_side), float(scene::texture_side)};
            for (const scene::Quad &q : fill.quads) {
                draw_sprite(texture, region, Vector2{q.left + q.side / 2, q.top + q.side / 2},
                            Vector2{q.side, q.side}, Vector4{1, 1, 1, 1});
            }
        }
        // The queued sprites must reach GL before glFinish, which then waits for the GPU to
        // complete them. In the other order the wait would miss whatever was still queued.
        flush_batches();
        glFinish();
    };

    std::vector<double> frame_ms = canvas_peer::timed_frames(options, draw_frame, [&] {
        glfwSwapBuffers(window);
        glfwPollEvents();
    });
    // The sprites last drawn, as the window shows them after one more frame.
    draw_frame();
    uint32_t draws = frame_stats().draw_calls;
    std::vector<std::pair<float, float>> corners;
    float side = 0;
    if (options.scene == "particles") {
        for (const canvas_peer::Particle &p : particles) corners.push_back({p.left, p.top});
        side = canvas_peer::spot_side;
    } else if (options.scene == "target-bunnies") {
        // draw_frame moves the bunnies before it draws them, so these positions are the ones just
        // drawn.
        for (const bunnies::Bunny &b : bunny_list) corners.push_back({b.x, b.y});
        side = bunnies::bunny_side;
    } else {
        for (const scene::Quad &q : fill.quads) corners.push_back({q.left, q.top});
        // One side serves for all the corners, taken from the first quad; an empty fill gives 0.
        side = fill.quads.empty() ? 0 : fill.quads[0].side;
    }
    std::vector<uint8_t> pixels;
    for (auto [x, y] : canvas_peer::sample_points(corners, side)) {
        uint8_t rgba[4];
        // Sample points count rows from the top and GL counts them from the bottom, so y 0 reads
        // row height - 1. The frame drawn last has not been swapped, so it is still in the back
        // buffer, which a swap would leave undefined.
        glReadPixels(x, canvas_peer::height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        pixels.insert(pixels.end(), rgba, rgba + 4);
    }
    canvas_peer::print_result("vantrel", options, frame_ms, draws, pixels);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
