// load_shader and create_program as a process (shader_probe) on prepared asset directories: the
// log of a program and the consistency of the names in it, and every path that ends the process:
// missing or unreadable files, compile and link failures, empty files and zero bytes.
#include "bad_shader_files.h"
#include "harness.h"
#include "private_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *plain_vertex = "#version 460 core\nvoid main() { gl_Position = vec4(0.0); }\n";

// What one run of the probe printed, split up.
struct ProbeRun {
    vt::ProcessResult result;
    std::vector<std::string> log;           // the library's lines after window start-up
    std::vector<std::string> shader_objects; // "N deleted D", from the probe's exit report
    std::vector<std::string> program_objects; // "N shaders K"
};

ProbeRun run_probe(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {SHADER_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ProbeRun run;
    // Bounded: a read that blocks or never ends shows up as timed_out, not as a hung suite.
    run.result = vt::run(argv, {.cwd = dir, .timeout_seconds = 60});
    const std::string shader_tag = "probe: shader ", program_tag = "probe: program ";
    for (const std::string &line : vt::lines(run.result.out)) {
        if (line.rfind(shader_tag, 0) == 0) {
            run.shader_objects.push_back(line.substr(shader_tag.size()));
        } else if (line.rfind(program_tag, 0) == 0) {
            run.program_objects.push_back(line.substr(program_tag.size()));
        } else {
            run.log.push_back(line);
        }
    }
    const std::vector<std::string> start_up = {
        "[GLFW] Initialized successfully", "[OPENGL] Using OpenGL 4.6",
        "[GLFW] Window created successfully", "[GLAD] Initialized successfully"};
    if (run.log.size() >= start_up.size() &&
        std::equal(start_up.begin(), start_up.end(), run.log.begin())) {
        run.log.erase(run.log.begin(), run.log.begin() + start_up.size());
    } else {
        ADD_FAILURE() << "the probe did not start up:\n" << run.result.out << run.result.err;
    }
    return run;
}

std::string describe(const ProbeRun &run) {
    return "status " + std::to_string(run.result.exit_status) + ", signal " +
           std::to_string(run.result.signal) + (run.result.timed_out ? ", timed out" : "") +
           "\nstdout:\n" + run.result.out + "stderr:\n" + run.result.err;
}

// Watches files for being opened or read by anyone, from now on.
struct OpenWatch {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit OpenWatch(const std::vector<std::string> &paths) {
        for (const std::string &path : paths) {
            EXPECT_GE(inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_ACCESS), 0) << path;
        }
    }
    ~OpenWatch() { close(fd); }
    bool touched() const {
        char buffer[4096];
        return read(fd, buffer, sizeof buffer) > 0;
    }
};

// Shader and program names in a log must agree with each other: attach lines name compiled
// shaders and one program, the link line that program, the delete lines the attached shaders
// in the same order. Returns the shader names in compile order.
std::vector<std::string> check_names(const std::vector<std::string> &log) {
    static const std::regex compiled(R"(\[Shader (\d+), [^\]]+\] (Compiled successfully|Failed to compile: .*))");
    static const std::regex attached(R"(\[Shader (\d+)\] Attached to program (\d+))");
    static const std::regex linked(R"(\[Program (\d+)\] (Linked successfully|Failed to link: .*))");
    static const std::regex deleted(R"(\[Shader (\d+)\] Deleted successfully)");
    std::vector<std::string> compiled_names, attached_names, deleted_names;
    std::set<std::string> programs;
    std::smatch m;
    for (const std::string &line : log) {
        if (std::regex_match(line, m, compiled)) {
            compiled_names.push_back(m[1]);
        } else if (std::regex_match(line, m, attached)) {
            attached_names.push_back(m[1]);
            programs.insert(m[2]);
        } else if (std::regex_match(line, m, linked)) {
            programs.insert(m[1]);
        } else if (std::regex_match(line, m, deleted)) {
            deleted_names.push_back(m[1]);
        }
    }
    EXPECT_EQ(std::set<std::string>(compiled_names.begin(), compiled_names.end()).size(),
              compiled_names.size())
        << "two shaders share a name";
    if (!attached_names.empty()) {
        EXPECT_EQ(attached_names, compiled_names) << "attached in another order than compiled";
    }
    if (!deleted_names.empty()) {
        EXPECT_EQ(deleted_names, attached_names) << "deleted in another order than attached";
    }
    EXPECT_LE(programs.size(), 1u) << "the lines of one program name different programs";
    return compiled_names;
}

// The objects alive at exit must be exactly those the log names: a shader created for a file
// that could not be read, or a program made before the shaders, would show up here.
void check_objects(const ProbeRun &run, const std::vector<std::string> &shaders, bool deleted,
                   int programs) {
    std::vector<std::string> expected;
    for (const std::string &name : shaders) {
        expected.push_back(name + " deleted " + (deleted ? "1" : "0"));
    }
    EXPECT_EQ(run.shader_objects, expected);
    EXPECT_EQ(run.program_objects.size(), static_cast<size_t>(programs));
}

struct ProgramCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files; // under assets/
    std::vector<std::pair<std::string, std::string>> shaders; // type, path relative to the cwd
};

// Catches log lines out of order, missing, or naming the wrong objects; shaders attached or
// deleted in another order than passed; shaders not flagged for deletion after the link.
TEST(ShaderProgram, LogsEachShaderThenAttachLinkAndDeleteInArgumentOrder) {
    const ProgramCase cases[] = {
        {"the renderer's pair: the coloured-quad shaders", {},
         {{"vertex", "assets/quad.vert"}, {"fragment", "assets/quad.frag"}}},
        {"three shaders, a fragment helper passed first",
         {{"tint.frag", "#version 460 core\nvec4 tint() { return vec4(1.0); }\n"},
          {"main.frag", "#version 460 core\nout vec4 colour;\nvec4 tint();\n"
                        "void main() { colour = tint(); }\n"},
          {"plain.vert", plain_vertex}},
         {{"fragment", "assets/tint.frag"}, {"vertex", "assets/plain.vert"},
          {"fragment", "assets/main.frag"}}},
    };
    for (const ProgramCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = vt::make_temp_dir("shader-log");
        vt::copy_assets(dir, {"quad.vert", "quad.frag"});
        for (const auto &[name, text] : c.files) vt::write_file(dir + "/assets/" + name, text);
        std::vector<std::string> args;
        for (const auto &[type, path] : c.shaders) {
            args.push_back(type);
            args.push_back(path);
        }
        ProbeRun run = run_probe(dir, args);
        ASSERT_EQ(run.result.exit_status, 0) << describe(run);
        EXPECT_EQ(run.result.err, "");

        std::vector<std::string> names = check_names(run.log);
        ASSERT_EQ(names.size(), c.shaders.size()) << describe(run);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(run.log[c.shaders.size()], m,
                                     std::regex(R"(\[Shader \d+\] Attached to program (\d+))")))
            << describe(run);
        std::string program = m[1];
        std::vector<std::string> expected;
        for (size_t i = 0; i < names.size(); i++) {
            expected.push_back("[Shader " + names[i] + ", " + c.shaders[i].second +
                               "] Compiled successfully");
        }
        for (const std::string &name : names) {
            expected.push_back("[Shader " + name + "] Attached to program " + program);
        }
        expected.push_back("[Program " + program + "] Linked successfully");
        for (const std::string &name : names) {
            expected.push_back("[Shader " + name + "] Deleted successfully");
        }
        EXPECT_EQ(run.log, expected);
        // Deleted but still held by the program, which keeps them attached.
        check_objects(run, names, true, 1);
        EXPECT_EQ(run.program_objects, std::vector<std::string>{
                                           program + " shaders " + std::to_string(names.size())});
    }
}

void link_nowhere(const std::string &dir) {
    ASSERT_EQ(symlink("nothing-here.vert", (dir + "/assets/dangling.vert").c_str()), 0);
}

struct FailureCase {
    std::string what;
    std::vector<std::pair<std::string, std::string>> files; // under assets/
    void (*prepare)(const std::string &dir);                // special files, or null
    std::vector<std::string> args;
    int status;
    std::string err;                 // the whole of standard error
    std::vector<std::string> log;    // regexes for the log lines after start-up, in order
    std::vector<std::string> never_opened; // files the process must not reach
    const vt::BadShaderFile *bad_file = nullptr; // made at assets/bad.vert
};

// A case of the shared table as the vertex shader, with the coloured-quad fragment shader after
// it, which the process must never reach.
FailureCase as_vertex_shader(const vt::BadShaderFile &file) { // file must outlive the case
    const std::string path = "assets/bad.vert";
    FailureCase c = {file.name,   {}, nullptr, {"vertex", path, "fragment", "assets/quad.frag"},
                     file.status, "", {},      {"assets/quad.frag"},
                     &file};
    if (file.status == 1) {
        c.err = "Error: could not open file " + path + "\n";
    } else {
        c.log = {R"(\[Shader \d+, assets/bad\.vert\] Failed to compile: .*error.*)"};
    }
    return c;
}

std::string compiled_line(const std::string &path) {
    std::string escaped;
    for (char c : path) {
        if (c == '.') escaped += '\\';
        escaped += c;
    }
    return R"(\[Shader \d+, )" + escaped + R"(\] Compiled successfully)";
}

// Catches failures that are not reported, reported with the wrong line or status, noticed too
// late (after a later file was read or a shader made for the failing one), or that hang: every
// path that cannot be read as a regular file ends the process like a missing file, at once.
TEST(ShaderFailures, EachFailureEndsTheProcessWithItsLineAndStatusBeforeGoingFurther) {
    const std::string attach = R"(\[Shader \d+\] Attached to program \d+)";
    // Every file of the shared table as the vertex shader, then the cases of a failure after a
    // shader that compiled.
    const std::vector<vt::BadShaderFile> bad_files = vt::bad_shader_files();
    std::vector<FailureCase> cases;
    for (const vt::BadShaderFile &file : bad_files)
        cases.push_back(as_vertex_shader(file));
    std::vector<FailureCase> after_a_good_shader = {
        {"missing fragment file after a good vertex shader",
         {},
         nullptr,
         {"vertex", "assets/quad.vert", "fragment", "assets/missing.frag"},
         1,
         "Error: could not open file assets/missing.frag\n",
         {compiled_line("assets/quad.vert")},
         {}},
        {"fragment shader reading a varying no vertex shader writes",
         {{"plain.vert", plain_vertex},
          {"reads.frag", "#version 460 core\nin vec4 v_missing;\nout vec4 colour;\n"
                         "void main() { colour = v_missing; }\n"}},
         nullptr,
         {"vertex", "assets/plain.vert", "fragment", "assets/reads.frag"},
         255,
         "",
         {compiled_line("assets/plain.vert"), compiled_line("assets/reads.frag"), attach, attach,
          R"(\[Program \d+\] Failed to link: .*v_missing.*)"},
         {}},
        {"device that never ends",
         {},
         nullptr,
         {"vertex", "/dev/zero", "fragment", "assets/quad.frag"},
         1,
         "Error: could not open file /dev/zero\n",
         {},
         {"assets/quad.frag"}},
        {"dangling symlink",
         {},
         link_nowhere,
         {"vertex", "assets/quad.vert", "fragment", "assets/dangling.vert"},
         1,
         "Error: could not open file assets/dangling.vert\n",
         {compiled_line("assets/quad.vert")},
         {}},
    };
    cases.insert(cases.end(), after_a_good_shader.begin(), after_a_good_shader.end());
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = vt::make_temp_dir("shader-fail");
        vt::copy_assets(dir, {"quad.vert", "quad.frag"});
        for (const auto &[name, text] : c.files) vt::write_file(dir + "/assets/" + name, text);
        if (c.prepare != nullptr) c.prepare(dir);
        if (c.bad_file != nullptr)
            vt::make_bad_shader_file(*c.bad_file, dir + "/assets/bad.vert");
        std::vector<std::string> watched;
        for (const std::string &path : c.never_opened) watched.push_back(dir + "/" + path);
        OpenWatch watch(watched);

        ProbeRun run = run_probe(dir, c.args);
        EXPECT_FALSE(run.result.timed_out) << describe(run);
        EXPECT_EQ(run.result.exit_status, c.status) << describe(run);
        EXPECT_EQ(run.result.err, c.err);
        ASSERT_GE(run.log.size(), c.log.size()) << describe(run);
        for (size_t i = 0; i < c.log.size(); i++) {
            EXPECT_TRUE(std::regex_match(run.log[i], std::regex(c.log[i])))
                << "line " << i << ": " << run.log[i] << "\nexpected: " << c.log[i];
        }
        // Whatever follows is the rest of the driver's multi-line info log, not another step.
        for (size_t i = c.log.size(); i < run.log.size(); i++) {
            EXPECT_NE(run.log[i].rfind('[', 0), 0u) << "unexpected step: " << run.log[i];
        }
        if (!c.never_opened.empty()) {
            EXPECT_FALSE(watch.touched()) << "a file after the failing one was opened";
        }
        bool linked = c.status == 0;
        bool link_attempted = !run.log.empty() && std::any_of(run.log.begin(), run.log.end(),
            [](const std::string &line) { return line.rfind("[Program ", 0) == 0; });
        check_objects(run, check_names(run.log), linked, link_attempted ? 1 : 0);
    }
}

struct DemoCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files; // replaced under assets/
    std::vector<std::string> removed;                        // deleted from assets/
    int status;
    std::string err;
    std::vector<std::string> shader_log; // regexes for the [Shader ...] and [Program ...] lines
    std::vector<std::string> never_opened;
};

// Catches a renderer that reads its fragment shader (or the next renderer's files) before the
// vertex shader has compiled, or goes on after a failure: the demo's own set-up, run on an
// assets/ directory with one file broken or missing.
TEST(ShaderFailures, DemoStopsAtTheFirstFailingShaderFileOfItsRenderers) {
    const std::string attach = R"(\[Shader \d+\] Attached to program \d+)";
    const std::string link = R"(\[Program \d+\] Linked successfully)";
    const std::string del = R"(\[Shader \d+\] Deleted successfully)";
    const DemoCase cases[] = {
        {"coloured-quad vertex shader does not compile", {{"quad.vert", "broken"}}, {}, 255, "",
         {R"(\[Shader \d+, assets/quad\.vert\] Failed to compile: .*error.*)"},
         {"assets/quad.frag", "assets/texture.vert", "assets/texture.frag", "assets/cat.png"}},
        {"coloured-quad fragment shader missing", {}, {"quad.frag"}, 1,
         "Error: could not open file assets/quad.frag\n", {compiled_line("assets/quad.vert")},
         {"assets/texture.vert", "assets/texture.frag", "assets/cat.png"}},
        {"textured-quad vertex shader does not compile", {{"texture.vert", "broken"}}, {}, 255, "",
         {compiled_line("assets/quad.vert"), compiled_line("assets/quad.frag"), attach, attach,
          link, del, del,
          R"(\[Shader \d+, assets/texture\.vert\] Failed to compile: .*error.*)"},
         {"assets/texture.frag", "assets/cat.png"}},
    };
    // The demo's window takes the keyboard focus when it opens, and a focus change releases keys
    // that tests running beside this one hold down in theirs: the demo runs on a server of its own.
    vt::PrivateDisplay display;
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    for (const DemoCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = vt::make_temp_dir("shader-demo");
        vt::copy_assets(dir, {"quad.vert", "quad.frag", "texture.vert", "texture.frag", "cat.png"});
        for (const auto &[name, text] : c.files) vt::write_file(dir + "/assets/" + name, text);
        for (const std::string &name : c.removed) unlink((dir + "/assets/" + name).c_str());
        std::vector<std::string> watched;
        for (const std::string &path : c.never_opened) watched.push_back(dir + "/" + path);
        OpenWatch watch(watched);

        vt::ProcessResult result = vt::run({vt::demo_path()}, {.cwd = dir, .timeout_seconds = 60});
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> shader_log;
        for (const std::string &line : vt::lines(result.out)) {
            if (line.rfind("[Shader ", 0) == 0 || line.rfind("[Program ", 0) == 0) {
                shader_log.push_back(line);
            }
        }
        ASSERT_EQ(shader_log.size(), c.shader_log.size()) << result.out;
        for (size_t i = 0; i < c.shader_log.size(); i++) {
            EXPECT_TRUE(std::regex_match(shader_log[i], std::regex(c.shader_log[i])))
                << "line " << i << ": " << shader_log[i];
        }
        EXPECT_FALSE(watch.touched()) << "a file after the failing one was opened";
    }
}

} // namespace

namespace {

// Fault: a path printed as it is, so that a newline splits a log line in two and an escape byte
// reaches the terminal. Every line that shows a path (compiled, failed, could not open) shows
// it escaped, backslashes included, so the escaped text is not ambiguous.
TEST(ShaderLogPaths, ControlCharactersInAPathAreEscapedOnEveryLineThatShowsIt) {
    std::string dir = vt::make_temp_dir("shader-log-path");
    const std::string name = "odd\nname\x1b[31m\\\t.vert";
    const std::string shown = "odd\\nname\\x1b[31m\\\\\\t.vert";
    vt::write_file(dir + "/" + name, plain_vertex);
    vt::write_file(dir + "/" + name + ".bad", "#version 460 core\nnot glsl\n");
    struct Case {
        const char *what;
        std::string file;
        std::string expected; // the last library line, or the last line on stderr
        bool on_stderr;
    };
    const Case cases[] = {
        {"compiles", name, "] Compiled successfully", false},
        {"fails to compile", name + ".bad", "] Failed to compile: ", false},
        {"cannot be opened", name + ".missing", "Error: could not open file " + shown + ".missing",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProbeRun run = run_probe(dir, {"vertex", c.file});
        std::vector<std::string> err = vt::lines(run.result.err);
        if (c.on_stderr) {
            ASSERT_FALSE(err.empty()) << describe(run);
            EXPECT_EQ(err.back(), c.expected);
            continue;
        }
        // The compile line is the first after start-up: one line, the path escaped in it.
        ASSERT_FALSE(run.log.empty()) << describe(run);
        const std::string &line = run.log[0];
        std::string head = ", " + (c.file == name ? shown : shown + ".bad") + c.expected;
        EXPECT_EQ(line.rfind("[Shader ", 0), 0u) << line;
        EXPECT_NE(line.find(head), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

} // namespace
