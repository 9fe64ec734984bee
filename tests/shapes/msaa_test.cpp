// The multisampled window, as docs/shapes.md tells a program to ask for it, run as a process and
// captured as the screen shows it: llvmpipe resolves the samples when the frame is presented, and
// glReadPixels of the window's own buffer shows no partial coverage.
#include "harness.h"
#include "private_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Seen {
    std::string samples; // the line the probe printed
    int lit = 0;         // pixels at least half white
    int partial = 0;     // pixels neither black nor white: coverage below a whole pixel
};

Seen run_probe(int samples) {
    Seen seen;
    vt::Process probe({VANTREL_MSAA_PROBE_PATH, "--samples", std::to_string(samples)},
                      vt::RunOptions{.cwd = vt::source_dir()});
    EXPECT_TRUE(probe.wait_for_output("samples=")) << probe.out_so_far();
    unsigned long window = vt::find_window(probe, "vantrel-msaa-probe");
    EXPECT_NE(window, 0u);
    if (window == 0) {
        return seen;
    }
    // The shapes on screen, settled: a capture another test's window spoiled in passing is taken
    // again, whatever its edges.
    auto lit = [](const vt::Image &image) {
        int count = 0;
        for (size_t p = 0; p < image.rgba.size(); p += 4) {
            count += image.rgba[p] >= 128;
        }
        return count;
    };
    vt::Image image =
        vt::capture_uncovered(window, [&](const vt::Image &shot) { return lit(shot) > 0; });
    EXPECT_EQ(image.width, 400);
    seen.lit = lit(image);
    seen.partial = 0;
    for (size_t p = 0; p < image.rgba.size(); p += 4) {
        seen.partial += image.rgba[p] > 8 && image.rgba[p] < 247;
    }
    vt::close_window(window);
    vt::ProcessResult result = probe.wait();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string out = result.out;
    size_t at = out.find("samples=");
    seen.samples = at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
    return seen;
}

// Faults: the GLFW_SAMPLES hint lost before the window is made (create_window resetting the
// hints, or running init_gl again after the program set it), or shapes whose edges stay hard in a
// multisampled window. Hard edges without the hint show the comparison means something.
TEST(ShapesMultisampling, FourSamplesSmoothTheEdgesAndNoSamplesLeaveThemHard) {
    // An X server of its own: on the shared one, another test's window passing over a probe's
    // spoiled the capture now and then, and the two probes' pixels then differed.
    vt::PrivateDisplay display;
    ASSERT_TRUE(display.ready());
    Seen plain = run_probe(0);
    Seen smooth = run_probe(4);
    EXPECT_EQ(plain.samples, "samples=0");
    EXPECT_EQ(plain.partial, 0) << "without samples every pixel is covered or not";
    EXPECT_EQ(smooth.samples, "samples=4");
    // The three shapes' edges run over a thousand pixels, most of them partly covered.
    EXPECT_GT(smooth.partial, 700);
    EXPECT_NEAR(smooth.lit, plain.lit, plain.lit / 20)
        << "the same shapes, only their edges differ";
}

} // namespace
