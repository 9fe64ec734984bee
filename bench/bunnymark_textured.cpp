// The bunnymark through vantrel's textured renderer, to show what the sprite renderer buys: the
// same world (examples/bunnies.h), each bunny a draw_texture of a whole single-frame image, the
// four images cut from assets/bunnies.png (nearest filtering, like the example's sheet). Timed
// like vantrel-bunnymark: from the physics to glFinish after flush_batches, the swap outside.
#include "bunnies.h"
#include "bunnymark_peer.h"
#include "vantrel.h"


#include <vector>

int main(int argc, char **argv) {
    bunnymark_peer::Options options = bunnymark_peer::parse_options(argc, argv);
    bunnies::Random random = bunnies::Random::seeded(options.seed);
    std::vector<bunnies::Bunny> bunny_list;
    bunny_list.reserve(options.bunnies);
    for (uint64_t i = 0; i < options.bunnies; i++) {
        bunny_list.push_back(bunnies::spawn(&random));
    }

    // The same framebuffer as the sprite bunnymark's: no depth or stencil buffer.
    init_gl(4, 6);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow *window = create_window(800, 600, "vantrel bunnymark, textured");
    glfwSwapInterval(0);
    setup_textures();

    // One texture per frame of the sheet, read straight out of the sheet's rows.
    int width = 0, height = 0;
    uint8_t *pixels = bunnymark_peer::load_sheet(&width, &height);
    const int side = static_cast<int>(bunnies::bunny_side);
    GLuint frames[bunnies::frame_count];
    glCreateTextures(GL_TEXTURE_2D, bunnies::frame_count, frames);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    for (int f = 0; f < bunnies::frame_count; f++) {
        glTextureStorage2D(frames[f], 1, GL_RGBA8, side, side);
        glTextureSubImage2D(frames[f], 0, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels + f * side * 4);
        glTextureParameteri(frames[f], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(frames[f], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(frames[f], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(frames[f], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    stbi_image_free(pixels);

    struct Camera {
        Matrix view, projection;
    } camera = {MatrixTranspose(MatrixTranslate(0.0f, 0.0f, -3.0f)),
                MatrixTranspose(MatrixOrtho(0.0, bunnies::world_width, bunnies::world_height, 0.0,
                                            0.0, 1000.0))};
    GLuint camera_ubo = 0;
    glCreateBuffers(1, &camera_ubo);
    glNamedBufferStorage(camera_ubo, sizeof camera, &camera, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, camera_ubo);

    const float half = bunnies::bunny_side / 2;
    const Vector2 size{bunnies::bunny_side, bunnies::bunny_side};
    std::vector<double> frame_ms;
    for (uint64_t frame = 0; frame < bunnymark_peer::warmup_frames + options.frames; frame++) {
        double start = glfwGetTime();
        bunnies::move(bunny_list.data(), bunny_list.size(), &random);
        glClearColor(0.2f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (size_t i = 0; i < bunny_list.size(); i++) {
            const bunnies::Bunny &b = bunny_list[i];
            Vector4 tint{b.tint[0] / 255.0f, b.tint[1] / 255.0f, b.tint[2] / 255.0f,
                         b.tint[3] / 255.0f};
            draw_texture(frames[i % bunnies::frame_count], Vector2{b.x + half, b.y + half}, size,
                         tint);
        }
        flush_batches();
        glFinish();
        double end = glfwGetTime();
        if (frame >= bunnymark_peer::warmup_frames) {
            frame_ms.push_back((end - start) * 1000.0);
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    bunnymark_peer::print_summary(options.bunnies, frame_ms, frame_stats().draw_calls);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
