// read_file and load_shader in-process: bytes appended unchanged after what the list holds,
// empty files, files that end before their size says, and sources cut at a zero byte.
#include "gl.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string list_text(const GrowList<uint8_t> &list) {
    return std::string(reinterpret_cast<const char *>(list.items), list.count);
}

// Catches a read_file that clears the list first, translates or drops bytes (zero, 0xFF, CR),
// or adds a terminator of its own.
TEST(ReadFile, AppendsTheFileBytesUnchangedAfterWhatTheListHolds) {
    std::string dir = vt::make_temp_dir("read-file");
    const std::string content("line\r\n\0\xff\x80tail", 12);
    vt::write_file(dir + "/bytes.bin", content);

    GrowList<uint8_t> list = {};
    for (char c : std::string("abc")) grow_list_append(&list, static_cast<uint8_t>(c));
    read_file((dir + "/bytes.bin").c_str(), &list);
    EXPECT_EQ(list_text(list), "abc" + content);
    EXPECT_EQ(list.count, 15u);

    read_file((dir + "/bytes.bin").c_str(), &list);
    EXPECT_EQ(list_text(list), "abc" + content + content);
    free(list.items);
}

// Catches an empty file that appends something (a terminator, an EOF byte) or allocates.
TEST(ReadFile, EmptyFileLeavesTheListAsItWas) {
    std::string dir = vt::make_temp_dir("read-file");
    vt::write_file(dir + "/empty.txt", "");
    GrowList<uint8_t> list = {};
    read_file((dir + "/empty.txt").c_str(), &list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 0u);
    EXPECT_EQ(list.items, nullptr);
}

// Catches EOF appended as a 0xFF byte when a file ends before the size its seek reported: sysfs
// attributes report 4096 bytes and give a short line.
TEST(ReadFile, FileEndingBeforeItsSizeGivesOnlyItsBytes) {
    const char *candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/devices/system/cpu/online", "/sys/kernel/address_bits"};
    const char *path = nullptr;
    std::string expected;
    for (const char *candidate : candidates) {
        struct stat info;
        if (stat(candidate, &info) != 0 || !S_ISREG(info.st_mode)) continue;
        std::string text = vt::read_text(candidate);
        if (!text.empty() && static_cast<off_t>(text.size()) < info.st_size) {
            path = candidate;
            expected = text;
            break;
        }
    }
    if (path == nullptr) GTEST_SKIP() << "no sysfs file shorter than its reported size here";

    GrowList<uint8_t> list = {};
    read_file(path, &list);
    EXPECT_EQ(list_text(list), expected) << path;
    EXPECT_EQ(memchr(list.items, 0xff, list.count), nullptr);
    free(list.items);
}

// Catches a source passed with its length, or with the file's bytes past a zero byte: GL gets
// one zero-terminated string, so only the text before the zero byte is compiled.
TEST(LoadShader, SourceIsCutAtAZeroByte) {
    std::string dir = vt::make_temp_dir("load-shader");
    const std::string valid = "#version 460 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    vt::write_file(dir + "/cut.vert", valid + std::string(1, '\0') + "this is not GLSL {{{\n");
    GLuint shader = load_shader((dir + "/cut.vert").c_str(), GL_VERTEX_SHADER);
    ASSERT_NE(shader, 0u);
    GLint compiled = 0, length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    EXPECT_EQ(compiled, GL_TRUE);
    EXPECT_EQ(length, static_cast<GLint>(valid.size() + 1)) << "the length counts the terminator";
    std::string source(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    EXPECT_EQ(source.c_str(), valid);
}

// Catches a source missing its terminator or keeping the counted bytes wrong: the whole file,
// and nothing after it, reaches GL.
TEST(LoadShader, PassesTheWholeFileAsTheSource) {
    std::string source_text = vt::read_text("assets/quad.vert");
    ASSERT_FALSE(source_text.empty());
    GLuint shader = load_shader("assets/quad.vert", GL_VERTEX_SHADER);
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    ASSERT_EQ(length, static_cast<GLint>(source_text.size() + 1));
    std::string source(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    EXPECT_EQ(source.c_str(), source_text);
}

} // namespace
