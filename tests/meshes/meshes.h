// What the mesh and tile map tests share: a fixture with every renderer set up, the test camera
// and a black window, put back afterwards; textures made in memory; whole frames read back.
#pragma once

#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mesh_test {

constexpr Vector4 white = {1.0f, 1.0f, 1.0f, 1.0f};

// The blend mode and the clip are the canvas's own globals, put back here after each test.
class Meshes : public vt::GlStateTest {
  protected:
    Meshes() : sprite_batch_(sprite_batch) {
        setup_quads();
        setup_textures();
        setup_sprites();
        vt::upload_test_camera();
        clear_window();
    }
    ~Meshes() override {
        set_blend_mode(BLEND_ALPHA);
        clear_clip();
        flush_batches();
        vt::upload_test_camera();
        sprite_batch = sprite_batch_;
    }
    static void clear_window() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

  private:
    Batch *sprite_batch_;
};

// An RGBA8 texture of one level from rows top to bottom, filtered as asked, clamped to its edges.
inline GLuint make_texture(int width, int height, const std::vector<uint8_t> &rgba, GLenum filter) {
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// A rectangle of the window's back buffer, RGB, rows from the top.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
inline Frame read_frame(int x, int y, int width, int height) {
    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(vt::test_window(), &fb_width, &fb_height);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, fb_height - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    Frame frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (int row = 0; row < height; row++) {
        for (int column = 0; column < width; column++) {
            const uint8_t *p = &rgba[(static_cast<size_t>(height - 1 - row) * width + column) * 4];
            uint8_t *q = &frame.rgb[(static_cast<size_t>(row) * width + column) * 3];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    return frame;
}
inline Frame read_window() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(vt::test_window(), &width, &height);
    return read_frame(0, 0, width, height);
}

// Where two frames first differ, for a failure message; "" when they are equal.
std::string first_difference(const Frame &a, const Frame &b);

} // namespace mesh_test
