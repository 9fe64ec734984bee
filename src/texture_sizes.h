// The size of a texture by name, for the renderers that address textures in texels, asked of GL
// itself. Private to src/; kept by src/texture_sizes.cpp.
#pragma once

#include "vantrel.h"

struct TextureSize {
    int32_t width, height;
    bool opaque; // every texel samples alpha 1: no alpha bits (GL_RGB8, say), or alpha swizzled to 1
};

// GL's own answer, asked anew at every call: a name deleted and handed out again, by load_texture
// or by the program, may name a texture of another size, and nothing tells the library. Asserts
// that the name is a GL_TEXTURE_2D with storage.
TextureSize texture_size(GLuint texture);
