// The file index's lookup, for the opener. Private to core/datafile*.cpp.
#pragma once

#include "core/datafile.h"

// Opens the index entry for a game name (without the "@"), preferring the
// ".gz" entry only when it outranks the plain one. Null when the index has not
// been built or holds neither.
DataStream *open_index_entry(const char *game_name);
