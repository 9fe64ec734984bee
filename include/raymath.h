// The vector and matrix subset vantrel uses, compatible with raymath's types and semantics.
//
// Matrix convention, stated once: a Matrix is 16 floats declared row by row (m0, m4, m8, m12,
// then m1, m5, m9, m13, ...), so memory holds the matrix row by row and the element in row r,
// column c is m(4c + r). Points are column vectors: Vector3Transform(v, M) is M * (x, y, z, 1).
// MatrixMultiply(a, b) is the transform that applies a first and then b, i.e. the product b * a.
// GLSL reads a std140 mat4 column by column, so a Matrix goes through MatrixTranspose first.
#pragma once

#include <cmath>

#ifndef RMAPI
#define RMAPI inline
#endif

struct Vector2 {
    float x, y;
};

struct Vector3 {
    float x, y, z;
};

struct Vector4 {
    float x, y, z, w;
};

struct Matrix {
    float m0, m4, m8, m12;
    float m1, m5, m9, m13;
    float m2, m6, m10, m14;
    float m3, m7, m11, m15;
};

RMAPI Matrix MatrixIdentity() {
    return Matrix{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                  0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

RMAPI Matrix MatrixTranslate(float x, float y, float z) {
    return Matrix{1.0f, 0.0f, 0.0f, x, 0.0f, 1.0f, 0.0f, y, 0.0f, 0.0f, 1.0f, z, 0.0f, 0.0f, 0.0f, 1.0f};
}

RMAPI Matrix MatrixScale(float x, float y, float z) {
    return Matrix{x, 0.0f, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

// A turn by angle radians about the z axis, x towards y: with y growing downward, as in window
// coordinates, a positive angle turns clockwise on screen, as Camera2D's rotation does.
RMAPI Matrix MatrixRotateZ(float angle) {
    Matrix r = MatrixIdentity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m0 = c;
    r.m4 = -s;
    r.m1 = s;
    r.m5 = c;
    return r;
}

// right * left: the result applies left first, then right.
RMAPI Matrix MatrixMultiply(Matrix left, Matrix right) {
    Matrix r;
    r.m0 = left.m0 * right.m0 + left.m1 * right.m4 + left.m2 * right.m8 + left.m3 * right.m12;
    r.m1 = left.m0 * right.m1 + left.m1 * right.m5 + left.m2 * right.m9 + left.m3 * right.m13;
    r.m2 = left.m0 * right.m2 + left.m1 * right.m6 + left.m2 * right.m10 + left.m3 * right.m14;
    r.m3 = left.m0 * right.m3 + left.m1 * right.m7 + left.m2 * right.m11 + left.m3 * right.m15;
    r.m4 = left.m4 * right.m0 + left.m5 * right.m4 + left.m6 * right.m8 + left.m7 * right.m12;
    r.m5 = left.m4 * right.m1 + left.m5 * right.m5 + left.m6 * right.m9 + left.m7 * right.m13;
    r.m6 = left.m4 * right.m2 + left.m5 * right.m6 + left.m6 * right.m10 + left.m7 * right.m14;
    r.m7 = left.m4 * right.m3 + left.m5 * right.m7 + left.m6 * right.m11 + left.m7 * right.m15;
    r.m8 = left.m8 * right.m0 + left.m9 * right.m4 + left.m10 * right.m8 + left.m11 * right.m12;
    r.m9 = left.m8 * right.m1 + left.m9 * right.m5 + left.m10 * right.m9 + left.m11 * right.m13;
    r.m10 = left.m8 * right.m2 + left.m9 * right.m6 + left.m10 * right.m10 + left.m11 * right.m14;
    r.m11 = left.m8 * right.m3 + left.m9 * right.m7 + left.m10 * right.m11 + left.m11 * right.m15;
    r.m12 = left.m12 * right.m0 + left.m13 * right.m4 + left.m14 * right.m8 + left.m15 * right.m12;
    r.m13 = left.m12 * right.m1 + left.m13 * right.m5 + left.m14 * right.m9 + left.m15 * right.m13;
    r.m14 = left.m12 * right.m2 + left.m13 * right.m6 + left.m14 * right.m10 + left.m15 * right.m14;
    r.m15 = left.m12 * right.m3 + left.m13 * right.m7 + left.m14 * right.m11 + left.m15 * right.m15;
    return r;
}

RMAPI Matrix MatrixTranspose(Matrix m) {
    return Matrix{m.m0, m.m1, m.m2,  m.m3,  m.m4,  m.m5,  m.m6,  m.m7,
                  m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15};
}

// The glOrtho projection; computed in float from the double arguments.
RMAPI Matrix MatrixOrtho(double left, double right, double bottom, double top, double near_plane,
                         double far_plane) {
    float rl = static_cast<float>(right - left);
    float tb = static_cast<float>(top - bottom);
    float fn = static_cast<float>(far_plane - near_plane);
    Matrix r{};
    r.m0 = 2.0f / rl;
    r.m5 = 2.0f / tb;
    r.m10 = -2.0f / fn;
    r.m12 = -(static_cast<float>(left) + static_cast<float>(right)) / rl;
    r.m13 = -(static_cast<float>(top) + static_cast<float>(bottom)) / tb;
    r.m14 = -(static_cast<float>(far_plane) + static_cast<float>(near_plane)) / fn;
    r.m15 = 1.0f;
    return r;
}

// M * (x, y, z, 1), dropping the fourth row.
RMAPI Vector3 Vector3Transform(Vector3 v, Matrix m) {
    return Vector3{m.m0 * v.x + m.m4 * v.y + m.m8 * v.z + m.m12,
                   m.m1 * v.x + m.m5 * v.y + m.m9 * v.z + m.m13,
                   m.m2 * v.x + m.m6 * v.y + m.m10 * v.z + m.m14};
}
