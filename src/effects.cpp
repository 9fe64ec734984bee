// Sprite effects: a program's own effect() in the sprites' fragment shader, its programs (one a
// variant the sprites draw with), its uniforms and reloading its file. Leaves to the sprites
// (sprites.cpp) when a run is drawn and with which variant, to draw_state.cpp where runs end.
//
// ON EFFECTS AND RUNS. The current effect is state of what is queued, like the blend mode: every
// sprite queued while it is set draws through it. A run ends (DRAW_BREAK_EFFECT), and what was
// queued is drawn with what it was queued with, when
// - set_sprite_effect names another effect than the current one, or
// - set_effect_uniform gives the current effect's uniform another value, or
// - reload_sprite_effect swaps in the current effect's new programs, or
// - free_sprite_effect releases the current effect,
// each only while sprites are queued. So a flush always finds its run's effect and values current.
#include "canvas.h"
#include "driver.h"
#include "effects.h"
#include "regular_file.h"
#include "shader_report.h"

#include <cassert>
#include <cmath>
#include <cstring>

// One of an effect's programs, with the locations of the library's uniforms (-1 where the
// compiler removed one the effect does not use) and the values it holds of them.
struct EffectProgram {
    GLuint program; // 0: a variant the sprites never draw with
    GLint texture_size, target_size, pixel_y;
    float held[6];             // texture_size, target_size, pixel_y as last uploaded
    uint64_t uploaded_version; // the effect's uniform version this program holds
};

// A uniform the program set; kept even when the program lacks it, so the line is printed once
// and a reload that adds it gets the value.
struct EffectUniform {
    char *name;
    float values[16];
    int count;
    bool usable;            // the program has it, of the type count floats make
    bool reported;          // its unusable line is printed
    GLint locations[2][2];  // by variant, as EffectProgram
    GLint shape_location;   // in the smooth shapes' program
};

struct SpriteEffect {
    char *path;
    EffectProgram programs[2][2]; // [tinted all white][without perspective], as the sprites'
    EffectProgram shapes;         // assets/shape.frag's coverage through effect()
    GrowList<EffectUniform> uniforms;
    uint64_t version; // counts changes of the uniforms' values
};

static SpriteEffect *current = nullptr;
// The library's own shader files, read once, terminated: a reload must not end the process over
// them.
static GrowList<uint8_t> vertex_source = {};
static GrowList<uint8_t> shape_vertex_source = {}, shape_fragment_source = {};

SpriteEffect *current_sprite_effect() {
    return current;
}

static void append_text(GrowList<uint8_t> *source, const char *text) {
    for (const char *c = text; *c != 0; c++) {
        grow_list_append(source, static_cast<uint8_t>(*c));
    }
}

// What the library declares for an effect's use, in the sprites' programs and the shapes' alike.
static const char *const effect_uniforms_glsl =
    "layout(binding = 32) uniform sampler2D effect_texture;\n"
    "uniform vec2 effect_texture_size;\n"
    "uniform vec2 effect_target_size;\n"
    "uniform vec2 effect_pixel_y;\n";

// Where the file goes: after the library's declarations, numbered from its own first line as
// source string 0, so the driver's log points into the file; the library's lines are string 1.
static void fragment_source(const GrowList<uint8_t> &file, bool white, bool affine,
                            GrowList<uint8_t> *source) {
    append_text(source, "#version 460 core\n#line 1 1\n");
    append_text(source, affine ? "#define EFFECT_INTERPOLATION noperspective\n"
                               : "#define EFFECT_INTERPOLATION smooth\n");
    append_text(source, "EFFECT_INTERPOLATION in vec2 v_texcoord;\n");
    // A run tinted all white reads no tint, as sprite_untinted.frag: the effect gets an exact 1.
    append_text(source, white ? "const vec4 v_tint = vec4(1.0);\n"
                              : "EFFECT_INTERPOLATION in vec4 v_tint;\n");
    append_text(source, effect_uniforms_glsl);
    append_text(source, "out vec4 frag_colour;\n"
                        "#line 1 0\n");
    for (uint64_t i = 0; i < file.count; i++) {
        grow_list_append(source, file.items[i]);
    }
    // effect() is not declared ahead: a file without it then fails to compile, naming it.
    append_text(source, "\n#line 1 1\n"
                        "void main() {\n"
                        "    vec2 pixel = vec2(gl_FragCoord.x,\n"
                        "                      effect_pixel_y.x + effect_pixel_y.y * gl_FragCoord.y);\n"
                        "    frag_colour = effect(texture(effect_texture, v_texcoord), v_tint,\n"
                        "                         v_texcoord, pixel);\n"
                        "}\n");
    grow_list_append(source, uint8_t{0});
}

// The smooth shapes' fragment shader with its colour handed to effect() (SHAPE_EFFECT): the
// library's uniforms, the file, then assets/shape.frag after its #version line, numbered as
// source string 2. The shapes have no texture coordinates: the effect gets the middle of the
// white texel.
static void shape_fragment(const GrowList<uint8_t> &file, GrowList<uint8_t> *source) {
    append_text(source, "#version 460 core\n#line 1 1\n"
                        "#define SHAPE_EFFECT(texel, tint) effect(texel, tint, vec2(0.5), effect_pixel())\n");
    append_text(source, effect_uniforms_glsl);
    append_text(source, "vec2 effect_pixel() {\n"
                        "    return vec2(gl_FragCoord.x, effect_pixel_y.x + effect_pixel_y.y * gl_FragCoord.y);\n"
                        "}\n"
                        "#line 1 0\n");
    for (uint64_t i = 0; i < file.count; i++) {
        grow_list_append(source, file.items[i]);
    }
    append_text(source, "\n#line 2 2\n");
    const char *shape = reinterpret_cast<const char *>(shape_fragment_source.items);
    const char *after_version = std::strchr(shape, '\n');
    append_text(source, after_version != nullptr ? after_version + 1 : shape);
    grow_list_append(source, uint8_t{0});
}

enum BuildResult { BUILT, UNREADABLE, NOT_COMPILED };

static void delete_programs(EffectProgram programs[2][2], EffectProgram *shapes) {
    for (int white = 0; white < 2; white++) {
        for (int affine = 0; affine < 2; affine++) {
            if (programs[white][affine].program != 0) {
                glDeleteProgram(programs[white][affine].program);
            }
            programs[white][affine] = EffectProgram{};
        }
    }
    if (shapes->program != 0) {
        glDeleteProgram(shapes->program);
    }
    *shapes = EffectProgram{};
}

// One program of the vertex source and the fragment source, its library uniforms found; false
// after the lines of the failure.
static bool build_program(const char *path, const char *vertex_path, const GrowList<uint8_t> &vertex,
                          const GrowList<uint8_t> &fragment, EffectProgram *made) {
    bool compiled = false;
    GLuint shaders[2] = {};
    shaders[0] = compile_shader_or_report(vertex_path, reinterpret_cast<const char *>(vertex.items),
                                          GL_VERTEX_SHADER, &compiled);
    if (compiled) {
        shaders[1] = compile_shader_or_report(path, reinterpret_cast<const char *>(fragment.items),
                                              GL_FRAGMENT_SHADER, &compiled);
    }
    if (!compiled) {
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        return false;
    }
    bool linked = false;
    GLuint program = link_program_or_report(shaders, 2, &linked);
    if (!linked) {
        glDeleteProgram(program);
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        return false;
    }
    made->program = program;
    made->texture_size = glGetUniformLocation(program, "effect_texture_size");
    made->target_size = glGetUniformLocation(program, "effect_target_size");
    made->pixel_y = glGetUniformLocation(program, "effect_pixel_y");
    for (float &held : made->held) {
        held = NAN; // unequal to anything, so the first run uploads
    }
    return true;
}

// Every variant the sprites may draw with and the shapes' program, or none: the first failure
// deletes what was made.
static BuildResult build_programs(const char *path, EffectProgram programs[2][2],
                                  EffectProgram *shapes) {
    GrowList<uint8_t> file = {};
    if (!read_file_or_report(path, &file)) {
        return UNREADABLE;
    }
    bool built = true;
    // Only the variants the driver's choices draw with (driver.h).
    int affine_variants = driver_choices.affine ? 2 : 1;
    int white_variants = driver_choices.white_runs ? 2 : 1;
    for (int affine = 0; affine < affine_variants && built; affine++) {
        for (int white = 0; white < white_variants && built; white++) {
            GrowList<uint8_t> source = {};
            fragment_source(file, white != 0, affine != 0, &source);
            built = build_program(path, asset_path("sprite.vert").text, vertex_source, source,
                                  &programs[white][affine]);
            free(source.items);
        }
    }
    if (built) {
        GrowList<uint8_t> source = {};
        shape_fragment(file, &source);
        built = build_program(path, asset_path("shape.vert").text, shape_vertex_source, source, shapes);
        free(source.items);
    }
    free(file.items);
    if (!built) {
        delete_programs(programs, shapes);
        return NOT_COMPILED;
    }
    return BUILT;
}

static const char *type_name(int count) {
    switch (count) {
    case 1: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    default: return "mat4";
    }
}

static GLenum gl_type(int count) {
    switch (count) {
    case 1: return GL_FLOAT;
    case 2: return GL_FLOAT_VEC2;
    case 3: return GL_FLOAT_VEC3;
    case 4: return GL_FLOAT_VEC4;
    default: return GL_FLOAT_MAT4;
    }
}

// Finds the uniform in the effect's programs. One the main program lacks, or holds as another
// type, is unusable and said so once: again only after it has been usable in between.
static void resolve_uniform(SpriteEffect *effect, EffectUniform *uniform) {
    GLuint main_program = effect->programs[0][0].program;
    GLuint index = glGetProgramResourceIndex(main_program, GL_UNIFORM, uniform->name);
    GLint type = 0;
    if (index != GL_INVALID_INDEX) {
        const GLenum property = GL_TYPE;
        glGetProgramResourceiv(main_program, GL_UNIFORM, index, 1, &property, 1, nullptr, &type);
    }
    for (int white = 0; white < 2; white++) {
        for (int affine = 0; affine < 2; affine++) {
            GLuint program = effect->programs[white][affine].program;
            uniform->locations[white][affine] =
                program != 0 ? glGetUniformLocation(program, uniform->name) : -1;
        }
    }
    uniform->shape_location = glGetUniformLocation(effect->shapes.program, uniform->name);
    // A member of a uniform block is a uniform with no location: not one set by name.
    bool present = index != GL_INVALID_INDEX && uniform->locations[0][0] >= 0;
    uniform->usable = present && static_cast<GLenum>(type) == gl_type(uniform->count);
    if (uniform->usable) {
        uniform->reported = false;
    } else if (!uniform->reported) {
        uniform->reported = true;
        if (present) {
            log_printf("[Effect %s] Uniform %s is no %s; ignored\n", log_path(effect->path).text,
                       log_path(uniform->name).text, type_name(uniform->count));
        } else {
            log_printf("[Effect %s] No uniform %s (undeclared, or unused and removed); ignored\n",
                       log_path(effect->path).text, log_path(uniform->name).text);
        }
    }
}

SpriteEffect *load_sprite_effect(const char *fragment_path) {
    assert(sprite_batch != nullptr && "sprite_batch is null, call setup_sprites() before load_sprite_effect()");
    assert(fragment_path != nullptr && "load_sprite_effect() needs the path of an effect file");
    if (vertex_source.count == 0) {
        read_file(asset_path("sprite.vert").text, &vertex_source);
        grow_list_append(&vertex_source, uint8_t{0});
        read_file(asset_path("shape.vert").text, &shape_vertex_source);
        grow_list_append(&shape_vertex_source, uint8_t{0});
        read_file(asset_path("shape.frag").text, &shape_fragment_source);
        grow_list_append(&shape_fragment_source, uint8_t{0});
    }
    SpriteEffect *effect = static_cast<SpriteEffect *>(calloc(1, sizeof(SpriteEffect)));
    char *path = strdup(fragment_path);
    if (effect == nullptr || path == nullptr) {
        fail_out_of_memory("a sprite effect", sizeof(SpriteEffect) + strlen(fragment_path) + 1);
    }
    effect->path = path;
    effect->version = 1;
    BuildResult built = build_programs(path, effect->programs, &effect->shapes);
    if (built == UNREADABLE) {
        exit(1);
    }
    if (built == NOT_COMPILED) {
        exit(-1);
    }
    return effect;
}

bool reload_sprite_effect(SpriteEffect *effect) {
    assert(effect != nullptr && "reload_sprite_effect() needs the effect load_sprite_effect() made");
    EffectProgram programs[2][2] = {}, shapes = {};
    if (build_programs(effect->path, programs, &shapes) != BUILT) {
        return false;
    }
    if (effect == current) {
        end_sprite_runs(DRAW_BREAK_EFFECT);
    }
    delete_programs(effect->programs, &effect->shapes);
    std::memcpy(effect->programs, programs, sizeof programs);
    effect->shapes = shapes;
    for (uint64_t i = 0; i < effect->uniforms.count; i++) {
        resolve_uniform(effect, &effect->uniforms.items[i]);
    }
    return true;
}

void set_sprite_effect(SpriteEffect *effect) {
    if (effect != current) {
        end_sprite_runs(DRAW_BREAK_EFFECT);
        current = effect;
    }
}

void set_effect_uniform(SpriteEffect *effect, const char *name, const float *values, int count) {
    assert(effect != nullptr && "set_effect_uniform() needs the effect load_sprite_effect() made");
    assert(name != nullptr && values != nullptr && "set_effect_uniform() needs a name and values");
    assert(((count >= 1 && count <= 4) || count == 16) &&
           "set_effect_uniform() takes 1, 2, 3 or 4 floats (float to vec4) or 16 (mat4)");
    assert(std::strncmp(name, "effect_", 7) != 0 &&
           "uniforms named effect_... are the library's, set at every draw; name yours otherwise");
    EffectUniform *uniform = nullptr;
    for (uint64_t i = 0; i < effect->uniforms.count && uniform == nullptr; i++) {
        if (std::strcmp(effect->uniforms.items[i].name, name) == 0) {
            uniform = &effect->uniforms.items[i];
        }
    }
    size_t bytes = sizeof(float) * static_cast<size_t>(count);
    if (uniform != nullptr && uniform->count == count &&
        std::memcmp(uniform->values, values, bytes) == 0) {
        return;
    }
    if (uniform == nullptr) {
        char *copy = strdup(name);
        if (copy == nullptr) {
            fail_out_of_memory("a uniform's name", strlen(name) + 1);
        }
        EffectUniform added = {};
        added.name = copy;
        grow_list_append(&effect->uniforms, added);
        uniform = &effect->uniforms.items[effect->uniforms.count - 1];
    }
    // Worked out aside: what is queued must draw with the values as they were.
    EffectUniform next = *uniform;
    std::memcpy(next.values, values, bytes);
    if (next.count != count) {
        next.count = count;
        resolve_uniform(effect, &next);
    }
    if (effect == current && (uniform->usable || next.usable)) {
        end_sprite_runs(DRAW_BREAK_EFFECT);
    }
    *uniform = next;
    effect->version += 1;
}

void free_sprite_effect(SpriteEffect *effect) {
    if (effect == nullptr) {
        return;
    }
    if (effect == current) {
        set_sprite_effect(nullptr);
    }
    delete_programs(effect->programs, &effect->shapes);
    for (uint64_t i = 0; i < effect->uniforms.count; i++) {
        free(effect->uniforms.items[i].name);
    }
    free(effect->uniforms.items);
    free(effect->path);
    free(effect);
}

static void upload_uniform(GLuint program, GLint location, const EffectUniform &uniform) {
    switch (uniform.count) {
    case 1: glProgramUniform1fv(program, location, 1, uniform.values); break;
    case 2: glProgramUniform2fv(program, location, 1, uniform.values); break;
    case 3: glProgramUniform3fv(program, location, 1, uniform.values); break;
    case 4: glProgramUniform4fv(program, location, 1, uniform.values); break;
    default: glProgramUniformMatrix4fv(program, location, 1, GL_FALSE, uniform.values); break;
    }
}

// A library uniform is uploaded only when its value changes, and never where the compiler removed
// it: an effect that ignores the sizes is neither told about them nor warned.
static void upload_held(GLuint program, GLint location, float *held, float x, float y) {
    if (location >= 0 && (held[0] != x || held[1] != y)) {
        glProgramUniform2f(program, location, x, y);
    }
    held[0] = x;
    held[1] = y;
}

// The window's framebuffer counts rows from the bottom, so pixel.y is its height less
// gl_FragCoord.y there; a target's row 0 is already its top (render_target.cpp).
static GLuint prepared(SpriteEffect *effect, EffectProgram &made, bool shapes, int white,
                       int affine, float texture_width, float texture_height) {
    const RenderTarget *target = current_render_target();
    float target_width = 0.0f, target_height = 0.0f, pixel_scale = 1.0f, pixel_offset = 0.0f;
    if (target != nullptr) {
        target_width = static_cast<float>(target->width);
        target_height = static_cast<float>(target->height);
    } else {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        target_width = static_cast<float>(viewport[2]);
        target_height = static_cast<float>(viewport[3]);
        pixel_scale = -1.0f;
        pixel_offset = static_cast<float>(viewport[1] + viewport[3]);
    }
    upload_held(made.program, made.texture_size, &made.held[0], texture_width, texture_height);
    upload_held(made.program, made.target_size, &made.held[2], target_width, target_height);
    upload_held(made.program, made.pixel_y, &made.held[4], pixel_offset, pixel_scale);
    if (made.uploaded_version != effect->version) {
        for (uint64_t i = 0; i < effect->uniforms.count; i++) {
            const EffectUniform &uniform = effect->uniforms.items[i];
            GLint location = shapes ? uniform.shape_location : uniform.locations[white][affine];
            if (uniform.usable && location >= 0) {
                upload_uniform(made.program, location, uniform);
            }
        }
        made.uploaded_version = effect->version;
    }
    return made.program;
}

GLuint effect_program_for_run(SpriteEffect *effect, bool white, bool affine, float texture_width,
                              float texture_height) {
    return prepared(effect, effect->programs[white][affine], false, white, affine, texture_width,
                    texture_height);
}

GLuint effect_program_for_shapes(SpriteEffect *effect) {
    return prepared(effect, effect->shapes, true, 0, 0, 1.0f, 1.0f);
}
