// What dresses a track besides its ground and gates: billboards, statues,
// flaggers, lighting and cameras, read in the track's load order. Each kind
// has its own header; this one holds what they share. Lifetime: the track.
#pragma once

// Terrain height at (x, z), or 0 while no ground is loaded (the editor and the
// tools place scenery before or without one).
float ground_height(float x, float z);

// Progress dots on the loading status; headless tools and tests run without
// the loop's clock, which the dots need.
void scenery_progress(const char *text);

// Releases statues, billboards, flaggers and cameras (the lighting lives on
// and is reset by the next read).
void free_scenery();
