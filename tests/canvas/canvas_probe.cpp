// A small program the canvas refusal tests run: it opens a window and makes one render target
// of the size given, so a refused size can end the process as it would end any program.
//   canvas_probe WIDTH HEIGHT
#include "vantrel.h"

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        return 2;
    }
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(160, 120, "canvas-probe");
    RenderTarget target = create_render_target(atoi(argv[1]), atoi(argv[2]));
    log_printf("[probe] target %dx%d, texture %u\n", target.width, target.height, target.texture);
    return 0;
}
