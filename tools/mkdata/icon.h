// The program's icon, written beside the archive at every size the desktop
// menus want, as "icons/hicolor/NxN/apps/trialto.png" (installed under
// share/icons).
#pragma once

#include <vector>

#include "tools/mkdata/output.h"

// The sizes drawn, in pixels across.
const std::vector<int> &game_icon_sizes();

// The icon `size` pixels square, as a PNG.
Bytes game_icon_png(int size);
