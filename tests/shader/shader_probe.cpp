// shader_probe: opens a window, loads every "vertex PATH" / "fragment PATH" pair of its
// arguments with load_shader in order, links them all with create_program, and on any exit
// (including the library's own failure exits) lists the shader and program objects that exist,
// so a test sees what was created before the process ended. Paths are relative to the cwd.
#include "vantrel.h"

#include <cstdio>
#include <cstring>

// GL hands out small names; a process that made a handful of objects holds none past this.
static const GLuint highest_name_checked = 256;

static void report_objects() {
    for (GLuint name = 1; name <= highest_name_checked; name++) {
        if (glIsShader(name)) {
            GLint deleted = -1;
            glGetShaderiv(name, GL_DELETE_STATUS, &deleted);
            log_printf("probe: shader %u deleted %d\n", name, deleted);
        }
        if (glIsProgram(name)) {
            GLint shaders = -1;
            glGetProgramiv(name, GL_ATTACHED_SHADERS, &shaders);
            log_printf("probe: program %u shaders %d\n", name, shaders);
        }
    }
}

int main(int argc, char **argv) {
    if (argc < 3 || argc % 2 == 0 || argc > 9) {
        fprintf(stderr, "usage: shader_probe (vertex|fragment) PATH ... (1 to 4 shaders)\n");
        return 2;
    }
    // Started by hand so the window can be made without taking the keyboard focus: a focus
    // change releases the keys that tests running beside this one hold down in their windows.
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(64, 64, "shader-probe");
    atexit(report_objects);

    GLuint shaders[4] = {};
    int count = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        GLenum type = strcmp(argv[i], "vertex") == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
        shaders[count++] = load_shader(argv[i + 1], type);
    }
    switch (count) {
    case 1: create_program(shaders[0], 0); break;
    case 2: create_program(shaders[0], shaders[1], 0); break;
    case 3: create_program(shaders[0], shaders[1], shaders[2], 0); break;
    default: create_program(shaders[0], shaders[1], shaders[2], shaders[3], 0); break;
    }
    return 0;
}
