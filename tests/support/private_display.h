// An X server of the test's own, for tests that press keys or watch window focus.
// Keys pressed through XTEST go to whichever window has the focus, and GLFW focuses every window
// it creates, so on a display shared by parallel tests another test's new window can take an
// Escape meant for this one (GLFW releases held keys when its window loses the focus), or a key
// held for another test can reach this one. While a PrivateDisplay lives, DISPLAY names it, so
// processes started afterwards and the harness's X helpers (xdotool, import, Xlib) all use it.
#pragma once

#include "harness.h"

#include <cstdlib>
#include <string>

#include <signal.h>

namespace vt {

class PrivateDisplay {
  public:
    // screen: Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit PrivateDisplay(const char *screen = "1280x1024x24")
        : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset"}) {
        const char *old = getenv("DISPLAY");
        had_display_ = old != nullptr;
        if (had_display_) old_display_ = old;
        // -displayfd 1: the server picks a free display number and writes it to standard output.
        if (server_.wait_for_output("\n", 60)) {
            std::string number = lines(server_.out_so_far()).at(0);
            setenv("DISPLAY", (":" + number).c_str(), 1);
            ready_ = true;
        }
    }
    // Terminated rather than killed, so the server removes its lock file and socket.
    ~PrivateDisplay() {
        if (had_display_) {
            setenv("DISPLAY", old_display_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        kill(server_.pid(), SIGTERM);
        server_.wait(30);
    }
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool ready() const { return ready_; }

  private:
    Process server_;
    bool had_display_ = false, ready_ = false;
    std::string old_display_;
};

} // namespace vt
