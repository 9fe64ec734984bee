// scripts/run-demo.sh, scripts/run-bunnymark.sh and scripts/run-example.sh run the program of the
// build directory they are given ($BUILD, as `make demo BUILD=dir` passes it), with a display and
// without one. The
// build directory here holds stand-ins that say they ran and exit 3, so a script that runs
// another build's program (build/ of the repository) shows it.
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

std::string fake_build() {
    std::string dir = vt::make_temp_dir("run-scripts-build");
    for (const char *program : {"vantrel-demo", "vantrel-bunnymark", "vantrel-sprite_sheet"}) {
        std::string path = dir + "/" + program;
        vt::write_file(path, "#!/bin/sh\necho \"stand-in $(basename \"$0\") ran:$*\"\nexit 3\n");
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    }
    vt::write_file(dir + "/examples.txt", "sprite_sheet\n"); // as CMake lists the examples
    return dir;
}

struct ScriptCase {
    const char *name;
    const char *script;
    std::vector<std::string> arguments;
    bool display;    // run with the test's display, or without any (the script's own Xvfb)
    std::string out; // a line standard output must hold
    int status;
};

void PrintTo(const ScriptCase &c, std::ostream *out) {
    *out << c.name;
}

const ScriptCase script_cases[] = {
    {"DemoWithADisplay", "run-demo.sh", {}, true, "stand-in vantrel-demo ran:", 3},
    // Headless it waits for a window that the stand-in never opens, and says what the program
    // ended with.
    {"DemoWithoutADisplay", "run-demo.sh", {}, false, "stand-in vantrel-demo ran:", 1},
    {"BunnymarkWithADisplay",
     "run-bunnymark.sh",
     {"--bunnies", "5"},
     true,
     "stand-in vantrel-bunnymark ran:--bunnies 5",
     3},
    {"BunnymarkWithoutADisplay",
     "run-bunnymark.sh",
     {"--bunnies", "5"},
     false,
     "stand-in vantrel-bunnymark ran:--frames 300 --bunnies 5",
     3},
    {"ExampleWithADisplay",
     "run-example.sh",
     {"sprite_sheet"},
     true,
     "stand-in vantrel-sprite_sheet ran:",
     3},
    // Headless the gallery's runner takes the frame, and says the program failed.
    {"ExampleWithoutADisplay",
     "run-example.sh",
     {"sprite_sheet"},
     false,
     "run-example: sprite_sheet exited with status 1",
     1},
};

class RunScript : public testing::TestWithParam<ScriptCase> {};

// Fault: a script that runs build/'s program whatever BUILD says (the real demo there opens a
// window and would not print the stand-in's line), or none at all.
TEST_P(RunScript, RunsTheProgramOfTheBuildDirectoryItIsGiven) {
    const ScriptCase &c = GetParam();
    std::string build = fake_build();
    std::vector<std::string> argv = {vt::source_dir() + "/scripts/" + c.script};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    vt::RunOptions options = {.set_env = {{"BUILD", build}}, .timeout_seconds = 120};
    if (!c.display) {
        options.unset_env = {"DISPLAY"};
    }
    vt::ProcessResult result = vt::run(argv, options);
    ASSERT_FALSE(result.timed_out) << result.out << result.err;
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    EXPECT_NE(std::find(out.begin(), out.end(), c.out), out.end()) << result.out << result.err;
    if (!c.display && std::string(c.script) == "run-demo.sh") {
        EXPECT_NE(result.err.find("run-demo: the demo opened no window (exit status 3)"),
                  std::string::npos)
            << result.err;
    }
    if (!c.display && std::string(c.script) == "run-example.sh") {
        EXPECT_NE(
            result.err.find("sprite_sheet exited with 3:\nstand-in vantrel-sprite_sheet ran:"),
            std::string::npos)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, RunScript, testing::ValuesIn(script_cases),
                         [](const testing::TestParamInfo<ScriptCase> &param) {
                             return param.param.name;
                         });

} // namespace
