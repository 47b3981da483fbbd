/*
 * Adds the base data by running four generators one after another.
 */
#include "tools/mkdata/build.h"
#include "tools/mkdata/engine_sounds.h"
#include "tools/mkdata/models.h"
#include "tools/mkdata/textures.h"

void add_base_data()
{
    add_models_and_shapes();
    add_textures();
    add_display_pictures();
    add_engine_sounds();
}
