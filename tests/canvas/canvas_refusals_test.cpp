// Render targets of sizes the driver cannot hold, as a program meets them: one line and status
// 255, like a refused texture; the largest size the driver allows is made.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SizeCase {
    const char *name;
    const char *width, *height;
    int status;
    std::string out; // the whole of standard output after the start-up lines
};
void PrintTo(const SizeCase &c, std::ostream *out) {
    *out << c.name;
}

class TargetSizes : public testing::TestWithParam<SizeCase> {};

// Faults: a size of 0, a negative size or one beyond GL_MAX_TEXTURE_SIZE (16384 on llvmpipe)
// handed to GL, which refuses it with an error and leaves an incomplete framebuffer to draw into;
// or the limit itself refused.
TEST_P(TargetSizes, RefusedWithOneLineAndStatus255) {
    const SizeCase &c = GetParam();
    vt::ProcessResult result = vt::run({CANVAS_PROBE_PATH, c.width, c.height}, {.cwd = vt::source_dir()});
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::string start = "[GLAD] Initialized successfully\n";
    size_t at = result.out.find(start);
    ASSERT_NE(at, std::string::npos) << result.out;
    std::string rest = result.out.substr(at + start.size());
    if (c.status == 0) {
        EXPECT_EQ(rest.rfind(c.out, 0), 0u) << rest;
    } else {
        EXPECT_EQ(rest, c.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TargetSizes,
    testing::Values(
        SizeCase{"ZeroWidth", "0", "10", 255, "[RenderTarget] Refused 0x10: each side must be from 1 to 16384 on this driver\n"},
        SizeCase{"NegativeHeight", "10", "-3", 255, "[RenderTarget] Refused 10x-3: each side must be from 1 to 16384 on this driver\n"},
        SizeCase{"WiderThanTheDriver", "16385", "1", 255, "[RenderTarget] Refused 16385x1: each side must be from 1 to 16384 on this driver\n"},
        SizeCase{"TallerThanTheDriver", "1", "16385", 255, "[RenderTarget] Refused 1x16385: each side must be from 1 to 16384 on this driver\n"},
        SizeCase{"AtTheLimit", "16384", "1", 0, "[RenderTarget "}),
    [](const testing::TestParamInfo<SizeCase> &param) { return param.param.name; });

} // namespace
