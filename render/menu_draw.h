// Drawing the open menu page over the frame: a translucent backdrop, the
// build label, the title and the items, the selected one highlighted. Every
// widget's rectangle is stored in window pixels for the pointer.
#pragma once

// Draws app.menu_page (nothing when the menu is closed) over a frame of
// width x height pixels.
void draw_menu(int width, int height);
