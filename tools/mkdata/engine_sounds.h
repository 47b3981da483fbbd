// The engine sounds of the game data: recorded single firings synthesised
// from harmonic series, the sound tables that arrange them by rpm and load,
// and one .braap description per engine kind.
#pragma once

// Adds "sounds/*.raw", "sounds/*.soundtable" and "default<kind>.braap".
void add_engine_sounds();
