// What the sprites' flush and the effects (src/effects.cpp) ask of each other. Private to src/.
#pragma once

#include "vantrel.h"

// The effect set by set_sprite_effect, or null. A change of it ends every sprite run with sprites
// queued, so at a flush it is the effect of the run being drawn.
SpriteEffect *current_sprite_effect();
// The effect's program for a run of the same variant as the library's own program would be
// ([tinted all white][drawn without perspective]), with the effect's uniforms and the library's
// (the texture's size in texels, what is drawn into) uploaded.
GLuint effect_program_for_run(SpriteEffect *effect, bool white, bool affine, float texture_width,
                              float texture_height);
// The same for a run of smooth shapes (assets/shape.frag), whose texture is the white texel.
GLuint effect_program_for_shapes(SpriteEffect *effect);
