// Files that cannot be a shader (see bad_shader_files.h).
#include "bad_shader_files.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vt {

std::vector<BadShaderFile> bad_shader_files() {
    const std::string valid = "#version 460 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    std::string quad = read_text(source_dir() + "/assets/quad.vert");
    std::string zero_mid =
        quad.substr(0, quad.size() / 2) + std::string(1, '\0') + quad.substr(quad.size() / 2);
    using enum ShaderFileKind;
    return {
        {"Missing", missing, "", 1},
        {"DoesNotCompile", bytes, "#version 460 core\nvoid main() { gl_Position = vec4(1.0) }\n",
         255},
        // An empty source is not a shader: the driver's compiler stops at the end of the input.
        {"Empty", bytes, "", 255},
        // The control for the zero-byte case of the in-process tests: without the zero byte the
        // text after a valid shader is compiled too, and fails.
        {"GarbageAfterAValidShader", bytes, valid + "this is not GLSL {{{\n", 255},
        {"RandomBytes", bytes, random_bytes(4096, 4), 255},
        // The source ends at the zero byte, in the middle of the shader.
        {"ZeroByteMidSource", bytes, zero_mid, 255},
        {"MegabyteOfGarbage", bytes, random_bytes(1 << 20, 5), 255},
        // The open itself must not wait for a writer (O_NONBLOCK). The regular-file check is what
        // the directory and the device stand for: a FIFO fails on its size either way.
        {"FifoWithoutAWriterDoesNotBlockTheOpen", fifo, "", 1},
        {"Directory", directory, "", 1},
        {"SymlinkToDevZero", symlink_to_dev_zero, "", 1},
    };
}

void PrintTo(const BadShaderFile &file, std::ostream *out) {
    *out << file.name;
}

void make_bad_shader_file(const BadShaderFile &file, const std::string &path) {
    unlink(path.c_str());
    switch (file.kind) {
    case ShaderFileKind::bytes: write_file(path, file.bytes); break;
    case ShaderFileKind::missing: break;
    case ShaderFileKind::fifo: EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case ShaderFileKind::directory: EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path; break;
    case ShaderFileKind::symlink_to_dev_zero:
        EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
        break;
    }
}

} // namespace vt
