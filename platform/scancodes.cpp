/*
 * Translates SDL key positions into PC scan codes and supplies names for codes that key_name_table
 * does not list. Both lookups read one shared table set, which is filled from a fixed pair list on
 * the first call to either of them. Later calls only check their argument's range and index an
 * array. The key event handler adds event_key_base to the scan code and posts no key event when
 * the result is negative.
 */
#include "platform/scancodes.h"

#include <SDL.h>
#include <mutex>

#include "platform/input.h"

namespace
{
struct CodePair {
    SDL_Scancode sdl;
    // Indexes Codes::names without a range check, so it must stay within 0 to 511. Extended keys
    // add 256: left Ctrl is 29 and right Ctrl is 285, which is 256 + 29.
    int pc;
};

// Order matters where two keys share a code: SDL_SCANCODE_BACKSLASH and SDL_SCANCODE_NONUSHASH
// both give 43, and the earlier entry is the first to offer its name.
const CodePair code_pairs[] = {
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_M, 49},
    {SDL_SCANCODE_N, 50},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_PRINTSCREEN, 256 + 0x37},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_PAUSE, 69},
    {SDL_SCANCODE_INSERT, 338},
    {SDL_SCANCODE_HOME, 327},
    {SDL_SCANCODE_PAGEUP, 329},
    {SDL_SCANCODE_DELETE, 339},
    {SDL_SCANCODE_END, 335},
    {SDL_SCANCODE_PAGEDOWN, 337},
    {SDL_SCANCODE_RIGHT, 333},
    {SDL_SCANCODE_LEFT, 331},
    {SDL_SCANCODE_DOWN, 336},
    {SDL_SCANCODE_UP, 328},
    {SDL_SCANCODE_NUMLOCKCLEAR, 325},
    {SDL_SCANCODE_KP_DIVIDE, 309},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_ENTER, 284},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 256 + 0x5d},
    {SDL_SCANCODE_POWER, 256 + 0x5e},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6a},
    {SDL_SCANCODE_F20, 0x6b},
    {SDL_SCANCODE_F21, 0x6c},
    {SDL_SCANCODE_F22, 0x6d},
    {SDL_SCANCODE_F23, 0x6e},
    {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7d},
    {SDL_SCANCODE_VOLUMEUP, 256 + 0x30},
    {SDL_SCANCODE_VOLUMEDOWN, 256 + 0x2e},
    {SDL_SCANCODE_AUDIONEXT, 256 + 0x19},
    {SDL_SCANCODE_AUDIOPREV, 256 + 0x10},
    {SDL_SCANCODE_AUDIOSTOP, 256 + 0x24},
    {SDL_SCANCODE_AUDIOPLAY, 256 + 0x22},
    {SDL_SCANCODE_AUDIOMUTE, 256 + 0x20},
    {SDL_SCANCODE_SLEEP, 256 + 0x5f},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_LGUI, 256 + 0x5b},
    {SDL_SCANCODE_RCTRL, 285},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_RALT, 256 + 0x38},
    {SDL_SCANCODE_RGUI, 256 + 0x5c},
};

struct Codes {
    // Guards both arrays: a thread that arrives during the build waits for it to finish, so no
    // reader sees half-filled tables.
    std::once_flag built;
    int pc_of_sdl[SDL_NUM_SCANCODES];
    // Indexed by PC scan code, not by SDL's. The pointers are null until build_codes runs.
    const char *names[512];
};
Codes codes;

// A linear search is enough here, as it runs only during the one-time build.
bool in_key_table(int pc)
{
    for (int i = 0; i < key_name_table_size; i++)
        if (key_name_table[i].code == pc)
            return true;
    return false;
}

void build_codes()
{
    for (int &c : codes.pc_of_sdl)
        c = -1;
    // Every slot needs a real string before the pairs are read, because the loop below looks at
    // the first character of a slot to see whether it is still free.
    for (const char *&n : codes.names)
        n = "";
    for (const CodePair &p : code_pairs) {
        // Set for every pair, even when the name is skipped, so two SDL keys can lead to the same
        // PC code.
        codes.pc_of_sdl[p.sdl] = p.pc;
        // Keys of the table keep the table's names: stored settings spell them so.
        if (!in_key_table(p.pc) && !codes.names[p.pc][0])
            codes.names[p.pc] = store_name(SDL_GetScancodeName(p.sdl));
    }
}
} // namespace

int pc_scan_code(int sdl_scancode)
{
    std::call_once(codes.built, build_codes);
    // The argument is a plain int, so both ends are checked before it becomes an index.
    if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES)
        return -1;
    return codes.pc_of_sdl[sdl_scancode];
}

// Returns an empty string, not null, for a code out of range, a code no pair uses, and a code that
// key_name_table already names.
const char *system_key_name(int code)
{
    std::call_once(codes.built, build_codes);
    if (code < 0 || code >= 512)
        return "";
    return codes.names[code];
}
