// A program that asks for its own context version before opening a window, as an application
// that wants other than 4.6 would: init_gl(major, minor) from the arguments, then create_window.
#include "vantrel.h"

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        return 2;
    }
    init_gl(atoi(argv[1]), atoi(argv[2]));
    GLFWwindow *window = create_window(320, 240, "vantrel-version");
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
