// The one table of files that cannot be a shader, each with the status it must end the process
// with. The shader failure tests load every case as a vertex shader through a small program; the
// hostile-input tests put every case in the demo's place of assets/quad.vert, under the
// sanitizers in the sanitized build.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vt {

enum class ShaderFileKind { bytes, missing, fifo, directory, symlink_to_dev_zero };

struct BadShaderFile {
    const char *name;
    ShaderFileKind kind;
    std::string bytes; // the file's contents, for ShaderFileKind::bytes
    // 255 when the driver's compiler refuses the source ("Failed to compile"); 1 when the path
    // cannot be read as a regular file ("Error: could not open file PATH" on standard error).
    int status;
};

std::vector<BadShaderFile> bad_shader_files();
void PrintTo(const BadShaderFile &file, std::ostream *out); // the case's name, in test reports

// Makes the case at path (nothing, for a missing file); a test failure if that fails.
void make_bad_shader_file(const BadShaderFile &file, const std::string &path);

} // namespace vt
