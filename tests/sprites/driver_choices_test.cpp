// The software rasteriser's choices against a GPU's (VANTREL_DRIVER=software and hardware, both on
// llvmpipe): one frame of everything that draws through sprite runs, set up each way, must come
// out the same to the byte, and each way must really have taken its own path.
#include "gl.h"
#include "gl_calls.h"
#include "harness.h"
#include "image_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// What one frame drew and how: the window's pixels, the glFlush calls, and the programs the
// sprite draws (glMultiDrawArrays) were made with.
struct Frame {
    std::vector<uint8_t> pixels;
    size_t flushes = 0;
    std::set<std::string> sprite_programs;
    uint32_t full_breaks = 0; // draws ended at the batch's capacity or, there, a shapes' draw's
};

class DriverChoices : public vt::GlStateTest {
  protected:
    DriverChoices() : sprite_batch_(sprite_batch) {
        const char *now = std::getenv("VANTREL_DRIVER");
        had_setting_ = now != nullptr;
        setting_ = now != nullptr ? now : "";
    }
    ~DriverChoices() override {
        sprite_batch = sprite_batch_;
        if (had_setting_) {
            setenv("VANTREL_DRIVER", setting_.c_str(), 1);
        } else {
            unsetenv("VANTREL_DRIVER");
        }
    }

    // A 16x16 sheet of colour and alpha gradients, linear filtering as load_texture sets it, so
    // every pixel between texel centres depends on how the texture coordinates were interpolated.
    static GLuint gradient() {
        static GLuint texture = 0;
        if (texture == 0) {
            std::vector<uint8_t> rgba;
            for (int y = 0; y < 16; y++) {
                for (int x = 0; x < 16; x++) {
                    rgba.insert(rgba.end(), {uint8_t(x * 17), uint8_t(y * 17),
                                             uint8_t((x ^ y) * 17), uint8_t(255 - x * 8)});
                }
            }
            std::string path = vt::make_temp_dir("driver_choices") + "/gradient.png";
            vt::write_file(path, vt::png_file(16, 16, vt::png_rgba, rgba));
            testing::internal::CaptureStdout();
            texture = load_texture(path.c_str());
            testing::internal::GetCapturedStdout();
        }
        return texture;
    }

    // A turn by `angle` radians about the origin (clockwise on screen, y down).
    static Matrix turn(float angle) {
        Matrix m = MatrixIdentity();
        m.m0 = std::cos(angle), m.m4 = -std::sin(angle);
        m.m1 = std::sin(angle), m.m5 = std::cos(angle);
        return m;
    }

    // The frame, with the sprite batch set up afresh under `setting`.
    Frame frame_under(const char *setting) {
        setenv("VANTREL_DRIVER", setting, 1);
        testing::internal::CaptureStdout();
        setup_sprites();
        static FontFace *font = load_font(TEST_FONT, 23.5f);
        static RenderTarget target = create_render_target(128, 96);
        // A camera block of the test's own, as a program uploads it: the window's mapping, moved.
        static GLuint own_block = [] {
            Matrix camera[2] = {MatrixTranspose(MatrixTranslate(3.5f, -2.25f, -3.0f)),
                                MatrixTranspose(MatrixOrtho(0.0, 800, 600, 0.0, 0.0, 1000.0))};
            GLuint buffer = 0;
            glCreateBuffers(1, &buffer);
            glNamedBufferStorage(buffer, sizeof camera, camera, 0);
            return buffer;
        }();
        testing::internal::GetCapturedStdout();
        glClearColor(0.05f, 0.1f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        Frame frame;
        {
            vt::GlCallRecorder recorder;
            draw_scene(font, target, own_block);
            flush_batches();
            frame.flushes = recorder.count("glFlush");
            frame.full_breaks = frame_stats().breaks.full;
            std::string program = "0";
            for (const std::string &call : recorder.calls) {
                if (call.rfind("glUseProgram(", 0) == 0) {
                    program = call.substr(13, call.size() - 14);
                }
                if (call.rfind("glMultiDrawArrays(", 0) == 0 &&
                    call.compare(call.size() - 3, 3, " 0)") != 0) {
                    frame.sprite_programs.insert(program);
                }
            }
        }
        frame.pixels.resize(800 * 600 * 4);
        glFinish();
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        return frame;
    }

    // White and tinted runs, solid shapes and text, at fractions of a pixel, scaled, rotated and
    // blended, under the library's camera (straight and turned, into the window and a target)
    // and under a program's own block; more than 2048 sprites, so the pipeline flushes come.
    static void draw_scene(FontFace *font, const RenderTarget &target, GLuint own_block) {
        const Vector4 white = {1, 1, 1, 1};
        GLuint sheet = gradient();
        // The program's own block first: set_camera then draws what it holds.
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, own_block);
        for (int i = 0; i < 8; i++) {
            if (i == 4) {
                draw_sprite(0, Rect{}, Vector2{200.5f, 575.5f}, Vector2{300, 9},
                            Vector4{0, 0, 0, 0.5f});
            }
            draw_sprite(sheet, Rect{0, 0, 16, 16}, Vector2{60.0f + 40.3f * i, 560.4f},
                        Vector2{33.3f, 27.7f}, i < 4 ? white : Vector4{0.3f, 0.7f, 1, 0.9f});
        }
        set_camera(Camera2D{});
        for (int i = 0; i < 12; i++) {
            draw_sprite(sheet, Rect{0.5f * i, 0, 9.25f, 16}, Vector2{40.3f + 61.7f * i, 40.6f},
                        Vector2{57.1f, 43.9f}, white);
        }
        for (int i = 0; i < 12; i++) {
            Matrix m = MatrixMultiply(MatrixMultiply(MatrixScale(50, 30, 1), turn(0.37f * i)),
                                      MatrixTranslate(45.5f + 62 * i, 110.25f, 0));
            draw_sprite_trans(sheet, Rect{2, 3, 11, -10}, m, Vector4{1, 0.6f, 0.3f, 0.8f});
        }
        draw_circle(Vector2{100.5f, 200.25f}, 37.3f, Vector4{0.2f, 0.9f, 0.4f, 0.6f});
        draw_line(Vector2{20, 260}, Vector2{780, 171.5f}, 5.5f, Vector4{1, 1, 1, 1});
        const Vector2 star[5] = {{300, 160}, {340, 190}, {330, 240}, {270, 240}, {260, 190}};
        draw_polygon(star, 5, Vector4{0.9f, 0.2f, 0.7f, 0.5f});
        draw_text(font, "Software, or hardware? fi ffl AVA", Vector2{380.4f, 180.7f}, white);
        Matrix turned = MatrixMultiply(turn(0.3f), MatrixTranslate(420, 230, 0));
        draw_text_trans(font, "turned text", turned, Vector4{1, 0.8f, 0.2f, 1});
        // A translucent one-pixel zigzag of 900 points: more pieces than one shapes' draw holds
        // on a software rasteriser, so its draws end there and nowhere on the other side.
        std::vector<Vector2> zigzag;
        for (int i = 0; i < 900; i++) {
            zigzag.push_back(Vector2{20.3f + 0.84f * i, i % 2 == 0 ? 470.2f : 520.7f});
        }
        draw_polyline(zigzag.data(), static_cast<uint32_t>(zigzag.size()), 1.0f,
                      Vector4{0.4f, 0.9f, 1, 0.6f}, false);

        set_blend_mode(BLEND_ADD);
        for (int i = 0; i < 3000; i++) {
            draw_sprite(0, Rect{}, Vector2{float(10 + i % 100 * 7.9f), float(290 + i / 100 * 3.1f)},
                        Vector2{3.5f, 2.5f}, Vector4{0.01f * (i % 97), 0.3f, 0.5f, 0.4f});
        }
        set_blend_mode(BLEND_ALPHA);

        set_camera(Camera2D{Vector2{600, 450}, Vector2{40, 30}, 17.0f, 1.7f});
        for (int i = 0; i < 6; i++) {
            draw_sprite(sheet, Rect{0, 0, 16, 16}, Vector2{-40.0f + 17.3f * i, 10.0f * i},
                        Vector2{21, 13}, i % 2 == 0 ? white : Vector4{0.5f, 1, 1, 1});
        }

        set_camera(Camera2D{});
        begin_render_target(&target);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_sprite(sheet, Rect{0, 0, 16, 16}, Vector2{40.5f, 30.5f}, Vector2{70.3f, 50.1f}, white);
        draw_circle(Vector2{90, 60}, 25.5f, Vector4{1, 0.3f, 0.1f, 0.7f});
        end_render_target();
        Matrix placed = MatrixMultiply(MatrixMultiply(MatrixScale(160, 120, 1), turn(-0.2f)),
                                       MatrixTranslate(640, 500, 0));
        draw_sprite_trans(target.texture, Rect{0, 0, 128, 96}, placed, white);
    }

  private:
    Batch *sprite_batch_;
    bool had_setting_ = false;
    std::string setting_;
};

// Faults: a choice that changes pixels (an affine program under a camera that is not affine, a
// white-run program that drops a tint, a flush that loses or reorders a run), a choice not made
// where its side asks for it, or one made where the other side forbids it.
TEST_F(DriverChoices, SoftwareAndHardwareChoicesDrawTheSamePixels) {
    Frame software = frame_under("software");
    Frame hardware = frame_under("hardware");

    // Each side took its own path: llvmpipe's flushes, and its white-run, solid-run and affine
    // programs beside the tinted one, against no flush and the tinted program alone; the smooth
    // shapes' programs draw on both: the one for any kind (the circle and the line in one run),
    // the one for boxes alone (the circle in the render target) and the one for strokes' pieces
    // (the zigzag), which only llvmpipe's side draws 512 records at a time.
    EXPECT_GT(software.flushes, 0u);
    EXPECT_EQ(hardware.flushes, 0u);
    EXPECT_GE(software.full_breaks, 1u) << "the zigzag's pieces in draws of 512";
    EXPECT_EQ(hardware.full_breaks, 0u);
    EXPECT_EQ(hardware.sprite_programs.size(), 4u) << "the tinted program and the shapes' three";
    EXPECT_EQ(software.sprite_programs.size(), hardware.sprite_programs.size() + 5)
        << "tinted, white and solid, with and without perspective";

    // A frame worth comparing: many colours, from the gradients filtered and blended.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < software.pixels.size(); i += 4) {
        colours.insert(software.pixels[i] | software.pixels[i + 1] << 8 |
                       software.pixels[i + 2] << 16);
    }
    EXPECT_GT(colours.size(), 1000u);

    size_t differing = 0, first = software.pixels.size();
    for (size_t i = 0; i < software.pixels.size(); i += 4) {
        if (std::memcmp(&software.pixels[i], &hardware.pixels[i], 4) != 0) {
            differing++;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(differing, 0u) << "the first at x " << first / 4 % 800 << ", " << first / 4 / 800
                             << " rows from the bottom";
}

} // namespace
