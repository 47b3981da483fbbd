#include "track/scenery.h"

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

void free_scenery()
{
    free_flaggers();
    free_billboards();
    free_statues();
    free_cameras();
}
