// Records which GL entry points the library calls, with their arguments, while still passing
// every call on to the driver: glad's function pointers are swapped for recording forwarders and
// swapped back when the recorder goes out of scope. Every entry point glad loads is seen (the
// list, gl_entry_points.h, is generated from glad's header by tests/CMakeLists.txt).
#pragma once

#include "vantrel.h"

#include <string>
#include <vector>

namespace vt {

// Records from construction to destruction; one at a time. The forwarders for every entry point
// are compiled once, in gl_calls.cpp: instantiated in each test that records, they made those
// tests the slowest units of the whole build by far.
struct GlCallRecorder {
    std::vector<std::string> calls;

    GlCallRecorder();
    ~GlCallRecorder();
    GlCallRecorder(const GlCallRecorder &) = delete;
    GlCallRecorder &operator=(const GlCallRecorder &) = delete;

    // How many recorded calls went to the named entry point.
    size_t count(const std::string &entry_point) const {
        size_t n = 0;
        for (const std::string &call : calls) {
            n += call.compare(0, entry_point.size() + 1, entry_point + "(") == 0;
        }
        return n;
    }
};

} // namespace vt
