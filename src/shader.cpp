// Shader programs and file reading: whole files into a GrowList, one shader object per file, and
// programs linked from any number of shaders. Every step logs; every failure ends the process.
// Leaves to the renderers: which files, and what the programs are used for.
#include "regular_file.h"
#include "shader_report.h"
#include "vantrel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void report_open_failure(const char *path) {
    fprintf(stderr, "Error: could not open file %s\n", log_path(path).text);
}

// Only regular files are read. A FIFO would block the open (hence O_NONBLOCK), a directory opens
// fine on Linux yet has no bytes to give, and a device such as /dev/zero never ends. The type is
// taken from the open descriptor, so a path swapped after the check cannot slip past it.
FILE *open_regular_file(const char *path, bool *not_regular) {
    if (not_regular != nullptr) {
        *not_regular = false;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (not_regular != nullptr) {
            *not_regular = true;
        }
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FILE *file = fdopen(fd, "r");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

LogPath log_path(const char *path) {
    LogPath out = {};
    size_t used = 0;
    const size_t room = sizeof out.text - 4; // keeps space for "..." and the terminator
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(path); *c != 0; c++) {
        char piece[5] = {static_cast<char>(*c), 0};
        if (*c == '\n' || *c == '\t' || *c == '\r' || *c == '\\') {
            const char *named = *c == '\n' ? "\\n" : *c == '\t' ? "\\t" : *c == '\r' ? "\\r" : "\\\\";
            snprintf(piece, sizeof piece, "%s", named);
        } else if (*c < 0x20 || *c == 0x7f) {
            snprintf(piece, sizeof piece, "\\x%02x", *c);
        }
        size_t length = strlen(piece);
        if (used + length > room) {
            memcpy(out.text + used, "...", 4);
            return out;
        }
        memcpy(out.text + used, piece, length);
        used += length;
    }
    out.text[used] = 0;
    return out;
}

void read_file(const char *path, GrowList<uint8_t> *bytes) {
    if (!read_file_or_report(path, bytes)) {
        exit(1);
    }
}

bool read_file_or_report(const char *path, GrowList<uint8_t> *bytes) {
    // Whatever the reason, a file that is not read says it could not be opened.
    FILE *file = open_regular_file(path, nullptr);
    if (file == nullptr) {
        report_open_failure(path);
        return false;
    }
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        size = ftell(file);
    }
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        report_open_failure(path);
        return false;
    }
    for (long i = 0; i < size; i++) {
        int byte = fgetc(file);
        // The file shrank since its size was taken: stop at the end of the data.
        if (byte == EOF) {
            break;
        }
        grow_list_append(bytes, static_cast<uint8_t>(byte));
    }
    fclose(file);
    return true;
}

GLuint load_shader(const char *path, GLenum type) {
    GrowList<uint8_t> source = {};
    read_file(path, &source);
    // A terminator in the storage but not in the count: the source is one zero-terminated string.
    grow_list_append(&source, uint8_t{0});
    source.count -= 1;
    GLuint shader = compile_shader(path, reinterpret_cast<const char *>(source.items), type);
    free(source.items);
    return shader;
}

GLuint compile_shader(const char *name, const char *source, GLenum type) {
    bool compiled = false;
    GLuint shader = compile_shader_or_report(name, source, type, &compiled);
    if (!compiled) {
        exit(-1);
    }
    return shader;
}

GLuint compile_shader_or_report(const char *name, const char *source, GLenum type,
                                bool *compiled) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);

    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        char info_log[512] = {};
        glGetShaderInfoLog(shader, sizeof info_log, nullptr, info_log);
        log_printf("[Shader %d, %s] Failed to compile: %s\n", shader, log_path(name).text,
                   info_log);
        *compiled = false;
        return shader;
    }
    log_printf("[Shader %d, %s] Compiled successfully\n", shader, log_path(name).text);
    *compiled = true;
    return shader;
}

GLuint create_program(GLuint shader, ...) {
    GrowList<GLuint> shaders = {};
    va_list args;
    va_start(args, shader);
    for (GLuint name = shader; name != 0; name = va_arg(args, GLuint)) {
        grow_list_append(&shaders, name);
    }
    va_end(args);
    bool linked = false;
    GLuint program = link_program_or_report(shaders.items, shaders.count, &linked);
    if (!linked) {
        exit(-1);
    }
    free(shaders.items);
    return program;
}

GLuint link_program_or_report(const GLuint *shaders, uint64_t count, bool *linked) {
    GLuint program = glCreateProgram();
    for (uint64_t i = 0; i < count; i++) {
        glAttachShader(program, shaders[i]);
        log_printf("[Shader %d] Attached to program %d\n", shaders[i], program);
    }

    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0) {
        char info_log[512] = {};
        glGetProgramInfoLog(program, sizeof info_log, nullptr, info_log);
        log_printf("[Program %d] Failed to link: %s\n", program, info_log);
        *linked = false;
        return program;
    }
    log_printf("[Program %d] Linked successfully\n", program);

    // Flagged for deletion only: the program keeps them alive for as long as it holds them.
    for (uint64_t i = 0; i < count; i++) {
        glDeleteShader(shaders[i]);
        log_printf("[Shader %d] Deleted successfully\n", shaders[i]);
    }
    *linked = true;
    return program;
}
