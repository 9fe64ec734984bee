// Effect files a program cannot use, as the program meets them: load_shader's line and status 1
// for a file that cannot be read, its compile line and 255 for one that does not compile or has
// no effect(); and the assertions for misused uniforms.
#include "harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

struct RefusalCase {
    const char *name;
    std::vector<std::string> args;
    int status;      // exit status, or -1 when a signal ended it
    int signal;
    std::string out; // expected in standard output after "[probe] loading"
    std::string err; // expected in standard error
};
void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

class EffectRefusals : public testing::TestWithParam<RefusalCase> {};

// Faults: a refused file that exits with another status, prints another line than load_shader
// would, or that the program goes on past; a bad uniform count or a library uniform's name set
// without the assertion.
TEST_P(EffectRefusals, EndTheProgramAsLoadShaderWould) {
    const RefusalCase &c = GetParam();
    std::vector<std::string> argv = {EFFECT_PROBE_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    vt::ProcessResult result = vt::run(argv, {.cwd = vt::source_dir()});
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    EXPECT_EQ(result.signal, c.signal) << result.out << result.err;
    size_t at = result.out.find("[probe] loading\n");
    ASSERT_NE(at, std::string::npos) << result.out;
    std::string rest = result.out.substr(at);
    EXPECT_NE(rest.find(c.out), std::string::npos) << rest;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(rest.find("[probe] loaded\n") != std::string::npos, c.status != 1 && c.status != 255)
        << rest;
}

INSTANTIATE_TEST_SUITE_P(
    Files, EffectRefusals,
    testing::Values(
        RefusalCase{"Missing", {"tests/effects/fixtures/missing.glsl"}, 1, 0, "",
                    "Error: could not open file tests/effects/fixtures/missing.glsl\n"},
        RefusalCase{"Directory", {"tests/effects/fixtures"}, 1, 0, "",
                    "Error: could not open file tests/effects/fixtures\n"},
        RefusalCase{"NotCompiling", {"tests/effects/fixtures/broken.glsl"}, 255, 0,
                    ", tests/effects/fixtures/broken.glsl] Failed to compile: 0:4(1): error", ""},
        RefusalCase{"NoEffect", {"tests/effects/fixtures/no_effect.glsl"}, 255, 0,
                    ", tests/effects/fixtures/no_effect.glsl] Failed to compile: ", ""},
        RefusalCase{"Loads", {"tests/effects/fixtures/flash.glsl"}, 0, 0,
                    ", tests/effects/fixtures/flash.glsl] Compiled successfully\n", ""},
        RefusalCase{"FiveFloats", {"tests/effects/fixtures/flash.glsl", "count5"}, -1, SIGABRT, "",
                    "set_effect_uniform() takes 1, 2, 3 or 4 floats (float to vec4) or 16 (mat4)"},
        RefusalCase{"LibraryUniform", {"tests/effects/fixtures/flash.glsl", "reserved"}, -1, SIGABRT, "",
                    "uniforms named effect_... are the library's"}),
    [](const testing::TestParamInfo<RefusalCase> &param) { return param.param.name; });

} // namespace
