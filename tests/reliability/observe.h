// Watching a running demo from outside: frames counted through the X server's DAMAGE extension
// (one report per image the software driver puts into the window at a buffer swap, so the demo
// runs as built, nothing preloaded into it), its resident memory, and the report lines a
// sanitizer or the GL debug output would leave in its output.
#pragma once

#include "harness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt {

struct FrameCounter {
    void *display;           // the counter's own X connection (Display *)
    unsigned long window;
    unsigned long damage;    // the Damage object watching the window
    int damage_event_base;
    uint64_t frames;         // presentations seen so far
    int last_width, last_height; // size of the last presented image
};

// Starts counting on the window; false when the display or its DAMAGE extension is missing.
bool frame_counter_open(FrameCounter *counter, unsigned long window);
void frame_counter_close(FrameCounter *counter);

// Takes in the reports that arrived and returns the frames seen so far.
uint64_t frame_counter_poll(FrameCounter *counter);

// Waits until `frames` more frames were presented at exactly width x height (any size when
// both are 0; as far as it fits on the screen); false if the process ends or time runs out.
bool wait_frames(FrameCounter *counter, Process &process, uint64_t frames, double timeout_seconds,
                 int width = 0, int height = 0);

// Resizes through the counter's connection: no process per resize, so a storm stays fast.
void frame_counter_resize(FrameCounter *counter, int width, int height);

// Resident memory of a process in KiB (VmRSS in /proc/PID/status), or -1.
long resident_kib(int pid);

// True when the text holds a report of AddressSanitizer, LeakSanitizer or UBSan.
bool has_sanitizer_report(const std::string &text);

// The lines of output that came from the GL debug callback ("[API] ERROR (HIGH): ...").
std::vector<std::string> debug_output_lines(const std::string &out);

// Runs the demo's build in a sanitized configuration?
inline constexpr bool sanitized_build = VANTREL_SANITIZED;

} // namespace vt
