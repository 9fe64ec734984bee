// Process, window and file helpers for the test suite. Nothing here touches GL.
#include "harness.h"

#include <X11/Xlib.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace vt {

std::string source_dir() { return VANTREL_SOURCE_DIR; }
std::string build_dir() { return VANTREL_BUILD_DIR; }
std::string demo_path() { return VANTREL_DEMO_PATH; }

static double now_seconds() {
    using namespace std::chrono;
    // The clock's epoch is arbitrary, so a value means something only as a difference or a
    // deadline within this process.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double seconds_now() { return now_seconds(); }

static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A file that does not exist reads as an empty string, which lets a child's output be polled
// before the child has created its file.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes with any
// standard library. Each byte is the low eight bits of one draw.
std::string random_bytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

std::string make_temp_dir(const std::string &tag) {
    std::string base = build_dir() + "/test-tmp";
    // The result is ignored because the directory normally exists after the first call. If it
    // could not be created, mkdtemp fails below and the process aborts there.
    mkdir(base.c_str(), 0755);
    std::string pattern = base + "/" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    return buffer.data();
}

void copy_assets(const std::string &dir, const std::vector<std::string> &names) {
    std::string assets = dir + "/assets";
    mkdir(assets.c_str(), 0755);
    for (const std::string &name : names) {
        write_file(assets + "/" + name, read_text(source_dir() + "/assets/" + name));
    }
}

// A final newline adds no empty line: "a\n" gives one line, "a\n\nb" gives three with the middle
// one empty, and empty text gives none.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        result.push_back(line);
    }
    return result;
}

Process::Process(std::vector<std::string> argv, RunOptions options) {
    dir_ = make_temp_dir("proc");
    out_path_ = dir_ + "/stdout";
    err_path_ = dir_ + "/stderr";

    // Build the child's environment before forking.
    std::vector<std::string> env;
    // Variables about to be set are dropped here as well as the unset ones, so a replaced name
    // occurs once in the child's environment. A name in both lists ends up set.
    for (char **e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool drop = false;
        for (const auto &name : options.unset_env) drop = drop || name == key;
        for (const auto &kv : options.set_env) drop = drop || kv.first == key;
        if (!drop) env.push_back(entry);
    }
    for (const auto &kv : options.set_env) env.push_back(kv.first + "=" + kv.second);
    // These arrays hold pointers into the strings of env and argv, so neither may be changed
    // between here and the exec.
    std::vector<char *> envp, args;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto &a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    pid_ = fork();
    // The child makes only plain system calls on data prepared before the fork. Allocating here
    // could hang if another thread of the parent held the heap lock at the fork.
    if (pid_ == 0) {
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        // With standard input on /dev/null, a child that reads it gets end of file at once instead
        // of waiting on the terminal.
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The output files are already open, so changing directory does not affect them, but a
        // relative program path is resolved against the new directory. _exit keeps the child from
        // flushing stdio buffers and running exit handlers it inherited from the parent. Status
        // 126 means the directory change failed, 127 that the exec did.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        // execve does not search PATH, so the first argument has to be a path to the program.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

Process::~Process() {
    // Once a child is reaped its pid may be given to another process, so only an unreaped one is
    // signalled. The wait after the kill keeps it from remaining as a zombie.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Process::running() {
    if (reaped_) return false;
    int status = 0;
    // WNOHANG makes this return 0 at once while the child runs. An exit status can be collected
    // only once, so it is stored in result_ for a later wait().
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        return false;
    }
    return true;
}

ProcessResult Process::wait(double timeout_seconds) {
    double deadline = now_seconds() + timeout_seconds;
    while (running()) {
        if (now_seconds() > deadline) {
            // SIGKILL cannot be caught, so the blocking wait that follows ends soon. The exit
            // status stays -1 on this path.
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            reaped_ = true;
            result_.timed_out = true;
            result_.signal = SIGKILL;
            break;
        }
        sleep_ms(10);
    }
    // Read after the child has been reaped, so everything it wrote itself is in the files.
    result_.out = read_text(out_path_);
    result_.err = read_text(err_path_);
    return result_;
}

std::string Process::out_so_far() const { return read_text(out_path_); }

bool Process::wait_for_output(const std::string &text, double timeout_seconds) {
    double deadline = now_seconds() + timeout_seconds;
    while (now_seconds() < deadline) {
        if (out_so_far().find(text) != std::string::npos) return true;
        // The text may have been written between the check above and the exit, so the output is
        // read once more before giving up.
        if (!running()) return out_so_far().find(text) != std::string::npos;
        sleep_ms(20);
    }
    return false;
}

ProcessResult run(std::vector<std::string> argv, RunOptions options) {
    // Copied out first, because options is moved into the constructor on the next line.
    double timeout = options.timeout_seconds;
    Process process(std::move(argv), std::move(options));
    return process.wait(timeout);
}

// The title is placed in an anchored regular expression: "demo" does not match a window called
// "demo 2", but characters special to regular expressions keep their special meaning.
unsigned long find_window(Process &process, const std::string &title, double timeout_seconds) {
    double deadline = now_seconds() + timeout_seconds;
    while (now_seconds() < deadline && process.running()) {
        // --all: by default xdotool matches either condition, which finds other processes'
        // windows of the same title.
        ProcessResult found = run({"/usr/bin/xdotool", "search", "--all", "--pid",
                                   std::to_string(process.pid()), "--name", "^" + title + "$"},
                                  {.timeout_seconds = 30});
        auto ids = lines(found.out);
        // xdotool prints one decimal window id per line and nothing when there is no match. The
        // first id is taken if there are several.
        if (!ids.empty() && !ids[0].empty()) {
            unsigned long window = std::stoul(ids[0]);
            // Mapped and viewable: the first frame may still be on its way, so callers that
            // look at pixels wait for what they expect to see.
            return window;
        }
        sleep_ms(50);
    }
    return 0;
}

Image load_png(const std::string &path) {
    Image image;
    int channels = 0;
    // Asking for 4 channels makes stb_image convert any PNG to RGBA; channels receives the file's
    // own count and is not used.
    stbi_uc *pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) {
        image.width = image.height = 0;
        return image;
    }
    // Widening before multiplying keeps the byte count out of int arithmetic. An 800x600 image
    // takes 1,920,000 bytes.
    image.rgba.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

Image capture_window(unsigned long window) {
    std::string dir = make_temp_dir("capture");
    std::string path = dir + "/window.png";
    ProcessResult r = run({"/usr/bin/import", "-window", std::to_string(window), "png:" + path},
                          {.timeout_seconds = 60});
    // A failed capture, such as of a window that has gone, gives an image of width 0, which is
    // what capture_uncovered tests for.
    if (r.exit_status != 0) return Image{};
    return load_png(path);
}

// xdotool types at a window through XTEST when that window has the input focus, and then the key
// goes wherever the focus is when the server delivers it: to another test's demo, if one opened
// (every new window takes the focus) or closed in between. With the focus back on the pointer
// root, xdotool sends the event to the window itself, whatever else runs beside it.
static void unfocus_all_windows() {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    // Waits until the server has handled the focus change, so it is in effect before the caller
    // starts xdotool on a connection of its own.
    XSync(display, False);
    XCloseDisplay(display);
}

void key_down(unsigned long window, const std::string &key) {
    unfocus_all_windows();
    run({"/usr/bin/xdotool", "keydown", "--window", std::to_string(window), key}, {.timeout_seconds = 30});
}

// When the window is already gone (the key closed it), the release still has to reach the X
// server: a key left down there would close every demo started on the display afterwards.
void key_up(unsigned long window, const std::string &key) {
    unfocus_all_windows();
    ProcessResult released = run({"/usr/bin/xdotool", "keyup", "--window", std::to_string(window), key},
                                 {.timeout_seconds = 30});
    // Without a window argument xdotool releases the key through XTEST, which acts on the server's
    // keyboard and needs no window to exist.
    if (released.exit_status != 0 || !released.err.empty()) {
        run({"/usr/bin/xdotool", "keyup", key}, {.timeout_seconds = 30});
    }
}

// A window may be gone by the time its event is sent; Xlib's default handler would end the
// test process for that.
static int ignore_x_errors(Display *, XErrorEvent *) { return 0; }

void send_key_event(unsigned long window, const std::string &key, bool pressed) {
    // The handler is process-wide and stays installed after this function returns.
    XSetErrorHandler(ignore_x_errors);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xkey.type = pressed ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    // Key events carry keycodes, not names, so the name is turned into a keysym and then looked up
    // in the server's current keyboard mapping.
    event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
    XSendEvent(display, window, True, pressed ? KeyPressMask : KeyReleaseMask, &event);
    // Brings back any error for a vanished window while this connection is still open, where the
    // handler above swallows it.
    XSync(display, False);
    XCloseDisplay(display);
}

void send_key(unsigned long window, const std::string &key, double hold_seconds) {
    key_down(window, key);
    // Fractions of a millisecond are cut off: 0.25 seconds sleeps 250 ms, and anything under 0.001
    // does not sleep.
    sleep_ms(static_cast<int>(hold_seconds * 1000));
    key_up(window, key);
}

// xdotool is not told to wait for the change, so window_size may still report the old size when
// this returns.
void resize_window(unsigned long window, int width, int height) {
    run({"/usr/bin/xdotool", "windowsize", std::to_string(window), std::to_string(width),
         std::to_string(height)},
        {.timeout_seconds = 30});
}

std::pair<int, int> window_size(unsigned long window) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return {0, 0};
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XCloseDisplay(display);
    return {attributes.width, attributes.height};
}

void close_window(unsigned long window) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // The window-manager protocol expects a WM_PROTOCOLS message in 32-bit format with the
    // WM_DELETE_WINDOW atom first. It is a request: the program decides whether to close, and its
    // normal shutdown code can run.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// Windows that only share an edge do not overlap: with x 0 and width 100 against x 100, the test
// 100 < 100 fails. Positions are relative to the parent, so both windows must be siblings.
static bool overlaps(const XWindowAttributes &a, const XWindowAttributes &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// There is no window manager, so top-level windows are the root's children, bottom first.
bool raise_and_check_on_top(unsigned long window) {
    // Another test's window may be destroyed while this one looks at it.
    XSetErrorHandler(ignore_x_errors);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XRaiseWindow(display, window);
    XSync(display, False);
    XWindowAttributes mine{};
    // A zero return means the window no longer exists, and the function then reports false.
    bool seen = XGetWindowAttributes(display, window, &mine) != 0;
    bool covered = false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = DefaultRootWindow(display);
    if (seen && XQueryTree(display, top, &root, &parent, &children, &count)) {
        bool above = false;
        // Only children listed after the window are stacked above it: for A, window, B just B is
        // examined. The window must therefore be a direct child of the root.
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes other{};
            if (children[i] == window) {
                above = true;
            } else if (above && XGetWindowAttributes(display, children[i], &other) &&
                       other.map_state == IsViewable && overlaps(mine, other)) {
                // A window destroyed during the loop fails its attribute query and so does not
                // count as covering; an unmapped one is excluded by its map state.
                covered = true;
            }
        }
        // Xlib allocated the child list for the caller, who has to release it with XFree.
        XFree(children);
    }
    XCloseDisplay(display);
    return seen && !covered;
}

// Alpha is not compared. The bytes are promoted to int, so differences may be negative before abs.
// With tolerance 3, a channel of 250 matches 253 but not 254.
bool near_rgba(const uint8_t *pixel, int r, int g, int b, int tolerance) {
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

} // namespace vt
