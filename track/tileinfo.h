// Pieces of the "tileinfo" reader that the tests and the editor reach directly.
#pragma once

#include "track/surface.h"

struct DataStream;

// One line of a text file into buffer; the part of an overlong line that does
// not fit is skipped, so it cannot come back as a line of its own. Null at the end.
char *read_text_line(DataStream *s, char *buffer, int size);

// The value of a "roost" line: words "name=value", a double-quoted stretch
// taken whole. Starts from the roost defaults and sets the kind to roost.
void parse_roost(const char *value, RoostType *r);
