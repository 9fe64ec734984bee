// The demo scene run as a process: its whole log over many frames, Escape, the picture in the
// window before and after a resize, and how start-up ends when asset files are missing.
#include "harness.h"
#include "private_display.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The demo started with the swap counter preloaded, so a test can wait for drawn frames.
struct Demo {
    std::string count_path;
    vt::Process process;

    explicit Demo(const std::string &cwd = vt::source_dir())
        : count_path(vt::make_temp_dir("frames") + "/count"),
          process({vt::demo_path()},
                  {.cwd = cwd,
                   // In the sanitized build the counter, preloaded, comes before the sanitizer's
                   // runtime in the link order, which the runtime refuses unless told otherwise.
                   .set_env = {{"LD_PRELOAD", VANTREL_FRAME_COUNTER_PATH},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                               {"VANTREL_FRAME_COUNT_FILE", count_path}}}) {}

    uint64_t frames() const {
        std::string bytes = vt::read_text(count_path);
        uint64_t count = 0;
        if (bytes.size() >= sizeof count) {
            memcpy(&count, bytes.data(), sizeof count);
        }
        return count;
    }

    // False when the demo exits or the bound passes first; the bound only guards a hang.
    bool wait_for_frames(uint64_t count, double timeout_seconds = 150) {
        double deadline = now_seconds() + timeout_seconds;
        while (frames() < count) {
            if (!process.running() || now_seconds() > deadline) {
                return false;
            }
            sleep_ms(10);
        }
        return true;
    }
};

// Holds Escape until the demo has exited, then releases it: the demo reads the key state once
// per frame, and a release aimed at a window that no longer exists would leave the key down.
vt::ProcessResult press_escape_until_exit(Demo &demo, unsigned long window) {
    vt::key_down(window, "Escape");
    double deadline = now_seconds() + 120;
    while (demo.process.running() && now_seconds() < deadline) {
        sleep_ms(10);
    }
    vt::run({"/usr/bin/xdotool", "keyup", "Escape"}, {.timeout_seconds = 30});
    return demo.process.wait();
}

// GL names are the driver's choice, so each is replaced by a label in order of first appearance
// per kind (S1, S2, ... for shaders, P1 ... for programs, T1 for textures). Comparing the labelled
// log to a fixed text then checks that the same shader is compiled, attached and deleted, and
// that every new object has a new name.
std::vector<std::string> label_gl_names(const std::vector<std::string> &lines) {
    static const std::regex name(R"((\[Shader |\[Program |to program |\[Texture )(\d+))");
    std::map<char, std::map<std::string, std::string>> labels;
    std::vector<std::string> result;
    for (const std::string &line : lines) {
        std::string out;
        auto last = line.cbegin();
        for (std::sregex_iterator it(line.begin(), line.end(), name), end; it != end; ++it) {
            const std::smatch &match = *it;
            std::string prefix = match[1].str();
            char kind = prefix == "[Shader " ? 'S' : prefix == "[Texture " ? 'T' : 'P';
            std::map<std::string, std::string> &of_kind = labels[kind];
            std::string number = match[2].str();
            if (!of_kind.count(number)) {
                // GL never names an object 0; a 0 keeps a label that no expected text contains.
                of_kind[number] = number == "0" ? std::string("zero") : kind + std::to_string(of_kind.size() + 1);
            }
            out.append(last, match[0].first);
            out += prefix + of_kind[number];
            last = match[0].second;
        }
        out.append(last, line.cend());
        result.push_back(out);
    }
    return result;
}

const std::vector<std::string> startup_lines = {
    "[GLFW] Initialized successfully",
    "[OPENGL] Using OpenGL 4.6",
    "[GLFW] Window created successfully",
    "[GLAD] Initialized successfully",
};

// Both renderers' programs, coloured quads first, with their labelled names.
const std::vector<std::string> program_lines = {
    "[Shader S1, assets/quad.vert] Compiled successfully",
    "[Shader S2, assets/quad.frag] Compiled successfully",
    "[Shader S1] Attached to program P1",
    "[Shader S2] Attached to program P1",
    "[Program P1] Linked successfully",
    "[Shader S1] Deleted successfully",
    "[Shader S2] Deleted successfully",
    "[Shader S3, assets/texture.vert] Compiled successfully",
    "[Shader S4, assets/texture.frag] Compiled successfully",
    "[Shader S3] Attached to program P2",
    "[Shader S4] Attached to program P2",
    "[Program P2] Linked successfully",
    "[Shader S3] Deleted successfully",
    "[Shader S4] Deleted successfully",
};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string cat_path() { return vt::source_dir() + "/assets/cat.png"; }

// The success line, with the size and channel count read from the image file itself.
std::string cat_loaded_line() {
    int width = 0, height = 0, channels = 0;
    EXPECT_EQ(stbi_info(cat_path().c_str(), &width, &height, &channels), 1);
    std::ostringstream line;
    line << "[Texture T1, assets/cat.png] Loaded successfully (" << width << "x" << height << ", "
         << channels << " channels)";
    return line.str();
}

TEST(DemoScene, LogsStartupBothProgramsAndTheTextureAndNothingElseOverManyFramesThenEscapeEndsIt) {
    vt::PrivateDisplay display;
    ASSERT_TRUE(display.ready());
    Demo demo;
    unsigned long window = vt::find_window(demo.process, "vantrel");
    ASSERT_NE(window, 0u) << demo.process.out_so_far();
    // A GL error in the steady frame (a bad upload, a wrong draw) would print a debug line here.
    ASSERT_TRUE(demo.wait_for_frames(300)) << "frames: " << demo.frames() << "\n"
                                           << demo.process.out_so_far();
    ASSERT_TRUE(demo.process.running()) << "the demo must keep running until Escape";

    vt::ProcessResult result = press_escape_until_exit(demo, window);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> expected = concat(concat(startup_lines, program_lines), {cat_loaded_line()});
    EXPECT_EQ(label_gl_names(vt::lines(result.out)), expected) << result.out;
}

// ---------------------------------------------------------------------------------------------
// The picture

constexpr int square = 100;
const double teal[3] = {0.2 * 255, 0.3 * 255, 0.3 * 255};

enum class Orientation { upright, mirrored, upside_down };

// What the window shows at pixel (x, y) inside the square: the image sampled bilinearly at the
// pixel's centre, clamped at the edges as the texture is, then blended over teal by its alpha.
// The other orientations exist to show that the comparison tells them apart.
void expected_square_pixel(const vt::Image &image, int x, int y, Orientation orientation, double rgb[3]) {
    double s = (x + 0.5) / square, t = (y + 0.5) / square;
    if (orientation == Orientation::mirrored) s = 1.0 - s;
    if (orientation == Orientation::upside_down) t = 1.0 - t;
    double u = s * image.width - 0.5, v = t * image.height - 0.5;
    int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
    double fu = u - u0, fv = v - v0;
    double texel[4] = {0, 0, 0, 0};
    for (int dy = 0; dy < 2; dy++) {
        for (int dx = 0; dx < 2; dx++) {
            int tx = std::clamp(u0 + dx, 0, image.width - 1);
            int ty = std::clamp(v0 + dy, 0, image.height - 1);
            double weight = (dx ? fu : 1 - fu) * (dy ? fv : 1 - fv);
            const uint8_t *p = image.pixel(tx, ty);
            for (int c = 0; c < 4; c++) texel[c] += weight * p[c];
        }
    }
    double alpha = texel[3] / 255.0;
    for (int c = 0; c < 3; c++) rgb[c] = texel[c] * alpha + teal[c] * (1.0 - alpha);
}

// Pixels of the square that differ from the expectation by more than the tolerance, with a note
// on the first one.
int square_mismatches(const vt::Image &capture, const vt::Image &image, Orientation orientation,
                      std::string *first = nullptr) {
    constexpr double tolerance = 4;
    int mismatches = 0;
    for (int y = 0; y < square; y++) {
        for (int x = 0; x < square; x++) {
            double rgb[3];
            expected_square_pixel(image, x, y, orientation, rgb);
            const uint8_t *p = capture.pixel(x, y);
            bool near = true;
            for (int c = 0; c < 3; c++) near = near && std::abs(p[c] - rgb[c]) <= tolerance;
            if (!near && mismatches++ == 0 && first != nullptr) {
                std::ostringstream note;
                note << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                     << int(p[2]) << ", expected " << rgb[0] << "," << rgb[1] << "," << rgb[2];
                *first = note.str();
            }
        }
    }
    return mismatches;
}

// Pixels outside the square that are not the clear colour.
int background_mismatches(const vt::Image &capture, std::string *first) {
    int mismatches = 0;
    for (int y = 0; y < capture.height; y++) {
        for (int x = 0; x < capture.width; x++) {
            if (x < square && y < square) continue;
            const uint8_t *p = capture.pixel(x, y);
            if (!vt::near_rgba(p, static_cast<int>(std::lround(teal[0])),
                               static_cast<int>(std::lround(teal[1])),
                               static_cast<int>(std::lround(teal[2])), 1) &&
                mismatches++ == 0) {
                std::ostringstream note;
                note << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                     << int(p[2]);
                *first = note.str();
            }
        }
    }
    return mismatches;
}

// A capture of the given size taken after at least `frames` more frames have been drawn; the
// first frames after a resize may still show the old size.
vt::Image capture_after_frames(Demo &demo, unsigned long window, int width, int height, uint64_t frames) {
    double deadline = now_seconds() + 120;
    vt::Image capture;
    while (now_seconds() < deadline) {
        if (!demo.wait_for_frames(demo.frames() + frames)) break;
        capture = vt::capture_window(window);
        if (capture.width == width && capture.height == height) return capture;
    }
    return capture;
}

void expect_scene(const vt::Image &capture, const vt::Image &cat) {
    std::string first;
    EXPECT_EQ(square_mismatches(capture, cat, Orientation::upright, &first), 0) << first;
    // The image is not symmetric, so a mirrored or upside-down draw could not pass the line above.
    EXPECT_GT(square_mismatches(capture, cat, Orientation::mirrored), 100);
    EXPECT_GT(square_mismatches(capture, cat, Orientation::upside_down), 100);
    EXPECT_EQ(background_mismatches(capture, &first), 0) << first;
}

TEST(DemoScene, ShowsTheImageUprightInTheTopLeftSquareOverTealAndKeepsItThereAfterAResize) {
    vt::Image cat = vt::load_png(cat_path());
    ASSERT_GT(cat.width, 0);
    vt::PrivateDisplay display;
    ASSERT_TRUE(display.ready());
    Demo demo;
    unsigned long window = vt::find_window(demo.process, "vantrel");
    ASSERT_NE(window, 0u) << demo.process.out_so_far();

    vt::Image capture = capture_after_frames(demo, window, 800, 600, 5);
    ASSERT_EQ(capture.width, 800) << demo.process.out_so_far();
    ASSERT_EQ(capture.height, 600);
    {
        SCOPED_TRACE("800x600");
        expect_scene(capture, cat);
    }

    // A stale projection would stretch the square to 128x128; a stale viewport would leave the
    // new strips unpainted.
    vt::resize_window(window, 1024, 768);
    double deadline = now_seconds() + 60;
    while (vt::window_size(window) != std::pair<int, int>{1024, 768} && now_seconds() < deadline) {
        sleep_ms(20);
    }
    ASSERT_EQ(vt::window_size(window), (std::pair<int, int>{1024, 768}));
    capture = capture_after_frames(demo, window, 1024, 768, 5);
    ASSERT_EQ(capture.width, 1024);
    ASSERT_EQ(capture.height, 768);
    {
        SCOPED_TRACE("1024x768");
        expect_scene(capture, cat);
    }

    vt::ProcessResult result = press_escape_until_exit(demo, window);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

// ---------------------------------------------------------------------------------------------
// Start-up failures: the process ends at the first file it cannot use, after the lines of
// everything before it.

struct MissingAssetCase {
    const char *name;
    std::vector<std::string> assets; // copied into the demo's working directory
    int exit_status;
    std::vector<std::string> out;    // after the start-up lines, GL names labelled
    std::string err;
};

const MissingAssetCase missing_asset_cases[] = {
    {"NoAssetsDirectory", {}, 1, {}, "Error: could not open file assets/quad.vert\n"},
    // The image is there but comes last: no texture line may precede the first shader's failure.
    {"OnlyTheImage", {"cat.png"}, 1, {}, "Error: could not open file assets/quad.vert\n"},
    {"NoImage",
     {"quad.vert", "quad.frag", "texture.vert", "texture.frag"},
     255,
     concat(program_lines, {"[Texture T1, assets/cat.png] Failed to load image data: Unable to open file"}),
     ""},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MissingAssetCase &c, std::ostream *out) { *out << c.name; }

class DemoSceneStartup : public testing::TestWithParam<MissingAssetCase> {};

TEST_P(DemoSceneStartup, EndsAtTheFirstMissingFileWithItsMessageAndStatus) {
    const MissingAssetCase &c = GetParam();
    // Every start opens a window; kept off the shared display, it takes no focus from other tests.
    vt::PrivateDisplay display;
    ASSERT_TRUE(display.ready());
    std::string dir = vt::make_temp_dir("demo-missing");
    if (!c.assets.empty()) {
        vt::copy_assets(dir, c.assets);
    }
    vt::ProcessResult result = vt::run({vt::demo_path()}, {.cwd = dir});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(label_gl_names(vt::lines(result.out)), concat(startup_lines, c.out)) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Missing, DemoSceneStartup, testing::ValuesIn(missing_asset_cases),
                         [](const testing::TestParamInfo<MissingAssetCase> &param_info) {
                             return std::string(param_info.param.name);
                         });

} // namespace
