// Where the library's shaders are read from, as an installed program meets it: run from a
// directory without assets/, a program names the directory with set_asset_dir; run from the
// repository, the demo's paths and log lines stay as they were; the named directory wins over the
// working directory's; with neither, the failure is the one a missing shader always gave.
#include "harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

struct AssetCase {
    const char *name;
    bool cwd_is_repository; // else a fresh directory
    bool cwd_has_broken_assets;
    bool names_the_repository_assets;
    int status;
    const char *shown; // a line (or part of one) the output must hold; {source} the repository
};
void PrintTo(const AssetCase &c, std::ostream *out) {
    *out << c.name;
}

class AssetDirs : public testing::TestWithParam<AssetCase> {};

std::string with_source(std::string text) {
    size_t at = text.find("{source}");
    return at == std::string::npos ? text : text.replace(at, 8, vt::source_dir());
}

// Faults: set_asset_dir ignored (the shaders read from assets/ under the working directory, so a
// program started elsewhere ends at its first set-up); the working directory's assets/ read over
// the directory the program named; the demo's "assets/quad.vert" lines changed by the search.
TEST_P(AssetDirs, ShadersComeFromTheDirectoryTheSearchFinds) {
    const AssetCase &c = GetParam();
    std::string cwd = c.cwd_is_repository ? vt::source_dir() : vt::make_temp_dir("asset-dir");
    if (c.cwd_has_broken_assets) {
        mkdir((cwd + "/assets").c_str(), 0755);
        vt::write_file(cwd + "/assets/quad.vert", "#version 460 core\nnot a shader\n");
    }
    std::vector<std::string> args = {ASSET_DIR_PROBE_PATH};
    if (c.names_the_repository_assets) {
        args.push_back(vt::source_dir() + "/assets");
    }
    vt::ProcessResult result = vt::run(args, {.cwd = cwd});
    EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
    std::string shown = with_source(c.shown);
    EXPECT_NE((result.out + result.err).find(shown), std::string::npos)
        << "expected " << shown << " in:\n" << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Search, AssetDirs,
    testing::Values(
        AssetCase{"NamedFromElsewhere", false, false, true, 0,
                  ", {source}/assets/sprite.vert] Compiled successfully\n"},
        AssetCase{"NamedOverTheWorkingDirectorysAssets", false, true, true, 0,
                  ", {source}/assets/quad.vert] Compiled successfully\n"},
        AssetCase{"WorkingDirectoryAsTheDemoRuns", true, false, false, 0,
                  ", assets/quad.vert] Compiled successfully\n"},
        AssetCase{"WorkingDirectorysAssetsAreTakenWhenThere", false, true, false, 255,
                  ", assets/quad.vert] Failed to compile"}),
    [](const testing::TestParamInfo<AssetCase> &param) { return param.param.name; });

} // namespace
