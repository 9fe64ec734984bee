// asset_dir_probe [DIR]: opens a window, names DIR with set_asset_dir when given, sets up every
// renderer (which reads the library's shaders) and says so; run from any working directory.
#include "vantrel.h"

int main(int argc, char **argv) {
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(64, 64, "asset-dir-probe");
    if (argc > 1) {
        set_asset_dir(argv[1]);
    }
    setup_quads();
    setup_textures();
    setup_sprites();
    log_printf("[probe] set up\n");
    return 0;
}
