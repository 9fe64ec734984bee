// The math subset against hand-computed values: the row-by-row field layout, the element
// convention m(4c + r), and what each function builds (identity, translate, scale, transpose,
// ortho, rotation about z, point transform, and the operand order of MatrixMultiply).
#include "raymath.h"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

using Rows = std::array<std::array<float, 4>, 4>; // rows[r][c], as written on paper

// Element (r, c) read from memory, which holds the matrix row by row.
float element(const Matrix &m, int r, int c) {
    float f[16];
    std::memcpy(f, &m, sizeof f);
    return f[4 * r + c];
}

Matrix from_rows(const Rows &rows) {
    float f[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            f[4 * r + c] = rows[r][c];
        }
    }
    Matrix m;
    std::memcpy(&m, f, sizeof m);
    return m;
}

void expect_rows(const Matrix &m, const Rows &rows, const char *what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_FLOAT_EQ(element(m, r, c), rows[r][c]) << what << ", element (" << r << ", " << c << ")";
        }
    }
}

void expect_vector(Vector3 v, Vector3 expected, const char *what) {
    EXPECT_FLOAT_EQ(v.x, expected.x) << what;
    EXPECT_FLOAT_EQ(v.y, expected.y) << what;
    EXPECT_FLOAT_EQ(v.z, expected.z) << what;
}

// Catches fields declared in the wrong order (column by column), which would silently transpose
// every matrix handed to the batches and to GLSL. The sizes are src/raymath.cpp's static_asserts.
TEST(MatrixLayout, FieldNumberFourCPlusRSitsInRowRColumnC) {
    float Matrix::*fields[16] = {&Matrix::m0,  &Matrix::m1,  &Matrix::m2,  &Matrix::m3,
                                 &Matrix::m4,  &Matrix::m5,  &Matrix::m6,  &Matrix::m7,
                                 &Matrix::m8,  &Matrix::m9,  &Matrix::m10, &Matrix::m11,
                                 &Matrix::m12, &Matrix::m13, &Matrix::m14, &Matrix::m15};
    Matrix m{};
    const char *base = reinterpret_cast<const char *>(&m);
    for (int n = 0; n < 16; n++) {
        int r = n % 4, c = n / 4;
        ptrdiff_t offset = reinterpret_cast<const char *>(&(m.*fields[n])) - base;
        EXPECT_EQ(offset, static_cast<ptrdiff_t>(4 * (4 * r + c))) << "field m" << n;
    }
}

TEST(MatrixBuilders, IdentityTranslateAndScaleHaveTheirTextbookElements) {
    expect_rows(MatrixIdentity(), {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, "identity");
    // The translation sits in column 3, that is fields m12, m13, m14.
    Matrix t = MatrixTranslate(7, 8, 9);
    expect_rows(t, {{{1, 0, 0, 7}, {0, 1, 0, 8}, {0, 0, 1, 9}, {0, 0, 0, 1}}}, "translate");
    EXPECT_EQ(t.m12, 7);
    EXPECT_EQ(t.m13, 8);
    EXPECT_EQ(t.m14, 9);
    expect_rows(MatrixScale(2, 3, 4), {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}}, "scale");
}

// Catches a transpose that copies, or swaps the wrong pair: the camera upload depends on it.
TEST(MatrixBuilders, TransposeSwapsRowsAndColumns) {
    Matrix m = from_rows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    Matrix t = MatrixTranspose(m);
    expect_rows(t, {{{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}}, "transpose");
    // Transposed, memory holds the original column by column: the std140 mat4 order.
    float f[16];
    std::memcpy(f, &t, sizeof f);
    for (int n = 0; n < 16; n++) {
        EXPECT_EQ(f[n], element(m, n % 4, n / 4)) << "float " << n;
    }
}

struct OrthoCase {
    const char *what;
    double left, right, bottom, top, near_plane, far_plane;
    Rows rows;
};

// Catches sign or term errors in the projection: the window case maps (0, 0) to the top-left
// corner and y downward; the general case has every offset term non-zero.
TEST(MatrixBuilders, OrthoMatchesHandComputedProjections) {
    const OrthoCase cases[] = {
        {"800x600 window, y down", 0, 800, 600, 0, 0, 1000,
         {{{2.0f / 800, 0, 0, -1}, {0, -2.0f / 600, 0, 1}, {0, 0, -0.002f, -1}, {0, 0, 0, 1}}}},
        {"off-centre box", -2, 6, -1, 3, 1, 5,
         {{{0.25f, 0, 0, -0.5f}, {0, 0.5f, 0, -0.5f}, {0, 0, -0.5f, -1.5f}, {0, 0, 0, 1}}}},
    };
    for (const OrthoCase &c : cases) {
        expect_rows(MatrixOrtho(c.left, c.right, c.bottom, c.top, c.near_plane, c.far_plane), c.rows, c.what);
    }
}

struct TransformCase {
    const char *what;
    Matrix m;
    Vector3 in, out;
};

// Catches a transform that multiplies by the transpose (row vectors) or drops the translation.
TEST(MatrixBuilders, Vector3TransformIsMatrixTimesColumnPoint) {
    Matrix dense = from_rows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    const TransformCase cases[] = {
        {"identity", MatrixIdentity(), {3, -4, 5}, {3, -4, 5}},
        {"translate", MatrixTranslate(10, 20, 30), {1, 2, 3}, {11, 22, 33}},
        {"scale", MatrixScale(2, 3, 4), {1, 2, 3}, {2, 6, 12}},
        // rows 0-2 dotted with (1, 2, 3, 1); the fourth row is dropped, not divided by
        {"dense", dense, {1, 2, 3}, {18, 46, 74}},
    };
    for (const TransformCase &c : cases) {
        expect_vector(Vector3Transform(c.in, c.m), c.out, c.what);
    }
}

// Catches swapped operands: MatrixMultiply(a, b) applies a first, then b.
// Faults: degrees taken for radians, the sine's sign swapped (a counter-clockwise turn on a y-down
// screen), or the sine written into the translation column. A quarter turn takes x to y, as the
// camera's rotation of 90 degrees does, and a rotated sprite's transform composes by
// MatrixMultiply's order: scaled first, then turned, then moved.
TEST(MatrixBuilders, RotateZTurnsXTowardsYInRadians) {
    struct Case {
        float angle;
        Vector3 in, out;
    };
    const float pi = 3.14159265358979f;
    const Case cases[] = {
        {pi / 2, {1, 0, 0}, {0, 1, 0}},
        {pi / 2, {0, 1, 0}, {-1, 0, 0}},
        {pi, {2, 3, 5}, {-2, -3, 5}},
        {-pi / 6, {2, 0, 0}, {std::sqrt(3.0f), -1, 0}},
    };
    for (const Case &c : cases) {
        Vector3 got = Vector3Transform(c.in, MatrixRotateZ(c.angle));
        EXPECT_NEAR(got.x, c.out.x, 1e-6f) << "angle " << c.angle;
        EXPECT_NEAR(got.y, c.out.y, 1e-6f) << "angle " << c.angle;
        EXPECT_EQ(got.z, c.out.z) << "z is kept";
    }
    Camera2D quarter_turn = {{0, 0}, {0, 0}, 90.0f, 1.0f};
    Vector2 screen = world_to_screen(quarter_turn, Vector2{3, 1});
    Vector3 rotated = Vector3Transform(Vector3{3, 1, 0}, MatrixRotateZ(pi / 2));
    EXPECT_NEAR(rotated.x, screen.x, 1e-5f);
    EXPECT_NEAR(rotated.y, screen.y, 1e-5f);
    Matrix sprite = MatrixMultiply(MatrixMultiply(MatrixScale(4, 2, 1), MatrixRotateZ(pi / 2)),
                                   MatrixTranslate(100, 50, 0));
    Vector3 corner = Vector3Transform(Vector3{0.5f, 0.5f, 0}, sprite);
    EXPECT_NEAR(corner.x, 99.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 52.0f, 1e-5f);
}

TEST(MatrixMultiply, FirstOperandIsAppliedFirst) {
    Matrix scale = MatrixScale(2, 3, 1);
    Matrix translate = MatrixTranslate(10, 20, 0);
    expect_vector(Vector3Transform({1, 1, 0}, MatrixMultiply(scale, translate)), {12, 23, 0},
                  "scale then translate");
    expect_vector(Vector3Transform({1, 1, 0}, MatrixMultiply(translate, scale)), {22, 63, 0},
                  "translate then scale");
    expect_rows(MatrixMultiply(scale, translate), {{{2, 0, 0, 10}, {0, 3, 0, 20}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                "scale then translate");
    expect_rows(MatrixMultiply(translate, scale), {{{2, 0, 0, 20}, {0, 3, 0, 60}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
                "translate then scale");
}

// Catches a wrong term in any of the sixteen sums: dense operands, product b * a by hand.
TEST(MatrixMultiply, DenseProductIsSecondTimesFirst) {
    Matrix a = from_rows({{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}});
    Matrix b = from_rows({{{0, 1, 0, 2}, {1, 0, 3, 0}, {0, 4, 0, 1}, {5, 0, 1, 0}}});
    expect_rows(MatrixMultiply(a, b),
                {{{31, 34, 37, 40}, {28, 32, 36, 40}, {33, 38, 43, 48}, {14, 20, 26, 32}}}, "b * a");
    expect_rows(MatrixMultiply(b, a),
                {{{22, 13, 10, 5}, {46, 33, 26, 17}, {70, 53, 42, 29}, {94, 73, 58, 41}}}, "a * b");
}

} // namespace
