// The bunnymark's world, shared by the example and its benchmark peers (vantrel's textured
// renderer, SDL2): the bunnies, their seeded random source and the physics run every frame. It
// knows nothing of drawing, so every peer moves the very same bunnies through the very same frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bunnies {

constexpr float world_width = 800.0f, world_height = 600.0f;
constexpr float bunny_side = 32.0f; // one frame of assets/bunnies.png
constexpr int frame_count = 4;      // frames side by side in the sheet; bunny i shows frame i % 4
constexpr uint32_t default_seed = 1;

struct Bunny {
    float x, y;             // top-left corner, window pixels, y down
    float speed_x, speed_y; // pixels per frame
    uint8_t tint[4];        // RGBA, alpha always 255
};

// xorshift32, seeded through a splitmix step so that every seed (0 too) gives a non-zero state.
struct Random {
    uint32_t state;

    static Random seeded(uint32_t seed) {
        uint32_t z = seed + 0x9e3779b9u;
        z = (z ^ (z >> 16)) * 0x85ebca6bu;
        z = (z ^ (z >> 13)) * 0xc2b2ae35u;
        z ^= z >> 16;
        return Random{z != 0 ? z : 0x6d2b79f5u};
    }
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // [0, 1) with 24 bits, exact in a float.
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
};

// Every bunny starts in the top-left corner with x speed in [0, 10), y speed in [-5, 5) and a
// random tint.
inline Bunny spawn(Random *random) {
    Bunny bunny;
    bunny.x = 0.0f;
    bunny.y = 0.0f;
    bunny.speed_x = random->unit() * 10.0f;
    bunny.speed_y = random->unit() * 10.0f - 5.0f;
    uint32_t rgb = random->next();
    bunny.tint[0] = static_cast<uint8_t>(rgb);
    bunny.tint[1] = static_cast<uint8_t>(rgb >> 8);
    bunny.tint[2] = static_cast<uint8_t>(rgb >> 16);
    bunny.tint[3] = 255;
    return bunny;
}

// One frame of the classic bunnymark: move, fall, bounce off the floor (losing 15%, and half the
// time kicked up by a further [0, 6)), stop at the ceiling, reverse at the walls. The bounds keep
// the whole bunny inside the window.
inline void move(Bunny *bunny, size_t count, Random *random) {
    constexpr float gravity = 0.75f;
    constexpr float max_x = world_width - bunny_side, max_y = world_height - bunny_side;
    for (size_t i = 0; i < count; i++) {
        Bunny &b = bunny[i];
        b.x += b.speed_x;
        b.y += b.speed_y;
        b.speed_y += gravity;
        if (b.x > max_x) {
            b.speed_x = -b.speed_x;
            b.x = max_x;
        } else if (b.x < 0.0f) {
            b.speed_x = -b.speed_x;
            b.x = 0.0f;
        }
        if (b.y > max_y) {
            b.speed_y *= -0.85f;
            b.y = max_y;
            if (random->next() & 1u) {
                b.speed_y -= random->unit() * 6.0f;
            }
        } else if (b.y < 0.0f) {
            b.speed_y = 0.0f;
            b.y = 0.0f;
        }
    }
}

} // namespace bunnies
