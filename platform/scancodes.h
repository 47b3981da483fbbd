// SDL's key positions as the PC scan codes (set 1, extended keys + 256) that
// the game's key ids and stored key names are built on.
#pragma once

// -1 for keys without a PC scan code.
int pc_scan_code(int sdl_scancode);
