// The quad renderers' vertices, bit for bit, against the definitions they must equal: the unit
// quad through MatrixMultiply(scale, translate) or the caller's matrix, point by point with
// Vector3Transform, over many random finite inputs (signed zeros, subnormals, huge values).
#include "gl.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Finite floats of every kind that changes rounding or the sign of a zero.
struct Inputs {
    std::mt19937 random{20261222};

    float any() {
        static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, FLT_MIN, -FLT_MIN,
                                         1e-45f, -1e-45f, FLT_MAX, -FLT_MAX, 3e38f, 1e-30f};
        switch (random() % 4) {
        case 0:
            return specials[random() % std::size(specials)];
        case 1: {
            uint32_t bits = static_cast<uint32_t>(random());
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return std::isfinite(value) ? value : 1.0f;
        }
        case 2:
            return std::uniform_real_distribution<float>(-2000.0f, 2000.0f)(random);
        default:
            return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random) * 1e-3f;
        }
    }
    Vector2 vector2() { return Vector2{any(), any()}; }
    Vector4 colour() { return Vector4{any(), any(), any(), any()}; }
    // Mostly the zeros and ones a 2D transform holds, so the zero-sign cases are hit often.
    Matrix matrix() {
        float m[16];
        for (float &value : m) {
            value = random() % 3 == 0 ? (random() % 2 ? 0.0f : -0.0f) : any();
        }
        Matrix result;
        std::memcpy(&result, m, sizeof result);
        return result;
    }
};

Matrix scale_then_move(Vector2 position, Vector2 size) {
    return MatrixMultiply(MatrixScale(size.x, size.y, 1.0f), MatrixTranslate(position.x, position.y, 0.0f));
}

void expect_same_bits(const void *actual, const void *expected, size_t bytes, int quad) {
    ASSERT_EQ(std::memcmp(actual, expected, bytes), 0) << "first differing quad: " << quad;
}

// One quad's reference vertices, written the plain way.
void reference_quad(std::vector<QuadVertex> *out, Matrix transform, Vector4 colour) {
    for (const Vector3 &corner : quad_vertex_positions) {
        out->push_back(QuadVertex{Vector3Transform(corner, transform), colour});
    }
}

void reference_texture_quad(std::vector<TextureQuadVertex> *out, Matrix transform, Vector4 colour,
                            float slot) {
    for (int i = 0; i < 6; i++) {
        out->push_back(TextureQuadVertex{Vector3Transform(quad_vertex_positions[i], transform), colour,
                                         texture_quad_texcoords[i], slot});
    }
}

// draw_quad skips the matrix product; draw_quad_trans and push_quad share corners between
// vertices. Any slip in a zero's sign or in the order of a sum shows up as different bits.
TEST(QuadFastPath, ColouredVerticesMatchTheDefinitionBitForBit) {
    setup_quads();
    Inputs inputs;
    for (int round = 0; round < 60; round++) {
        std::vector<QuadVertex> expected;
        for (int q = 0; q < 400; q++) {
            Vector4 colour = inputs.colour();
            if (q % 2 == 0) {
                Vector2 position = inputs.vector2(), size = inputs.vector2();
                draw_quad(position, size, colour);
                reference_quad(&expected, scale_then_move(position, size), colour);
            } else {
                Matrix transform = inputs.matrix();
                if (q % 4 == 1) {
                    draw_quad_trans(transform, colour);
                } else {
                    push_quad(quad_batch, transform, colour);
                }
                reference_quad(&expected, transform, colour);
            }
        }
        ASSERT_EQ(quad_batch->vertex_count, expected.size());
        ASSERT_EQ(quad_batch->cursor, quad_batch->vertices + expected.size() * sizeof(QuadVertex));
        for (size_t q = 0; q < expected.size() / 6; q++) {
            expect_same_bits(quad_batch->vertices + q * 6 * sizeof(QuadVertex), &expected[q * 6],
                             6 * sizeof(QuadVertex), static_cast<int>(q));
        }
        flush_batch(quad_batch);
    }
}

// The same for textured quads, whose vertices also carry texture coordinates and the unit.
TEST(QuadFastPath, TexturedVerticesMatchTheDefinitionBitForBit) {
    setup_textures();
    GLuint texture = load_texture("assets/cat.png");
    Inputs inputs;
    for (int round = 0; round < 200; round++) {
        std::vector<TextureQuadVertex> expected;
        for (int q = 0; q < max_textures; q++) {
            Vector4 colour = inputs.colour();
            float slot = static_cast<float>(q);
            if (q % 2 == 0) {
                Vector2 position = inputs.vector2(), size = inputs.vector2();
                draw_texture(texture, position, size, colour);
                reference_texture_quad(&expected, scale_then_move(position, size), colour, slot);
            } else {
                Matrix transform = inputs.matrix();
                if (q % 4 == 1) {
                    draw_texture_trans(texture, transform, colour);
                } else {
                    push_texture_quad(texture_quad_batch, texture, transform, colour);
                }
                reference_texture_quad(&expected, transform, colour, slot);
            }
        }
        ASSERT_EQ(texture_quad_batch->vertex_count, expected.size());
        for (size_t q = 0; q < expected.size() / 6; q++) {
            expect_same_bits(texture_quad_batch->vertices + q * 6 * sizeof(TextureQuadVertex),
                             &expected[q * 6], 6 * sizeof(TextureQuadVertex), static_cast<int>(q));
        }
        flush_batch(texture_quad_batch);
    }
}

// A vertex size other than the layout's still advances the cursor by vertex_size per vertex,
// leaving the bytes between vertices untouched, as the batch core's contract says.
TEST(QuadFastPath, VerticesFollowTheBatchVertexSize) {
    Batch *batch = new_batch(32, 60);
    std::memset(batch->vertices, 0xAB, 32 * 60);
    Matrix transform = scale_then_move(Vector2{10.0f, 20.0f}, Vector2{4.0f, 2.0f});
    push_quad(batch, transform, Vector4{0.1f, 0.2f, 0.3f, 0.4f});
    std::vector<QuadVertex> expected;
    reference_quad(&expected, transform, Vector4{0.1f, 0.2f, 0.3f, 0.4f});
    ASSERT_EQ(batch->vertex_count, 6u);
    ASSERT_EQ(batch->cursor, batch->vertices + 6 * 32);
    for (int v = 0; v < 6; v++) {
        expect_same_bits(batch->vertices + v * 32, &expected[v], sizeof(QuadVertex), v);
        uint8_t gap[4];
        std::memcpy(gap, batch->vertices + v * 32 + 28, 4);
        EXPECT_EQ(gap[0], 0xAB);
        EXPECT_EQ(gap[3], 0xAB);
    }
}

} // namespace
