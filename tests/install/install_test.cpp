// Installing vantrel and using it the ways C++ users take in a library: the installed layout, and
// programs built against it with find_package, with pkg-config and with add_subdirectory, each
// run against the real driver to draw and read back; also the build tree's compile database.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string consumer_dir = VANTREL_CONSUMER_DIR;
const std::string libdir = VANTREL_INSTALL_LIBDIR;

// The shader files of the source tree's assets/, which an install must carry.
std::vector<std::string> source_shaders() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(vt::source_dir() + "/assets")) {
        std::string extension = entry.path().extension().string();
        if (extension == ".vert" || extension == ".frag") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}
const std::vector<std::string> shaders = source_shaders();

// Configuring and building a consumer can take a while on two busy cores.
constexpr double build_timeout_seconds = 600;

testing::AssertionResult succeeded(const vt::ProcessResult &result, const std::string &what) {
    if (!result.timed_out && result.signal == 0 && result.exit_status == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << what << ": status " << result.exit_status << ", signal " << result.signal
           << (result.timed_out ? ", timed out" : "") << "\n--- stdout\n"
           << result.out << "\n--- stderr\n"
           << result.err;
}

// The environment a consumer's tools start from: nothing inherited that could point them at
// another vantrel than the one under test.
vt::RunOptions tool_options(std::vector<std::pair<std::string, std::string>> set_env = {}) {
    return {.set_env = std::move(set_env),
            .unset_env = {"CMAKE_PREFIX_PATH", "PKG_CONFIG_PATH", "CMAKE_GENERATOR", "DESTDIR"},
            .timeout_seconds = build_timeout_seconds};
}

// A scratch directory for one test, removed when the test passed and kept for a look otherwise.
struct Scratch {
    std::string root;
    explicit Scratch(const std::string &tag) : root(vt::make_temp_dir(tag)) {}
    ~Scratch() {
        if (!testing::Test::HasFailure()) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }
};

// Installs the build tree into a staging prefix and then moves the whole tree elsewhere, so any
// path baked in at build or install time (a hard-coded prefix in the package files, the source or
// build tree on an include path) breaks the consumers that use it.
testing::AssertionResult install_and_move(const std::string &root, std::string *prefix) {
    std::string staged = root + "/staged";
    vt::ProcessResult installed = vt::run(
        {VANTREL_CMAKE_COMMAND, "--install", vt::build_dir(), "--prefix", staged}, tool_options());
    if (!succeeded(installed, "cmake --install")) {
        return succeeded(installed, "cmake --install");
    }
    *prefix = root + "/prefix";
    std::error_code error;
    fs::rename(staged, *prefix, error);
    if (error) {
        return testing::AssertionFailure() << "moving the installed tree: " << error.message();
    }
    return testing::AssertionSuccess();
}

// The working directory a consumer runs in: the shaders from `shader_dir`, and an image of the
// user's own (the demo's cat), since shader paths are relative to the working directory.
std::string prepare_run_dir(const std::string &root, const std::string &shader_dir) {
    std::string run = root + "/run";
    fs::create_directories(run + "/assets");
    for (const std::string &name : shaders) {
        fs::copy_file(shader_dir + "/" + name, run + "/assets/" + name);
    }
    fs::copy_file(vt::source_dir() + "/assets/cat.png", run + "/assets/cat.png");
    return run;
}

// Configures and builds tests/install/consumer with the given -D settings.
testing::AssertionResult build_consumer(const std::string &build, std::vector<std::string> defines,
                                        const std::string &target) {
    std::vector<std::string> configure = {VANTREL_CMAKE_COMMAND,
                                          "-S",
                                          consumer_dir,
                                          "-B",
                                          build,
                                          "-G",
                                          VANTREL_CMAKE_GENERATOR,
                                          "-DCMAKE_MAKE_PROGRAM=" VANTREL_MAKE_PROGRAM,
                                          "-DCMAKE_C_COMPILER=" VANTREL_C_COMPILER,
                                          "-DCMAKE_CXX_COMPILER=" VANTREL_CXX_COMPILER,
                                          "-DCMAKE_BUILD_TYPE=Release"};
    configure.insert(configure.end(), defines.begin(), defines.end());
    vt::ProcessResult configured = vt::run(configure, tool_options());
    if (!succeeded(configured, "configuring the consumer")) {
        return succeeded(configured, "configuring the consumer");
    }
    vt::ProcessResult built =
        vt::run({VANTREL_CMAKE_COMMAND, "--build", build, "--target", target}, tool_options());
    return succeeded(built, "building the consumer's " + target);
}

// Runs the glReadPixels program; it prints one line per pixel and exits 0 only if all are right.
void expect_quad_check_draws(const std::string &program, const std::string &run_dir) {
    vt::ProcessResult result = vt::run({program}, {.cwd = run_dir});
    EXPECT_TRUE(succeeded(result, "quad_check"));
    EXPECT_NE(result.out.find("ok cat's fur"), std::string::npos) << result.out;
}

std::vector<std::string> split_words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Every file under dir, as paths relative to it.
std::set<std::string> files_under(const std::string &dir) {
    std::set<std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_directory()) {
            files.insert(fs::relative(entry.path(), dir).string());
        }
    }
    return files;
}

// Fault: a header, library, package file or shader missing from the install rules, or something
// that is not part of the library (the demo, test support, gtest) installed beside it.
TEST(Install, LaysOutExactlyHeadersLibrariesPackageFilesAndShaders) {
    Scratch scratch("install-layout");
    std::string prefix;
    ASSERT_TRUE(install_and_move(scratch.root, &prefix));

    std::set<std::string> expected = {
        "include/vantrel/vantrel.h",
        "include/vantrel/raymath.h",
        "include/vantrel/glad/gl.h",
        "include/vantrel/KHR/khrplatform.h",
        libdir + "/libvantrel.a",
        libdir + "/libvantrel_glad.a",
        libdir + "/cmake/vantrel/vantrelConfig.cmake",
        libdir + "/cmake/vantrel/vantrelConfigVersion.cmake",
        libdir + "/cmake/vantrel/vantrelTargets.cmake",
        libdir + "/pkgconfig/vantrel.pc",
    };
    for (const std::string &name : shaders) {
        expected.insert("share/vantrel/assets/" + name);
    }
    // The per-configuration part of the exported targets is named after the build type.
    std::set<std::string> installed = files_under(prefix);
    for (auto it = installed.begin(); it != installed.end();) {
        bool per_config = it->starts_with(libdir + "/cmake/vantrel/vantrelTargets-");
        it = per_config ? installed.erase(it) : std::next(it);
    }
    EXPECT_EQ(installed, expected);

    for (const std::string &name : shaders) {
        EXPECT_EQ(vt::read_text(prefix + "/share/vantrel/assets/" + name),
                  vt::read_text(vt::source_dir() + "/assets/" + name))
            << name;
    }
    EXPECT_EQ(vt::read_text(prefix + "/include/vantrel/vantrel.h"),
              vt::read_text(vt::source_dir() + "/include/vantrel.h"));
}

// Fault: an exported target that does not work outside the build tree (vantrel_flags or the
// build's include paths leaking into it, GLFW not found for the consumer, a version file that
// accepts any version); the consumer's CMakeLists also checks the 1.0 request is refused.
TEST(Install, FindPackageConsumerDrawsFromAMovedPrefix) {
    Scratch scratch("install-find-package");
    std::string prefix;
    ASSERT_TRUE(install_and_move(scratch.root, &prefix));
    std::string build = scratch.root + "/build";
    ASSERT_TRUE(build_consumer(
        build, {"-DVANTREL_CONSUME=find_package", "-DCMAKE_PREFIX_PATH=" + prefix}, "quad_check"));

    // The program was compiled against the installed headers, not the source tree's.
    std::string commands = vt::read_text(build + "/CMakeFiles/quad_check.dir/flags.make") +
                           vt::read_text(build + "/build.ninja");
    EXPECT_EQ(commands.find(vt::source_dir() + "/include"), std::string::npos);
    EXPECT_NE(commands.find(prefix + "/include/vantrel"), std::string::npos);

    expect_quad_check_draws(build + "/quad_check",
                            prepare_run_dir(scratch.root, prefix + "/share/vantrel/assets"));
}

// Fault: a vantrel.pc with a wrong prefix, missing flags or libraries, the libraries in an order
// the linker cannot resolve, or GLFW not pulled in through Requires.
TEST(Install, PkgConfigConsumerDrawsFromAMovedPrefix) {
    Scratch scratch("install-pkg-config");
    std::string prefix;
    ASSERT_TRUE(install_and_move(scratch.root, &prefix));
    vt::RunOptions pc_options =
        tool_options({{"PKG_CONFIG_PATH", prefix + "/" + libdir + "/pkgconfig"}});

    vt::ProcessResult version =
        vt::run({VANTREL_PKG_CONFIG, "--modversion", "vantrel"}, pc_options);
    ASSERT_TRUE(succeeded(version, "pkg-config --modversion"));
    EXPECT_EQ(version.out, std::string(VANTREL_VERSION) + "\n");

    vt::ProcessResult flags =
        vt::run({VANTREL_PKG_CONFIG, "--cflags", "--libs", "vantrel"}, pc_options);
    ASSERT_TRUE(succeeded(flags, "pkg-config --cflags --libs"));
    vt::ProcessResult assets =
        vt::run({VANTREL_PKG_CONFIG, "--variable=assetsdir", "vantrel"}, pc_options);
    ASSERT_TRUE(succeeded(assets, "pkg-config --variable=assetsdir"));
    std::string assets_dir = split_words(assets.out).at(0);
    EXPECT_TRUE(fs::equivalent(assets_dir, prefix + "/share/vantrel/assets")) << assets_dir;

    std::string program = scratch.root + "/quad_check";
    std::vector<std::string> compile = {VANTREL_CXX_COMPILER,
                                        "-std=c++20",
                                        "-Wall",
                                        "-Wextra",
                                        "-Werror",
                                        consumer_dir + "/quad_check.cpp",
                                        "-o",
                                        program};
    for (const std::string &flag : split_words(flags.out)) {
        compile.push_back(flag);
    }
    ASSERT_TRUE(succeeded(vt::run(compile, tool_options()), "compiling with pkg-config's flags"));

    expect_quad_check_draws(program, prepare_run_dir(scratch.root, assets_dir));
}

// Fault: the library failing to build as someone else's subproject (paths relative to the top
// source or binary directory, the glad generation, options that assume it is the top level);
// the consumer's CMakeLists checks that tests, demo and install rules stay off.
TEST(Install, AddSubdirectoryConsumerDrawsWithTheSameLinkLine) {
    Scratch scratch("install-subdirectory");
    std::string build = scratch.root + "/build";
    ASSERT_TRUE(build_consumer(
        build, {"-DVANTREL_CONSUME=subdirectory", "-DVANTREL_SOURCE_DIR=" + vt::source_dir()},
        "quad_check"));
    expect_quad_check_draws(build + "/quad_check",
                            prepare_run_dir(scratch.root, vt::source_dir() + "/assets"));
}

// The lines of README.md's fenced C++ block whose first line starts with `first_line`, without
// the fences; empty when the README has no such block.
std::string readme_cpp_block(const std::string &first_line) {
    std::vector<std::string> readme = vt::lines(vt::read_text(vt::source_dir() + "/README.md"));
    for (size_t i = 0; i + 1 < readme.size(); i++) {
        if (readme[i] != "```cpp" || !readme[i + 1].starts_with(first_line))
            continue;
        std::string block;
        for (size_t j = i + 1; j < readme.size() && readme[j] != "```"; j++) {
            block += readme[j] + "\n";
        }
        return block;
    }
    return {};
}

// Fault: the README's example of a program of one's own not compiling against the installed
// package, or not drawing what it says, or not ending cleanly when its window is closed. The
// program is the block taken out of README.md itself, so the README cannot drift from it.
TEST(Install, ReadmeExampleDrawsItsQuadsAndEndsWhenClosed) {
    Scratch scratch("install-example");
    std::string example_source = scratch.root + "/hello.cpp";
    std::string hello = readme_cpp_block("// hello.cpp");
    ASSERT_FALSE(hello.empty()) << "README.md has no ```cpp block starting with // hello.cpp";
    vt::write_file(example_source, hello);
    std::string prefix;
    ASSERT_TRUE(install_and_move(scratch.root, &prefix));
    std::string build = scratch.root + "/build";
    ASSERT_TRUE(build_consumer(build,
                               {"-DVANTREL_CONSUME=find_package", "-DCMAKE_PREFIX_PATH=" + prefix,
                                "-DVANTREL_EXAMPLE_SOURCE=" + example_source},
                               "example"));
    std::string run_dir = prepare_run_dir(scratch.root, prefix + "/share/vantrel/assets");

    vt::Process example({build + "/example"}, {.cwd = run_dir});
    unsigned long window = vt::find_window(example, "hello vantrel");
    ASSERT_NE(window, 0u) << example.out_so_far();

    // Frames arrive at the software driver's pace, and windows of tests running alongside may
    // cover this one: look, uncovered, until a frame is there (the clear colour), and settled.
    struct Probe {
        const char *what;
        int x, y, r, g, b;
    };
    const Probe probes[] = {
        {"red quad", 200, 150, 255, 0, 0},
        {"half-transparent green quad over the clear colour", 400, 300, 13, 140, 13},
        {"cat's fur", 536 + 15 * 4 + 2, 386 + 8 * 4 + 2, 232, 142, 54},
        {"clear colour", 700, 100, 26, 26, 26},
    };
    auto drawn = [&](const vt::Image &image) {
        return image.width >= 800 && image.height >= 600 &&
               vt::near_rgba(image.pixel(700, 100), 26, 26, 26);
    };
    vt::Image image = vt::capture_uncovered(window, drawn, 120);
    ASSERT_GE(image.width, 800);
    ASSERT_GE(image.height, 600);
    for (const Probe &p : probes) {
        const uint8_t *pixel = image.pixel(p.x, p.y);
        EXPECT_TRUE(vt::near_rgba(pixel, p.r, p.g, p.b))
            << p.what << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }

    vt::close_window(window);
    vt::ProcessResult result = example.wait();
    EXPECT_TRUE(succeeded(result, "the example after its window was closed"));
}

// Fault: the compile database editors and clang tools read missing from a top-level build.
TEST(BuildTree, ExportsTheCompileDatabaseForTheLibrarySources) {
    std::string database = vt::read_text(vt::build_dir() + "/compile_commands.json");
    ASSERT_FALSE(database.empty()) << "no " << vt::build_dir() << "/compile_commands.json";
    for (const char *source : {"src/window.cpp", "src/batch.cpp", "src/textures.cpp", "main.cpp"}) {
        EXPECT_NE(database.find(vt::source_dir() + "/" + source), std::string::npos) << source;
    }
}

} // namespace
