// A small program the tile map refusal tests run: a window, the sprites, a sheet of the size
// given and one tile map, so a refused map ends the process as it would end any program.
//   tile_map_probe COLUMNS ROWS TILE_WIDTH TILE_HEIGHT SHEET_WIDTH SHEET_HEIGHT
#include "vantrel.h"

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 7) {
        return 2;
    }
    init_gl(4, 6);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    create_window(160, 120, "tile-map-probe");
    setup_sprites();
    GLuint sheet = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &sheet);
    glTextureStorage2D(sheet, 1, GL_RGBA8, atoi(argv[5]), atoi(argv[6]));
    log_printf("[probe] ready\n");
    TileMap *map = create_tile_map(sheet, Vector2{strtof(argv[3], nullptr), strtof(argv[4], nullptr)},
                                   atoi(argv[1]), atoi(argv[2]));
    log_printf("[probe] map of %d sheet tiles\n", tile_map_sheet_tiles(map));
    free_tile_map(map);
    return 0;
}
