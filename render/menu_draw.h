// Drawing the open menu page over the frame: a translucent backdrop, the
// build label, the title and the items, the selected one highlighted. Every
// widget's rectangle is stored in window pixels for the pointer.
#pragma once

#include <string>
#include <vector>

// Draws app.menu_page (nothing when the menu is closed) over a frame of
// width x height pixels, as it was last built.
void draw_menu(int width, int height);

// The text boxes of the last page drawn, in window pixels from the top left:
// the layout keeps them apart and inside the window.
struct MenuTextBox {
    float x0, y0, x1, y1;
    std::string text;
};
extern std::vector<MenuTextBox> menu_text_boxes;
