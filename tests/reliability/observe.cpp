// Frame counting through DAMAGE, resident memory from /proc, and report lines in output.
#include "observe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace vt {

// Counts the frames another program presents by listening for X DAMAGE reports on its window, and
// offers small readers for a process's memory and its captured output. A FrameCounter holds the
// state: opening fills it, polling drains queued events into its running total and last size, and
// waiting polls in a loop until enough new frames arrive. Polling, waiting and resizing need an
// open counter, since they use its connection unchecked.
static double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The reset comes first, so after a failed open display is null and frame_counter_close does
// nothing.
bool frame_counter_open(FrameCounter *counter, unsigned long window) {
    *counter = FrameCounter{};
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    int error_base = 0;
    // Extension event numbers are assigned by the server, so the base found here is what
    // frame_counter_poll compares against.
    if (!XDamageQueryExtension(display, &counter->damage_event_base, &error_base)) {
        XCloseDisplay(display);
        return false;
    }
    counter->display = display;
    counter->window = window;
    // Raw rectangles: a report for every drawing request, not only when the damage region
    // goes from empty to non-empty.
    counter->damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    // Waits until the server has handled the create request, so drawing after this returns is
    // reported; False keeps events already queued.
    XSync(display, False);
    return true;
}

void frame_counter_close(FrameCounter *counter) {
    Display *display = static_cast<Display *>(counter->display);
    if (display == nullptr) return;
    XDamageDestroy(display, counter->damage);
    XCloseDisplay(display);
    // Makes a second close harmless; the frame total stays readable.
    counter->display = nullptr;
}

uint64_t frame_counter_poll(FrameCounter *counter) {
    Display *display = static_cast<Display *>(counter->display);
    // XNextEvent blocks on an empty queue, so XPending guards each read.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != counter->damage_event_base + XDamageNotify) continue;
        auto *notify = reinterpret_cast<XDamageNotifyEvent *>(&event);
        // A request that damages several rectangles reports each; the last has more == False.
        if (notify->more) continue;
        counter->frames += 1;
        // Each report overwrites the size, so after a poll only the newest frame's size is known.
        counter->last_width = notify->area.width;
        counter->last_height = notify->area.height;
    }
    return counter->frames;
}

bool wait_frames(FrameCounter *counter, Process &process, uint64_t frames, double timeout_seconds,
                 int width, int height) {
    double deadline = now_seconds() + timeout_seconds;
    uint64_t seen = 0;
    // The server reports only what lands on screen: a window reaching past the root window's
    // edge is damaged up to that edge.
    if (width > 0 && height > 0) {
        Display *display = static_cast<Display *>(counter->display);
        XWindowAttributes window{}, root{};
        XGetWindowAttributes(display, counter->window, &window);
        XGetWindowAttributes(display, DefaultRootWindow(display), &root);
        // With the window at x 0 on a 1920x1200 screen, a requested 8000x1 is awaited as 1920x1.
        width = std::min(width, root.width - window.x);
        height = std::min(height, root.height - window.y);
    }
    while (seen < frames) {
        uint64_t start = counter->frames;
        uint64_t after = frame_counter_poll(counter);
        if (after > start) {
            bool sized = (width == 0 && height == 0) ||
                         (counter->last_width == width && counter->last_height == height);
            // Reports of other sizes are frames drawn before the resize reached the driver.
            if (sized) seen += (width == 0 && height == 0) ? after - start : 1;
            continue;
        }
        if (!process.running() || now_seconds() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void frame_counter_resize(FrameCounter *counter, int width, int height) {
    Display *display = static_cast<Display *>(counter->display);
    // X rejects a zero width or height, so both must be at least 1.
    XResizeWindow(display, counter->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(display);
}

long resident_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    // Reads each line's first word and drops the rest; a process that is gone gives no lines,
    // hence -1.
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return -1;
}

bool has_sanitizer_report(const std::string &text) {
    return text.find("ERROR: AddressSanitizer") != std::string::npos ||
           text.find("ERROR: LeakSanitizer") != std::string::npos ||
           text.find("runtime error:") != std::string::npos ||
           text.find("SUMMARY: UndefinedBehaviorSanitizer") != std::string::npos;
}

std::vector<std::string> debug_output_lines(const std::string &out) {
    static const char *const sources[] = {"[API] ",          "[WINDOW SYSTEM] ", "[SHADER COMPILER] ",
                                          "[THIRD PARTY] ",  "[APPLICATION] ",   "[OTHER] ",
                                          "[UNKNOWN] "};
    std::vector<std::string> found;
    for (const std::string &line : lines(out)) {
        for (const char *source : sources) {
            // Searching backwards from position 0 can match only at the line's start, so a tag
            // further in does not count.
            if (line.rfind(source, 0) == 0) found.push_back(line);
        }
    }
    return found;
}

} // namespace vt
