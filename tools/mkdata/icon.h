// The program's icon, written beside the archive as "trialto.png" for the
// desktop menus (installed under share/icons).
#pragma once

#include "tools/mkdata/output.h"

Bytes game_icon_png();
