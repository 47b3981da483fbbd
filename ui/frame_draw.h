// The order a frame is drawn in: the view mode's scene or the editor's map,
// the riding display, the screenshot and video frame, "Paused", then the menu.
#pragma once

#include "core/app.h"

void draw_view(ViewMode mode, int viewed_slot);
