// The math subset's one implementation unit. Its functions are inline in include/raymath.h so the
// quad renderers' hot loops see them; this unit pins down the storage layout the camera upload
// and every vertex write rely on.
#define RAYMATH_IMPLEMENTATION
#include "raymath.h"

#include <cstddef>

static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
static_assert(sizeof(Matrix) == 64, "a Matrix is 16 packed floats, a std140 mat4 once transposed");
// Declared row by row: memory order m0, m4, m8, m12, m1, ...
static_assert(offsetof(Matrix, m4) == 4 && offsetof(Matrix, m12) == 12);
static_assert(offsetof(Matrix, m1) == 16 && offsetof(Matrix, m15) == 60);
