// Test support shared by the suite: running programs as processes (the demo, or small test
// programs) with their output, status and window; X11 input and capture; and an in-process GL
// context for tests that read driver state back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vt {

// Where the repository and the build tree are (compiled in by CMake).
std::string source_dir();
std::string build_dir();
std::string demo_path(); // the vantrel-demo binary
double seconds_now();    // a steady clock, for bounded waits

struct RunOptions {
    std::string cwd;                                        // empty: the current directory
    std::vector<std::pair<std::string, std::string>> set_env; // added or replaced
    std::vector<std::string> unset_env;                     // removed
    double timeout_seconds = 120;
};

struct ProcessResult {
    int exit_status = -1; // 0-255 when the process exited
    int signal = 0;       // the terminating signal, or 0
    bool timed_out = false; // killed by the harness when the timeout ran out
    std::string out;
    std::string err;
};

// A running child process whose stdout and stderr go to files the harness reads back.
class Process {
  public:
    Process(std::vector<std::string> argv, RunOptions options = {});
    ~Process(); // kills the child if it still runs
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Polls until the process exits or timeout_seconds pass; then kills it and marks timed_out.
    ProcessResult wait(double timeout_seconds = 120);
    std::string out_so_far() const;
    // Polls standard output until it contains text; false if the process exits or time runs out.
    bool wait_for_output(const std::string &text, double timeout_seconds = 120);

  private:
    pid_t pid_ = -1;
    std::string out_path_, err_path_, dir_;
    bool reaped_ = false;
    ProcessResult result_;
};

// Runs a process to completion.
ProcessResult run(std::vector<std::string> argv, RunOptions options = {});

// The top-level X window of a process with the given title (xdotool search --pid), polling
// until it appears; 0 if it does not within the timeout or the process ends first.
unsigned long find_window(Process &process, const std::string &title, double timeout_seconds = 120);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom
    const uint8_t *pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image capture_window(unsigned long window); // import -window, decoded
// Raises the window, then reports whether no viewable top-level window above it covers any of it.
bool raise_and_check_on_top(unsigned long window);
// What the window shows on screen, settled. Tests running in parallel map windows over it at any
// time, and what such a window covered stays spoiled until the program's next frame, so a
// capture counts only when nothing covered the window before and after it, the program has drawn
// (`drawn`: what any of its frames shows, such as the clear colour at a corner, never what the
// test asserts), and the next uncovered capture shows the same pixels (`same`: all of them, or
// where the test looks, for a program that animates elsewhere). That one is returned, so a
// picture that is wrong now and then shows as wrong as often as it is; an empty image if none
// settled within the time.
inline bool same_pixels(const Image &a, const Image &b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}
template <typename F, typename S = bool (*)(const Image &, const Image &)>
Image capture_uncovered(unsigned long window, F &&drawn, double timeout_seconds = 120,
                        S same = same_pixels) {
    double deadline = seconds_now() + timeout_seconds;
    auto uncovered = [window] {
        if (!raise_and_check_on_top(window)) {
            return Image{};
        }
        Image captured = capture_window(window);
        return raise_and_check_on_top(window) ? captured : Image{};
    };
    while (seconds_now() < deadline) {
        Image first = uncovered();
        if (first.width > 0 && drawn(first)) {
            Image second = uncovered();
            if (second.width > 0 && same(first, second)) {
                return second;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Image{};
}
Image load_png(const std::string &path);    // empty image when it cannot be decoded
// The demo reads keys as state once per frame, so a press and release inside one frame would go
// unseen: send_key holds the key down long enough for several software-rendered frames.
void key_down(unsigned long window, const std::string &key);
void key_up(unsigned long window, const std::string &key);
void send_key(unsigned long window, const std::string &key, double hold_seconds = 1.0);
// A key press or release (key named as X keysyms are, "Escape", "q") sent to the window alone
// as a synthetic event. xdotool types into a window through XTEST whenever that window has the
// focus, and those keys go to whichever window holds the focus when they arrive: with tests
// running alongside, another test's window.
void send_key_event(unsigned long window, const std::string &key, bool pressed);
// Holds key down until done() holds, pressing it again every repress_seconds: every GLFW window
// takes the focus when it is mapped, so tests running alongside take it away, and GLFW then
// releases every key its window held. The caller releases the key (send_key_event). False if
// done() never held within the timeout.
template <typename F>
bool hold_key_until(unsigned long window, const std::string &key, F &&done,
                    double timeout_seconds = 120, double repress_seconds = 1.0) {
    double deadline = seconds_now() + timeout_seconds;
    while (seconds_now() < deadline) {
        send_key_event(window, key, true);
        double repress = seconds_now() + repress_seconds;
        while (seconds_now() < repress) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return done();
}
void resize_window(unsigned long window, int width, int height);
void close_window(unsigned long window); // a WM_DELETE_WINDOW client message, as a window manager sends
std::pair<int, int> window_size(unsigned long window);

// A fresh directory under the build tree's test area, removed by the caller's choice (left for
// inspection otherwise). copy_assets copies named files from the repository's assets/.
std::string make_temp_dir(const std::string &tag);
void copy_assets(const std::string &dir, const std::vector<std::string> &names);
void write_file(const std::string &path, const std::string &bytes);
std::string read_text(const std::string &path);
std::string random_bytes(size_t count, uint32_t seed); // the same bytes for the same seed

// Splits output into lines, without the newlines.
std::vector<std::string> lines(const std::string &text);

// Colour comparison with a tolerance per channel.
bool near_rgba(const uint8_t *pixel, int r, int g, int b, int tolerance = 3);

} // namespace vt
