// A small program the effect refusal tests run: it opens a window, sets up the sprites and loads
// the effect file given, so a refused file ends the process as it would end any program; then,
// as the second argument says, misuses the effect's uniforms.
//   effect_probe PATH [count5 | reserved]
#include "vantrel.h"

#include <cstring>

int main(int argc, char **argv) {
    if (argc < 2) {
        return 2;
    }
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(160, 120, "effect-probe");
    setup_sprites();
    log_printf("[probe] loading\n");
    SpriteEffect *effect = load_sprite_effect(argv[1]);
    log_printf("[probe] loaded\n");
    const float values[5] = {1, 2, 3, 4, 5};
    if (argc > 2 && std::strcmp(argv[2], "count5") == 0) {
        set_effect_uniform(effect, "amount", values, 5);
    }
    if (argc > 2 && std::strcmp(argv[2], "reserved") == 0) {
        set_effect_uniform(effect, "effect_target_size", values, 2);
    }
    free_sprite_effect(effect);
    return 0;
}
