// The pointer over the menus: the "cursor-x" and "cursor-y" axes give its
// position in window pixels; when it moves with its button held the menu
// gets the drag code, otherwise the item under it is selected.
#include "core/app.h"
#include "core/menu.h"

namespace
{
AxisHandle *pointer_axes[2];
int last_x = -1, last_y = -1;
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
}

void menu_pointer_frame()
{
    if (!pointer_axes[0] || !pointer_axes[1])
        return;
    int x = read_axis(pointer_axes[0]), y = read_axis(pointer_axes[1]);
    if (x == last_x && y == last_y)
        return;
    last_x = x;
    last_y = y;
    if (app.menu_page < 0)
        return;
    if (app.pointer_held) {
        set_menu_pointer((float)x, (float)y);
        menu_key(menu_drag_key);
    } else {
        menu_pointer((float)x, (float)y);
    }
}
