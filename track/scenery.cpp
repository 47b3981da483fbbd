/*
 * Answers ground height queries with 0 until terrain heights exist, ties progress output to the
 * host's clock, and frees four kinds of scenery through their own functions.
 */
#include "track/scenery.h"

#include "core/app.h"
#include "core/messages.h"

#include "track/billboard.h"
#include "track/camera.h"
#include "track/flagger.h"
#include "track/statue.h"
#include "track/terrain.h"

float ground_height(float x, float z)
{
    if (!terrain.heights)
        return 0;
    return terrain_height(terrain, x, z);
}

void scenery_progress(const char *text)
{
    if (app.host.now)
        show_progress(text);
}

void free_scenery()
{
    free_flaggers();
    free_billboards();
    free_statues();
    free_cameras();
}
