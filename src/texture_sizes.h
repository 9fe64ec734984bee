// The size of every texture the library has drawn from or loaded, by texture name, for the
// renderers that address textures in texels. Private to src/; kept by src/texture_sizes.cpp.
#pragma once

#include "vantrel.h"

struct TextureSize {
    int32_t width, height; // 0 x 0: not known yet
};

// Recorded by load_texture, which knows the size without asking GL.
void remember_texture_size(GLuint texture, int32_t width, int32_t height);

// The known size, or for a texture the library did not make, GL's answer, asked once and
// remembered. A name reused after glDeleteTextures keeps the size first recorded for it, unless
// load_texture made the new texture.
TextureSize texture_size(GLuint texture);
