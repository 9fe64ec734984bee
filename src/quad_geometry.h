// Quad geometry both renderers share on their hot path: the unit quad's corners through a
// matrix without repeating work, and vertex stores of sixteen bytes at a time. Private to src/.
#pragma once

#include "vantrel.h"

#include <cstring>

// The unit quad's four distinct corners, (-x, +y), (-x, -y), (+x, -y), (+x, +y), through a
// transform, and the corner each of the six vertices takes. The corners are bit for bit what
// Vector3Transform gives for quad_vertex_positions: m * -0.5 is exactly -(m * 0.5) and each sum
// keeps Vector3Transform's order, so only the products are shared between the corners.
inline constexpr int quad_vertex_corners[6] = {0, 1, 2, 0, 2, 3};

inline void transform_quad_corners(const Matrix &m, Vector3 corners[4]) {
    float ax = m.m0 * 0.5f, bx = m.m4 * 0.5f, zx = m.m8 * 0.0f;
    float ay = m.m1 * 0.5f, by = m.m5 * 0.5f, zy = m.m9 * 0.0f;
    float az = m.m2 * 0.5f, bz = m.m6 * 0.5f, zz = m.m10 * 0.0f;
    corners[0] = Vector3{-ax + bx + zx + m.m12, -ay + by + zy + m.m13, -az + bz + zz + m.m14};
    corners[1] = Vector3{-ax - bx + zx + m.m12, -ay - by + zy + m.m13, -az - bz + zz + m.m14};
    corners[2] = Vector3{ax - bx + zx + m.m12, ay - by + zy + m.m13, az - bz + zz + m.m14};
    corners[3] = Vector3{ax + bx + zx + m.m12, ay + by + zy + m.m13, az + bz + zz + m.m14};
}

// The corners of the unit quad scaled by size and then moved to position, as
// transform_quad_corners gives them for MatrixMultiply(MatrixScale(size.x, size.y, 1),
// MatrixTranslate(position.x, position.y, 0)), bit for bit for finite inputs: every other term
// of that product and of Vector3Transform is a zero that can only turn a -0 into +0, which the
// + 0.0f on the position does; z comes out +0.
inline void scaled_quad_corners(Vector2 position, Vector2 size, Vector3 corners[4]) {
    float hx = size.x * 0.5f, hy = size.y * 0.5f;
    float x = position.x + 0.0f, y = position.y + 0.0f;
    corners[0] = Vector3{x - hx, y + hy, 0.0f};
    corners[1] = Vector3{x - hx, y - hy, 0.0f};
    corners[2] = Vector3{x + hx, y - hy, 0.0f};
    corners[3] = Vector3{x + hx, y + hy, 0.0f};
}

// Sixteen bytes at any address in one store: GCC's and Clang's vector type, whose memcpy becomes
// a single unaligned store. Writing a vertex as a few of these instead of field by field keeps
// the quad renderers off the store-throughput limit; the bytes written are the same.
typedef float Float4 __attribute__((vector_size(16)));

inline void store_float4(uint8_t *at, Float4 value) {
    std::memcpy(at, &value, sizeof value);
}
