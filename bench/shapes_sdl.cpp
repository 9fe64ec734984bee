// The SDL2 peer of the shape benchmark: the same scenes through SDL's 2D renderer on its OpenGL
// driver (batching on, vsync off), timed from the clear to glFinish with the present outside the
// clock, in SDL2's best form for each. Forms: drawline (SDL_RenderDrawLineF per line, SDL's own
// one-pixel lines), drawlines (one SDL_RenderDrawLinesF for the plot), geometry (one
// SDL_RenderGeometry for the whole scene: a quad a line or plot segment, a fan a circle, a ring of
// quads an outline, rim points from a table of the same --segments vantrel uses).
#include "sdl_peer.h"
#include "shapes_scene.h"

#include <map>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What draw_frame needs from one frame to the next. main fills the rim tables and finish before
// the first frame; vertices and indices are rebuilt in each.
struct Peer {
    SDL_Renderer *renderer;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<float> rim_x, rim_y; // the unit circle at the segment count
    std::map<int, std::vector<float>> rims; // x, y pairs by segment count, for mixed radii
    void (*finish)();
};

SDL_Color colour_of(const uint8_t rgba[4]) {
    return SDL_Color{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// A thick segment as a quad centred on it, square ends, two indexed triangles.
void append_segment(Peer *peer, float x0, float y0, float x1, float y1, float thickness,
                    SDL_Color colour) {
    // The two ends must differ, since the normal is divided by the length. The scenes see to that:
    // lines are at least 20 px long and plot points step about 0.078 px in x.
    float dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
    // The unit normal scaled to half the thickness. From (0,0) to (10,0) with thickness 2 it is
    // (0,1), so the corners are (0,1), (10,1), (10,-1) and (0,-1).
    float nx = -dy / length * 0.5f * thickness, ny = dx / length * 0.5f * thickness;
    // Taken before the corners are pushed: indices count from the start of the buffer all shapes
    // share.
    int base = static_cast<int>(peer->vertices.size());
    peer->vertices.push_back(SDL_Vertex{{x0 + nx, y0 + ny}, colour, {0, 0}});
    peer->vertices.push_back(SDL_Vertex{{x1 + nx, y1 + ny}, colour, {0, 0}});
    peer->vertices.push_back(SDL_Vertex{{x1 - nx, y1 - ny}, colour, {0, 0}});
    peer->vertices.push_back(SDL_Vertex{{x0 - nx, y0 - ny}, colour, {0, 0}});
    for (int i : {0, 1, 2, 0, 2, 3}) {
        peer->indices.push_back(base + i);
    }
}

// The form is tested first, then the scene. Any form other than drawline and drawlines, the empty
// default included, takes the geometry path, which gathers the whole scene in the peer's buffers
// and submits it once at the end.
void draw_frame(Peer *peer, const shapes_scene::Scene &s, const std::string &form) {
    SDL_Renderer *renderer = peer->renderer;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // clear() keeps the capacity, so later frames refill the buffers without allocating again.
    peer->vertices.clear();
    peer->indices.clear();
    // Without --segments this is 0: circles and outlines then add no indices and nothing is
    // submitted for them.
    int n = static_cast<int>(peer->rim_x.size());
    const float r = shapes_scene::circle_radius, half = 0.5f * shapes_scene::outline_thickness;
    if (form == "drawline") {
        for (const shapes_scene::Line &line : s.lines) {
            SDL_SetRenderDrawColor(renderer, line.rgba[0], line.rgba[1], line.rgba[2],
                                   line.rgba[3]);
            SDL_RenderDrawLineF(renderer, line.x0, line.y0, line.x1, line.y1);
        }
    } else if (form == "drawlines") {
        SDL_SetRenderDrawColor(renderer, s.plot_rgba[0], s.plot_rgba[1], s.plot_rgba[2],
                               s.plot_rgba[3]);
        // The plot's x, y floats lie just as SDL_FPoint's two members do, so 20000 floats pass as
        // 10000 points without a copy.
        SDL_RenderDrawLinesF(renderer, reinterpret_cast<const SDL_FPoint *>(s.plot.data()),
                             static_cast<int>(s.plot.size() / 2));
    } else if (!s.lines.empty()) {
        for (const shapes_scene::Line &line : s.lines) {
            append_segment(peer, line.x0, line.y0, line.x1, line.y1, s.thickness,
                           colour_of(line.rgba));
        }
    } else if (s.name == "circles-4-60") {
        // Each radius its own count, from tables made before the clock.
        for (const shapes_scene::Circle &c : s.circles) {
            // main made a table for each radius in the scene with this same function, so the
            // lookup finds one; a missing count would insert an empty table.
            const std::vector<float> &rim = peer->rims[shapes_scene::segments_for_radius(c.radius)];
            int m = static_cast<int>(rim.size() / 2);
            SDL_Color colour = colour_of(c.rgba);
            int centre = static_cast<int>(peer->vertices.size());
            peer->vertices.push_back(SDL_Vertex{{c.x, c.y}, colour, {0, 0}});
            for (int k = 0; k < m; k++) {
                peer->vertices.push_back(SDL_Vertex{
                    {c.x + c.radius * rim[2 * k], c.y + c.radius * rim[2 * k + 1]}, colour, {0, 0}});
                // One triangle from the centre to rim points k and k + 1. The modulo closes the
                // fan: with m = 12, k = 11 joins the last point to the first. An index may name a
                // vertex not pushed yet, as they are read only after the loop.
                peer->indices.insert(peer->indices.end(),
                                     {centre, centre + 1 + k, centre + 1 + (k + 1) % m});
            }
        }
    } else if (s.name == "circles") {
        for (const shapes_scene::Circle &c : s.circles) {
            SDL_Color colour = colour_of(c.rgba);
            int centre = static_cast<int>(peer->vertices.size());
            peer->vertices.push_back(SDL_Vertex{{c.x, c.y}, colour, {0, 0}});
            for (int k = 0; k < n; k++) {
                peer->vertices.push_back(SDL_Vertex{
                    {c.x + r * peer->rim_x[k], c.y + r * peer->rim_y[k]}, colour, {0, 0}});
                peer->indices.insert(peer->indices.end(),
                                     {centre, centre + 1 + k, centre + 1 + (k + 1) % n});
            }
        }
    } else if (s.name == "outlines") {
        for (const shapes_scene::Circle &c : s.circles) {
            SDL_Color colour = colour_of(c.rgba);
            int base = static_cast<int>(peer->vertices.size());
            for (int k = 0; k < n; k++) {
                float x = peer->rim_x[k], y = peer->rim_y[k];
                peer->vertices.push_back(
                    SDL_Vertex{{c.x + (r - half) * x, c.y + (r - half) * y}, colour, {0, 0}});
                peer->vertices.push_back(
                    SDL_Vertex{{c.x + (r + half) * x, c.y + (r + half) * y}, colour, {0, 0}});
                // Each rim step pushes an inner point at radius 19, then an outer one at 21, so
                // step k starts at base + 2k. With n = 20 the last step has i0 = base + 38 and i1
                // = base, which closes the ring.
                int i0 = base + 2 * k, i1 = base + 2 * ((k + 1) % n);
                peer->indices.insert(peer->indices.end(), {i0, i0 + 1, i1 + 1, i0, i1 + 1, i1});
            }
        }
    } else {
        SDL_Color colour = colour_of(s.plot_rgba);
        // Each step reads two points but advances by one, so neighbouring quads share an end and
        // 10000 points give 9999 quads, with no join between them.
        for (size_t i = 0; i + 3 < s.plot.size(); i += 2) {
            append_segment(peer, s.plot[i], s.plot[i + 1], s.plot[i + 2], s.plot[i + 3],
                           s.thickness, colour);
        }
    }
    // The drawline and drawlines forms have already issued their calls and leave the indices
    // empty.
    if (!peer->indices.empty()) {
        SDL_RenderGeometry(renderer, nullptr, peer->vertices.data(),
                           static_cast<int>(peer->vertices.size()), peer->indices.data(),
                           static_cast<int>(peer->indices.size()));
    }
    // With batching on, SDL may still hold the commands. The flush hands them to GL and finish
    // waits until they are done; without both, work would slip out of the timed part into the
    // present.
    SDL_RenderFlush(renderer);
    peer->finish();
}

} // namespace

int main(int argc, char **argv) {
    scene::Options options = scene::parse_options(argc, argv);
    shapes_scene::Scene s = shapes_scene::scene_from_options(options);
    SDL_Window *window = nullptr;
    Peer peer{};
    peer.renderer =
        sdl_peer::open_renderer("sdl-bench", shapes_scene::width, shapes_scene::height, &window);
    if (peer.renderer == nullptr) {
        return 1;
    }
    // Looked up only now, since SDL loads the GL library and makes the context while opening the
    // window and renderer.
    peer.finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    // The scenes' colours all have alpha 255, so blending changes the work done and not the
    // picture.
    SDL_SetRenderDrawBlendMode(peer.renderer, SDL_BLENDMODE_BLEND); // vantrel always blends
    // The angle stops one step short of the full turn, because draw_frame wraps from the last
    // point to the first.
    for (int k = 0; k < options.segments; k++) {
        double angle = 2.0 * M_PI * k / options.segments;
        peer.rim_x.push_back(static_cast<float>(std::cos(angle)));
        peer.rim_y.push_back(static_cast<float>(std::sin(angle)));
    }

    // Radii share a table when their segment counts agree: radius 4 needs 9, rounded up to 12, and
    // radius 60 needs 35, rounded up to 36. Built here, the tables cost the timed frames nothing.
    for (const shapes_scene::Circle &c : s.circles) {
        int m = shapes_scene::segments_for_radius(c.radius);
        std::vector<float> &rim = peer.rims[m];
        if (!rim.empty()) {
            continue;
        }
        for (int k = 0; k < m; k++) {
            double angle = 2.0 * M_PI * k / m;
            rim.push_back(static_cast<float>(std::cos(angle)));
            rim.push_back(static_cast<float>(std::sin(angle)));
        }
    }

    std::vector<double> frame_ms = scene::time_frames(
        options, [&] { draw_frame(&peer, s, options.form); },
        [&] {
            SDL_RenderPresent(peer.renderer);
            SDL_PumpEvents();
        });

    // One more frame, outside the timing, is drawn for the counters. It is not presented, so its
    // pixels are still in the back buffer for the read below.
    sdl_peer::GlCounts counts = sdl_peer::counted([&] { draw_frame(&peer, s, options.form); });
    std::vector<uint8_t> pixels(static_cast<size_t>(shapes_scene::width) * shapes_scene::height *
                                4);
    // On a little-endian machine this format lays the bytes out as R, G, B, A, the rows lit_pixels
    // expects.
    SDL_RenderReadPixels(peer.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(),
                         shapes_scene::width * 4);
    shapes_scene::print_result("sdl", options, frame_ms, counts.draws,
                               shapes_scene::lit_pixels(pixels));
    SDL_DestroyRenderer(peer.renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
