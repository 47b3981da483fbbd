// Key and button names. Settings store inputs by name, so the table's names
// must resolve the same way on every system; the system's own names only add
// to it.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/input.h"

// Codes are PC scan codes of set 1, plus 256 for keys sent with the extended prefix.
const KeyNameRow key_name_table[] = {
    {"Esc", 1},
    {"0", 11},
    {"1", 2},
    {"2", 3},
    {"3", 4},
    {"4", 5},
    {"5", 6},
    {"6", 7},
    {"7", 8},
    {"8", 9},
    {"9", 10},
    {"A", 30},
    {"B", 48},
    {"C", 46},
    {"D", 32},
    {"E", 18},
    {"F", 33},
    {"G", 34},
    {"H", 35},
    {"I", 23},
    {"J", 36},
    {"K", 37},
    {"L", 38},
    {"M", 49},
    {"N", 50},
    {"O", 24},
    {"P", 25},
    {"Q", 16},
    {"R", 19},
    {"S", 31},
    {"T", 20},
    {"U", 22},
    {"V", 47},
    {"W", 17},
    {"X", 45},
    {"Y", 21},
    {"Z", 44},
    {"-", 12},
    {"=", 13},
    {"[", 26},
    {"]", 27},
    {";", 39},
    {"'", 40},
    {"`", 41},
    {"\\", 43},
    {",", 51},
    {".", 52},
    {"/", 53},
    {"Backspace", 14},
    {"Tab", 15},
    {"Enter", 28},
    {"Left Ctrl", 29},
    {"Left Shift", 42},
    {"Right Shift", 54},
    {"Space", 57},
    {" ", 57},
    {"Caps Lock", 58},
    {"Right Ctrl", 285},
    {"Insert", 338},
    {"Delete", 339},
    {"Home", 327},
    {"End", 335},
    {"Page Up", 329},
    {"Page Down", 337},
    {"Up", 328},
    {"Down", 336},
    {"Left", 331},
    {"Right", 333},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    {"F11", 87},
    {"F12", 88},
    // Pause comes without the extended prefix and Num Lock with it, the reverse of what one expects.
    {"Pause", 69},
    {"Num Lock", 325},
    {"Keypad /", 309},
    {"Keypad *", 55},
    {"Keypad -", 74},
    {"Keypad 7", 71},
    {"Keypad 8", 72},
    {"Keypad 9", 73},
    {"Keypad +", 78},
    {"Keypad 4", 75},
    {"Keypad 5", 76},
    {"Keypad 6", 77},
    {"Keypad 1", 79},
    {"Keypad 2", 80},
    {"Keypad 3", 81},
    {"Keypad Enter", 284},
    {"Keypad 0", 82},
    {"Keypad .", 83},
};
const int key_name_table_size = sizeof key_name_table / sizeof key_name_table[0];

namespace
{
struct SpecialName {
    const char *name;
    int id;
};
const SpecialName special_names[] = {
    {"Close", event_close},
    {"Mouse Left", event_mouse_left},
    {"Mouse Middle", event_mouse_left + 1},
    {"Mouse Right", event_mouse_left + 2},
};

// Makes "left_shift" and "Left Shift" compare equal. The parameter is unsigned because isspace and
// tolower are undefined for negative characters.
char relaxed_char(unsigned char c)
{
    if (c == '_' || isspace(c))
        return ' ';
    return (char)tolower(c);
}

using NameEqual = bool (*)(const char *, const char *);

bool exact_equal(const char *a, const char *b)
{
    return strcmp(a, b) == 0;
}

// The three name lists in their order of precedence.
int find_name(const char *name, NameEqual equal)
{
    for (const SpecialName &s : special_names)
        if (equal(name, s.name))
            return s.id;
    // The system's names are tried before the table. The range covers the plain codes and, from
    // 256 up, the extended ones; a code with an empty name is passed over.
    for (int code = 0; code < 512; code++) {
        const char *system = system_key_name(code);
        if (system[0] && equal(name, system))
            return event_key_base + code;
    }
    for (int i = 0; i < key_name_table_size; i++)
        if (equal(name, key_name_table[i].name))
            return event_key_base + key_name_table[i].code;
    return -1;
}

// Reads "Pad.key[3]" or "Pad button 3". This is more than a lookup: finding the button also binds
// the device, which lets its button events flow.
int device_button_id(InputDevices &devices, const char *name)
{
    char device_name[64];
    int button = -1;
    if (sscanf(name, "%63[^.].key[%d]", device_name, &button) != 2 &&
        sscanf(name, "%63s button %d", device_name, &button) != 2)
        return -1;
    // The button number must fit the low byte of the event id.
    if (button < 0 || button > 255)
        return -1;
    InputDevice *d = find_device_by_name(devices, device_name);
    if (!d || d->button_count <= button)
        return -1;
    // Every successful lookup calls acquire again and keeps its latest answer. If it fails the id
    // is still returned, but device_button_changed posts no events for the device.
    d->buttons_bound = d->ops.acquire ? d->ops.acquire(*d) : true;
    return d->id << event_device_shift | button;
}
} // namespace

bool relaxed_name_equal(const char *a, const char *b)
{
    for (; *a && *b; a++, b++)
        if (relaxed_char(*a) != relaxed_char(*b))
            return false;
    // True only if both texts ended together; "Left" against "Left Shift" stops at the end of the
    // first and fails here.
    return *a == *b;
}

// Tries the name lists exactly, then loosely, then a hexadecimal scan code, then a device button;
// -1 means that nothing matched. The exact pass runs through all the lists first, so a loose match
// in an early list cannot hide an exact one in a later list.
int resolve_key_id(InputDevices &devices, const char *name)
{
    if (!name || !name[0])
        return -1;
    name = alias_target(name);
    int id = find_name(name, exact_equal);
    if (id < 0)
        id = find_name(name, relaxed_name_equal);
    if (id >= 0)
        return id;
    unsigned code = 0;
    char rest = 0;
    // Reads back the form resolve_key_name writes for nameless keys: "0x1c" is code 28. The extra
    // character catches trailing text, so "0x1cz" yields two values and is refused.
    if (sscanf(name, "0x%x%c", &code, &rest) == 1 && code <= 0x1ff)
        return event_key_base + (int)code;
    return device_button_id(devices, name);
}

// The reverse of resolve_key_id, though it binds nothing. Texts go through store_name, so the
// result outlives the local buffers.
const char *resolve_key_name(const InputDevices &devices, int id)
{
    for (const SpecialName &s : special_names)
        if (id == s.id)
            return store_name(s.name);
    if (id >= event_key_base && id < event_key_base + 512) {
        int code = id - event_key_base;
        const char *system = system_key_name(code);
        if (system[0])
            return store_name(system);
        // The first row with the code wins, so code 57 gives "Space" and not the " " listed after
        // it.
        for (int i = 0; i < key_name_table_size; i++)
            if (key_name_table[i].code == code)
                return store_name(key_name_table[i].name);
        char text[16];
        // Code 89 has no row in the table, so without a system name it becomes "0x59".
        snprintf(text, sizeof text, "0x%x", code);
        return store_name(text);
    }
    // Catches the -1 of a failed resolve_key_id before the id is split into device and button.
    if (id < 0)
        return nullptr;
    InputDevice *d = find_device_by_id(devices, id >> event_device_shift);
    if (!d)
        return nullptr;
    char text[1100];
    // This spelling can be read back by device_button_id, because device names hold no blanks. The
    // precision keeps the button number from being cut off.
    snprintf(text, sizeof text, "%.1000s button %d", d->name, id & 0xff);
    return store_name(text);
}
