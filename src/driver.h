// What vantrel draws differently on a software rasteriser: every such choice, decided in one
// place when the sprite batch is set up, from the driver or from VANTREL_DRIVER, and read by the
// renderers that draw in sprite runs. Private to src/; docs/software-driver.md explains each.
#pragma once

#include "vantrel.h"

// Each choice gives the same pixels either way; only the cost differs. On a GPU each would buy
// nothing and cost something (a program change, a submission), so the hardware choices are all
// false, and VANTREL_DRIVER=hardware lets llvmpipe run what a GPU runs.
struct DriverChoices {
    bool software;         // a software rasteriser, as the driver says or VANTREL_DRIVER forces
    bool white_runs;       // a run tinted all white draws with sprite_untinted.frag
    bool solid_runs;       // a run of texture 0 draws the tint alone, fetching no white texel
    bool affine;           // under the library's camera, sprites interpolate without perspective
    bool pipeline_flushes; // a glFlush every sprites_per_pipeline_flush sprites (sprites.cpp)
};

// The choices of the last setup_sprites (or create_sprite_batch); all false before it. A sprite
// batch keeps the choices it was made with, so one set up later cannot leave it without the
// programs its flush picks.
extern DriverChoices driver_choices;

// VANTREL_DRIVER=hardware or software forces the one kind's choices; unset or empty, the driver
// of the current context decides. Any other value is reported in one line and the driver decides.
DriverChoices decide_driver_choices();
