// Texture sizes by texture name, asked of GL. Leaves to src/textures.cpp making textures, to the
// renderers using sizes and asking only as often as they must.
#include "texture_sizes.h"

#include <cassert>

// A name that is no texture, or a renderbuffer's, leaves target and size at 0 (the query fails
// with GL_INVALID_OPERATION); another kind of texture, a 2D array say, would be bound to its own
// target on the unit while the sampler reads the 2D one.
TextureSize texture_size(GLuint texture) {
    GLint target = 0, width = 0, height = 0, alpha_bits = 0, alpha_swizzle = GL_ALPHA;
    // The target last: asked first, Mesa 22.3's llvmpipe drew instanced sprites (the form
    // before the pulled one) in windows without depth or stencil buffers as nothing.
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_ALPHA_SIZE, &alpha_bits);
    glGetTextureParameteriv(texture, GL_TEXTURE_TARGET, &target);
    glGetTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_A, &alpha_swizzle);
    assert(target == GL_TEXTURE_2D && width > 0 && height > 0 &&
           "a sprite's texture must be a GL_TEXTURE_2D with storage");
    // Without alpha bits a texel's alpha samples as 1, unless a swizzle reads alpha from another
    // channel; GL_ONE makes it 1 whatever the format holds.
    bool opaque = alpha_swizzle == GL_ONE || (alpha_bits == 0 && alpha_swizzle == GL_ALPHA);
    return TextureSize{width, height, opaque};
}
