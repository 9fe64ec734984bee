// What ends a program that makes its own pixels, through a small program: refused sizes print one
// line and exit with 255, caller mistakes abort with the assertion that names the fix, and a
// screenshot that cannot be written only says so. Memory and GL objects stay flat over many
// make-and-free cycles.
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string probe = PIXELS_PROBE_PATH;

vt::ProcessResult run_probe(const std::vector<std::string> &args, double timeout = 120) {
    std::vector<std::string> argv = {probe};
    argv.insert(argv.end(), args.begin(), args.end());
    return vt::run(argv, {.cwd = vt::source_dir(), .timeout_seconds = timeout});
}

struct SizeCase {
    const char *name;
    std::vector<std::string> args;
    std::string line; // the last line, after "[Texture N] "
};
void PrintTo(const SizeCase &c, std::ostream *out) {
    *out << c.name;
}

class RefusedSize : public testing::TestWithParam<SizeCase> {};

// Faults: a bad size reaching GL (a GL error and a texture that is not there), a crash, a status
// other than 255, a line that does not say why.
TEST_P(RefusedSize, EndsWithOneLineAndStatus255) {
    const SizeCase &c = GetParam();
    std::vector<std::string> args = {"create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    vt::ProcessResult result = run_probe(args);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_status, 255) << result.out << result.err;
    std::vector<std::string> out = vt::lines(result.out);
    ASSERT_FALSE(out.empty());
    const std::string &last = out.back();
    EXPECT_EQ(last.rfind("[Texture ", 0), 0u) << last;
    size_t tail = last.find("] ");
    ASSERT_NE(tail, std::string::npos) << last;
    EXPECT_EQ(last.substr(tail + 2), c.line);
    EXPECT_EQ(result.out.find("[probe] created"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedSize,
    testing::Values(
        SizeCase{"ZeroWide", {"0", "4"}, "Refused 0x4: each side must be at least 1 texel"},
        SizeCase{"NegativeHigh", {"4", "-1"}, "Refused 4x-1: each side must be at least 1 texel"},
        SizeCase{"OverTheDriversLimit", {"16385", "1"},
                 "Refused 16385x1: Image is 16385x1, larger than this driver's limit of 16384"},
        SizeCase{"OverTheCeiling", {"20", "20", "399"},
                 "Refused 20x20: Image is 20x20, 400 pixels, over the ceiling of 399 "
                 "(max_image_pixels)"}),
    [](const testing::TestParamInfo<SizeCase> &p) { return p.param.name; });

// Fault: the size at the ceiling refused with it.
TEST(CreatedSize, AtTheCeilingIsMade) {
    vt::ProcessResult result = run_probe({"create", "20", "20", "400"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("] Created (20x20)\n[probe] created "), std::string::npos) << result.out;
}

struct Misuse {
    const char *name;
    std::string fix; // the assertion's text
};
void PrintTo(const Misuse &c, std::ostream *out) {
    *out << c.name;
}

class CallerMistake : public testing::TestWithParam<Misuse> {};

// Faults: a mistake that writes outside a texture or a buffer, deletes what is still drawn into,
// or reads a freed font, instead of stopping at the assertion that says what to do.
TEST_P(CallerMistake, AbortsNamingTheFix) {
    const Misuse &c = GetParam();
    vt::ProcessResult result = run_probe({"misuse", c.name});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, SIGABRT) << result.out << result.err;
    EXPECT_NE(result.err.find(c.fix), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("[probe] misuse went unnoticed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, CallerMistake,
    testing::Values(
        Misuse{"update-outside", "update_texture()'s region must lie in the texture"},
        Misuse{"update-null", "update_texture() needs width * height * 4 bytes of RGBA"},
        Misuse{"read-outside", "read_pixels()'s region must lie in what is drawn into"},
        Misuse{"read-null", "read_pixels() needs room for width * height * 4 bytes"},
        Misuse{"free-target-texture", "call free_render_target() instead"},
        Misuse{"free-begun-target", "call end_render_target() first"},
        Misuse{"draw-freed-font", "text drawn with a freed font"},
        Misuse{"free-font-twice", "free_font() of a font that is not loaded"}),
    [](const testing::TestParamInfo<Misuse> &p) {
        std::string name = p.param.name;
        for (char &ch : name) ch = ch == '-' ? '_' : ch;
        return name;
    });

// Faults: an out-of-bounds region reported without the bounds it broke.
TEST(CallerMistakeLines, RegionsOutsideNameTheirBounds) {
    vt::ProcessResult update = run_probe({"misuse", "update-outside"});
    EXPECT_NE(update.out.find("] update_texture(3, 0, 2, 1) outside its 4x4 texels\n"),
              std::string::npos) << update.out;
    vt::ProcessResult read = run_probe({"misuse", "read-outside"});
    EXPECT_NE(read.out.find("[read_pixels] (0, 60, 1, 5) outside the 64x64 pixels drawn into\n"),
              std::string::npos) << read.out;
}

// Faults: a failed screenshot ending the process, or failing without a line naming the path
// (escaped), or leaving a file behind.
TEST(Screenshot, AnUnwritablePathIsOneLineAndFalse) {
    std::string dir = vt::make_temp_dir("screenshot-refused");
    struct Case { std::string path, shown, reason; };
    const Case cases[] = {
        {dir + "/missing/shot.png", dir + "/missing/shot.png", "No such file or directory"},
        {dir, dir, "Is a directory"},
        {dir + "/missing/\x1b[2Jodd\n.png", dir + "/missing/\\x1b[2Jodd\\n.png", "No such file or directory"},
    };
    for (const Case &c : cases) {
        vt::ProcessResult result = run_probe({"screenshot", c.path});
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("[Screenshot, " + c.shown + "] Failed to write: " + c.reason +
                                  "\n[probe] saved 0\n"),
                  std::string::npos)
            << result.out;
    }
    struct stat info;
    EXPECT_NE(stat((dir + "/missing").c_str(), &info), 0);
}

// Faults: a multisampled window read without resolving it (llvmpipe then returns its samples
// unresolved), or the resolve copying from another place than the region read.
TEST(MultisampledWindow, ReadsBackResolvedPixels) {
    vt::ProcessResult result = run_probe({"msaa-read", "4"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    size_t at = result.out.find("[probe] samples 4, read back the texels, edge ");
    ASSERT_NE(at, std::string::npos) << result.out;
    unsigned edge[4] = {};
    ASSERT_EQ(sscanf(result.out.c_str() + at, "[probe] samples 4, read back the texels, edge %u %u %u %u",
                     &edge[0], &edge[1], &edge[2], &edge[3]), 4);
    // Half of each outer pixel's samples are white; the inner ones all.
    EXPECT_NEAR(edge[0], 128, 40);
    EXPECT_EQ(edge[1], 255u);
    EXPECT_EQ(edge[2], 255u);
    EXPECT_NEAR(edge[3], 128, 40);
}

// The figures after half the cycles and after all of them, from the probe's lines.
struct Measure {
    long rss_kb = -1, textures = -1, framebuffers = -1;
};
Measure measure(const std::string &out, const std::string &when) {
    Measure m;
    size_t at = out.find("[probe] " + when + " ");
    if (at != std::string::npos) {
        sscanf(out.c_str() + at, ("[probe] " + when + " rss_kb=%ld textures=%ld framebuffers=%ld").c_str(),
               &m.rss_kb, &m.textures, &m.framebuffers);
    }
    return m;
}

struct CycleCase {
    const char *kind;
    const char *count;
};
void PrintTo(const CycleCase &c, std::ostream *out) {
    *out << c.kind;
}

class MemoryFlat : public testing::TestWithParam<CycleCase> {};

// Faults: any free that leaves its GL objects, its atlas pages, its face or its caches behind.
// Over the second half (the driver and the heap warm up over the first) the process may grow by
// a few MB of heap drift (glibc's arenas fragment: a font cycle drifted 4 to 6 MB on a quiet
// machine and 17 MB on one loaded with builds); a texture of 256x256 leaked per cycle would be
// 12 GB, a font's file copy 35 GB, and 10 kB a cycle 50 MB. The exact figures are in make bench.
TEST_P(MemoryFlat, OverTheSecondHalfOfManyCycles) {
    const CycleCase &c = GetParam();
    vt::ProcessResult result = run_probe({"cycle", c.kind, c.count}, 280);
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    Measure half = measure(result.out, "half"), end = measure(result.out, "end");
    ASSERT_GT(half.rss_kb, 0) << result.out.substr(result.out.size() > 2000 ? result.out.size() - 2000 : 0);
    ASSERT_GT(end.rss_kb, 0);
    if (!PIXELS_SANITIZED) {
        EXPECT_LT(end.rss_kb - half.rss_kb, 40 * 1024) << "half " << half.rss_kb << " kB, end " << end.rss_kb;
    }
    EXPECT_EQ(end.textures, half.textures);
    EXPECT_EQ(end.framebuffers, half.framebuffers);
    // What set-up made (the sprites' white texel) and nothing a cycle made.
    EXPECT_LE(end.textures, 2);
    EXPECT_EQ(end.framebuffers, 0);
}

INSTANTIATE_TEST_SUITE_P(Cycles, MemoryFlat,
                         testing::Values(CycleCase{"texture", "100000"}, CycleCase{"target", "10000"},
                                         CycleCase{"font", "10000"}),
                         [](const testing::TestParamInfo<CycleCase> &p) { return p.param.kind; });

} // namespace
