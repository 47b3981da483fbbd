// The points series of the default game data.
#pragma once

// Adds "series/outdoor.series" (the outdoor tracks) and "series/mixed.series"
// (outdoor and stadium in turn).
void add_series();
