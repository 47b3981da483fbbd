// Pieces of the "tileinfo" reader that the tests and the editor reach directly.
#pragma once

#include "track/surface.h"

// The value of a "roost" line: words "name=value", a double-quoted stretch
// taken whole. Starts from the roost defaults and sets the kind to roost.
void parse_roost(const char *value, RoostType *r);
