// The pointer over the menus: the "cursor-x" and "cursor-y" axes give its
// position in window pixels. The loop hands a move to the menus: a drag with
// the button held, otherwise a selection.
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

PointerReading read_menu_pointer()
{
    PointerReading r;
    if (!pointer_axes[0] || !pointer_axes[1])
        return r;
    int x = read_axis(pointer_axes[0]), y = read_axis(pointer_axes[1]);
    r.moved = have_last && (x != last_x || y != last_y);
    r.x = (float)x;
    r.y = (float)y;
    last_x = x;
    last_y = y;
    have_last = true;
    return r;
}
