// The shader steps of src/shader.cpp in the form a running program can recover from: each prints
// the line its exiting twin prints, then hands the failure back instead of ending the process.
// Private to src/; for the effects, which a program may reload while it runs.
#pragma once

#include "vantrel.h"

// read_file without the exit: false, after the same line on standard error, if unreadable.
bool read_file_or_report(const char *path, GrowList<uint8_t> *bytes);
// compile_shader without the exit: *compiled false after the failure line; the shader is the
// caller's to delete either way.
GLuint compile_shader_or_report(const char *name, const char *source, GLenum type,
                                bool *compiled);
// create_program's link of count shaders without the exit: *linked false after the failure line,
// when the program and the shaders are the caller's to delete; linked, the shaders are flagged
// for deletion as create_program does.
GLuint link_program_or_report(const GLuint *shaders, uint64_t count, bool *linked);
