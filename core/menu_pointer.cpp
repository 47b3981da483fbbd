// The pointer over the menus: the "cursor-x" and "cursor-y" axes give its
// position in window pixels; when it moves with its button held the menu
// gets the drag code, otherwise the item under it is selected.
#include "core/app.h"
#include "core/menu.h"

namespace
{
AxisHandle *pointer_axes[2];
int last_x, last_y;
bool have_last; // the first reading is where the pointer was, not a move
} // namespace

void open_menu_pointer(Window *window)
{
    pointer_axes[0] = open_axis(window, "cursor-x");
    pointer_axes[1] = open_axis(window, "cursor-y");
}

void close_menu_pointer()
{
    for (AxisHandle *&a : pointer_axes) {
        if (a)
            close_axis(a);
        a = nullptr;
    }
    have_last = false;
}

void menu_pointer_frame()
{
    if (!pointer_axes[0] || !pointer_axes[1])
        return;
    int x = read_axis(pointer_axes[0]), y = read_axis(pointer_axes[1]);
    bool moved = have_last && (x != last_x || y != last_y);
    last_x = x;
    last_y = y;
    have_last = true;
    if (!moved || app.menu_page < 0)
        return;
    if (app.pointer_held) {
        set_menu_pointer((float)x, (float)y);
        menu_key(menu_drag_key);
    } else {
        menu_pointer((float)x, (float)y);
    }
}
