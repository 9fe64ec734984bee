// Texture sizes by texture name: recorded by load_texture, or asked of GL once for a texture
// the library did not make. Leaves to src/textures.cpp making textures, to renderers using sizes.
#include "texture_sizes.h"

#include <cassert>

// GL hands out texture names as small integers, so a flat table indexed by name stays small.
static GrowList<TextureSize> texture_sizes = {};

void remember_texture_size(GLuint texture, int32_t width, int32_t height) {
    while (texture_sizes.count <= texture) {
        grow_list_append(&texture_sizes, TextureSize{0, 0});
    }
    texture_sizes.items[texture] = TextureSize{width, height};
}

TextureSize texture_size(GLuint texture) {
    if (texture < texture_sizes.count && texture_sizes.items[texture].width != 0) {
        return texture_sizes.items[texture];
    }
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &height);
    assert(width > 0 && height > 0 && "a sprite's texture must be a texture with storage");
    remember_texture_size(texture, width, height);
    return TextureSize{width, height};
}
