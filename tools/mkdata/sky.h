// The sky box pictures, painted from the direction each texel looks in so
// that the five faces meet without seams.
#pragma once

#include "tools/mkdata/output.h"

// Face 0..3 north, east, south, west; 4 up (the drawing order of the sky box).
Bytes sky_face(int face);
// The small all-round picture reflected by shiny parts.
Bytes sky_environment();
