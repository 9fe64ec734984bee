// Textures after they are made: their texels replaced, their sampling changed, and their deletion,
// each after the queued draws that use them. Leaves to src/textures.cpp making textures, to the
// renderers saying which of their queued draws sample what.
//
// ON CALL ORDER. Everything queued before a change draws as it was queued. A change to a texture
// (update_texture, set_texture_filter, set_texture_wrap, free_texture, and free_font and
// free_render_target for theirs) first draws every batch up to the last one whose queued draws
// sample it, so those draws see the texture as it was and nothing is layered out of order; a
// batch after that one, and every batch when none uses it, keeps waiting. A change to the value
// the texture already has draws nothing.
#include "canvas.h" // and vantrel.h
#include "texture_sizes.h"

#include <cassert>

static bool batch_uses(const Batch *batch, GLuint texture) {
    if (batch->flush_callback == sprite_flush_callback) {
        return sprite_run_uses(batch, texture);
    }
    if (batch->flush_callback == texture_flush_callback) {
        return textured_quads_use(batch, texture);
    }
    return false;
}

void draw_queued_uses(GLuint texture) {
    uint64_t last = batches.count;
    for (uint64_t i = batches.count; i-- > 0;) {
        if (batch_uses(batches.items[i], texture)) {
            last = i;
            break;
        }
    }
    if (last == batches.count) {
        return;
    }
    for (uint64_t i = 0; i <= last; i++) {
        if (batches.items[i]->vertex_count != 0) {
            flush_batch_because(batches.items[i], DRAW_BREAK_RESOURCE);
        }
    }
    // GL holds the fixed state between flushes, as after every early draw.
    use_fixed_draw_state();
    apply_draw_state();
}

void update_texture(GLuint texture, int x, int y, int width, int height, const uint8_t *rgba) {
    assert(rgba != NULL &&
           "update_texture() needs width * height * 4 bytes of RGBA, rows top first");
    TextureSize size = texture_size(texture);
    bool inside = x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= size.width - width &&
                  y <= size.height - height;
    if (!inside) {
        log_printf("[Texture %u] update_texture(%d, %d, %d, %d) outside its %dx%d texels\n",
                   texture, x, y, width, height, size.width, size.height);
    }
    assert(inside && "update_texture()'s region must lie in the texture: x, y, width and height "
                     "at least 0, x + width at most its width, y + height at most its height");
    if (width == 0 || height == 0) {
        return;
    }
    draw_queued_uses(texture);
    glTextureSubImage2D(texture, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// Both parameters of one kind at once; asked first, so that setting what the texture already
// has ends no run.
static void set_sampling(GLuint texture, GLenum first, GLenum second, GLint value) {
    GLint now[2] = {};
    glGetTextureParameteriv(texture, first, &now[0]);
    glGetTextureParameteriv(texture, second, &now[1]);
    if (now[0] == value && now[1] == value) {
        return;
    }
    draw_queued_uses(texture);
    glTextureParameteri(texture, first, value);
    glTextureParameteri(texture, second, value);
}

void set_texture_filter(GLuint texture, TextureFilter filter) {
    assert((filter == FILTER_LINEAR || filter == FILTER_NEAREST) &&
           "set_texture_filter() takes FILTER_LINEAR or FILTER_NEAREST");
    assert(texture != 0 &&
           "set_texture_filter() needs a texture; 0 draws solid and samples nothing");
    set_sampling(texture, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                 filter == FILTER_NEAREST ? GL_NEAREST : GL_LINEAR);
}

void set_texture_wrap(GLuint texture, TextureWrap wrap) {
    assert((wrap == WRAP_CLAMP || wrap == WRAP_REPEAT || wrap == WRAP_MIRROR) &&
           "set_texture_wrap() takes WRAP_CLAMP, WRAP_REPEAT or WRAP_MIRROR");
    assert(texture != 0 && "set_texture_wrap() needs a texture; 0 draws solid and samples nothing");
    constexpr GLint modes[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_MIRRORED_REPEAT};
    set_sampling(texture, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, modes[wrap]);
}

void free_texture(GLuint texture) {
    if (texture == 0) {
        return;
    }
    assert(!render_target_texture(texture) &&
           "free_texture() of a render target's texture, call free_render_target() instead");
    draw_queued_uses(texture);
    glDeleteTextures(1, &texture);
}
