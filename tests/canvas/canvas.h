// What the canvas tests share: a fixture with every renderer set up, the identity camera and a
// black window; solid sprites; and pixels read back from the window or from a render target.
#pragma once

#include "gl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace canvas_test {

struct Rgba {
    int r, g, b, a;
};
inline std::ostream &operator<<(std::ostream &out, Rgba c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
inline bool near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// The window's pixel at (x, y) from the top. Its alpha reads as 255: the window's framebuffer
// need have no alpha bits, so only targets' alpha is compared.
inline Rgba window_pixel(int x, int y) {
    std::vector<uint8_t> p = vt::read_pixel(x, y);
    return Rgba{p[0], p[1], p[2], 255};
}

// A render target's texels, rows as sprites show them: row 0 is the top.
struct Texels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgba at(int x, int y) const {
        const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
};
inline Texels texels_of(const RenderTarget &target) {
    Texels t{target.width, target.height, std::vector<uint8_t>(size_t(target.width) * target.height * 4)};
    glFinish();
    glGetTextureImage(target.texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(t.rgba.size()),
                      t.rgba.data());
    return t;
}

// A render target, its "Created" log line kept out of the test's output; filtered nearest.
inline RenderTarget quiet_target(int width, int height) {
    testing::internal::CaptureStdout();
    RenderTarget target = create_render_target(width, height);
    testing::internal::GetCapturedStdout();
    glTextureParameteri(target.texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(target.texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return target;
}

// An 8x8 target begun and cleared to dst: one pixel to blend into, alpha included.
inline RenderTarget begun_target_at(const float dst[4]) {
    RenderTarget target = quiet_target(8, 8);
    begin_render_target(&target);
    glClearColor(dst[0], dst[1], dst[2], dst[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return target;
}

// A solid sprite (texture 0) of that colour, centred on the position.
inline void solid_sprite(Vector2 position, Vector2 size, Vector4 colour) {
    draw_sprite(0, Rect{0, 0, 1, 1}, position, size, colour);
}

class Canvas : public vt::GlStateTest {
  protected:
    static void SetUpTestSuite() {
        if (quad_batch == nullptr) setup_quads();
        if (texture_quad_batch == nullptr) setup_textures();
        if (sprite_batch == nullptr) setup_sprites();
    }
    void SetUp() override {
        flush_batches();
        set_camera(Camera2D{});
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // What a test changed of the canvas goes back for the next one.
    ~Canvas() override {
        flush_batches();
        set_blend_mode(BLEND_ALPHA);
        clear_clip();
    }
};

} // namespace canvas_test
