// Paragraphs on one screen: the same text wrapped in boxes of each alignment (left, centre,
// right, justified), a line mixing Arabic and English in display order, a Chinese name and an
// emoji drawn from fallback fonts, and a Japanese line wrapping between ideographs. Run it from
// the repository root; the fonts are Debian's fonts-dejavu-core, fonts-noto-cjk and
// fonts-noto-color-emoji. Escape closes it.
#include "vantrel.h"

#include <cstdio>

static const char dejavu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
static const char noto_cjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
static const char noto_emoji[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

int main() {
    // Window: 800x600, one unit per pixel, y down.
    GLFWwindow *window = create_window(800, 600, "vantrel paragraphs");
    enable_debug_output();
    setup_sprites();

    // A Latin font with fallbacks: Noto Sans CJK's Japanese face (face 0 of its collection) for
    // what DejaVu lacks, then the colour emoji.
    FontFace *body = load_font(dejavu, 16);
    FontFace *title = load_font(dejavu, 20);
    add_fallback_font(body, load_font_face(noto_cjk, 0, 16));
    add_fallback_font(body, load_font(noto_emoji, 16));

    const Vector4 ink = {0.1f, 0.1f, 0.12f, 1.0f}, paper = {0.96f, 0.95f, 0.9f, 1.0f};
    const Vector4 shade = {0.8f, 0.87f, 0.95f, 1.0f}, accent = {0.7f, 0.2f, 0.1f, 1.0f};
    const char story[] = "Paragraphs wrap at the last break the Unicode rules allow that still "
                         "fits, so a long URL like https://example.org/a/very/long/path breaks "
                         "after a slash. \xf0\x9f\x8c\x9f";
    const char *names[4] = {"ALIGN_LEFT", "ALIGN_CENTRE", "ALIGN_RIGHT", "ALIGN_JUSTIFY"};
    const TextAlign aligns[4] = {ALIGN_LEFT, ALIGN_CENTRE, ALIGN_RIGHT, ALIGN_JUSTIFY};

    while (!glfwWindowShouldClose(window)) {
        if (glfwGetKey(window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        set_camera(Camera2D{});
        glClearColor(paper.x, paper.y, paper.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        // Four boxes 360 px wide: a solid sprite the paragraph's measured height, then the text.
        for (int i = 0; i < 4; i++) {
            Vector2 at = {20.0f + 390.0f * static_cast<float>(i % 2),
                          20.0f + 170.0f * static_cast<float>(i / 2)};
            TextBox box = {360.0f, aligns[i], 1.1f};
            draw_text(title, names[i], at, accent);
            at.y += 28.0f;
            ParagraphSize size = measure_paragraph(body, story, box);
            draw_sprite(0, Rect{0, 0, 1, 1}, Vector2{at.x + box.width / 2, at.y + size.size.y / 2},
                        Vector2{box.width, size.size.y}, shade);
            draw_paragraph(body, story, at, box, ink);
        }

        // Right-to-left inside left-to-right, reordered per line; digits stay left to right.
        draw_paragraph(title,
                       "Arabic: \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84"
                       "\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85 (hello, world) 2026",
                       Vector2{20, 380}, TextBox{0, ALIGN_LEFT, 0}, ink);
        // Fallbacks through draw_text too: a name in Japanese and an emoji.
        draw_text(body, "Player \xe5\xb1\xb1\xe7\x94\xb0\xe5\xa4\xaa\xe9\x83\x8e joined \xf0\x9f\x8e\x89",
                  Vector2{20, 420}, ink);
        // Japanese wraps between ideographs, never before its closing punctuation.
        draw_paragraph(body,
                       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xaf\xe5\x8d\x98\xe8\xaa\x9e"
                       "\xe3\x81\xae\xe9\x96\x93\xe3\x81\xab\xe7\xa9\xba\xe7\x99\xbd\xe3\x82\x92"
                       "\xe7\xbd\xae\xe3\x81\x8b\xe3\x81\xaa\xe3\x81\x84\xe3\x81\x8c\xe3\x80\x81"
                       "\xe6\x96\x87\xe5\xad\x97\xe3\x81\xae\xe9\x96\x93\xe3\x81\xa7\xe6\x8a\x98"
                       "\xe3\x82\x8a\xe8\xbf\x94\xe3\x81\x9b\xe3\x82\x8b\xe3\x80\x82",
                       Vector2{20, 460}, TextBox{250, ALIGN_LEFT, 0}, ink);

        // Figures from the library's own counters.
        char stats[64];
        snprintf(stats, sizeof stats, "%u draw calls last frame", frame_stats().draw_calls);
        draw_text(body, stats, Vector2{20.0f, 570.0f}, ink);

        flush_batches();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
