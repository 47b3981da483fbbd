// The menus: numbered pages of widgets over the running race. The loop owns
// the open page (app.menu_page, -1 closed) and hands every key press and
// pointer movement here; this model builds the page's items, moves the
// selection, edits the settings the items stand for and runs their actions.
// It is headless: drawing is render/menu_draw.cpp, and the pages themselves,
// whose actions reach the race, the demos and the bike, are ui/menu_pages.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/bindings.h"
#include "core/setting.h"

struct Window;

inline constexpr int menu_main = 0;
inline constexpr int menu_new_race = 1;
inline constexpr int menu_choose = 2;
inline constexpr int menu_playback = 3;
inline constexpr int menu_series = 4;
inline constexpr int menu_series_screen = 5;
inline constexpr int menu_time_trial = 6;
inline constexpr int menu_bike_setup = 7;
inline constexpr int menu_suspension = 8;
inline constexpr int menu_stability = 9;
inline constexpr int menu_controls = 10;
inline constexpr int menu_graphics = 11;
inline constexpr int menu_advanced_graphics = 12;
inline constexpr int menu_multiplayer = 13;
inline constexpr int menu_console = 16;
inline constexpr int menu_quit = 18;

inline constexpr int menu_rows_per_page = 20; // entries of a long list shown at once
inline constexpr int menu_drag_key = 16;      // the pointer moved with its button held

enum class WidgetKind { button, choice, number, text, binding, label };

// Where a widget was last drawn, in window pixels (y down), for pointer tests.
struct MenuRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool valid = false;
};
bool rect_contains(const MenuRect &r, float x, float y);

struct MenuItem {
    WidgetKind kind = WidgetKind::button;
    std::string label;
    ChoiceSetting *choice = nullptr;
    NumberSetting *number = nullptr;
    TextSetting *text = nullptr;
    InputBinding *binding = nullptr;
    // Button: runs on activation. Other widgets: runs after every change.
    std::function<void()> action;
    // Choice: "enter" or a click opens this choose page instead of stepping.
    std::function<void()> choose;
    std::function<std::string()> note; // drawn beside the item (readings, availability)
    bool warning = false;              // a label drawn in red
    bool small = false;                // a label in smaller print
    bool empty = false;                // a blank row, skipped by "up" and "down"
    int column = 0;                    // 1: the right-hand column (the gates)
    int text_cursor = 0;
    bool text_insert = true;
    MenuRect rect; // the whole widget
    MenuRect bar;  // a number's bar
};

struct MenuPage {
    int number = -1;
    std::string title;
    std::vector<MenuItem> items;
};

// A choice list whose entries stand for files (the graphics variants): the
// chosen entry's file goes into `target`.
struct VariantChoice {
    ChoiceSetting choice{"", {}, -1};
    std::vector<std::string> files; // "" for the default
    TextSetting *target = nullptr;
};

// The choose page: a long list shown 20 entries at a time.
struct ChooseState {
    int return_page = 0;
    std::string title;
    std::vector<std::string> entries;
    int list_page = 0;
    std::function<void(int index)> chosen;
};

// Capture of a new input for a binding: the first key pressed, or the first
// axis moved far enough, once it has been held for a quarter second.
struct CaptureAxis {
    std::string name;
    void *handle; // the platform's axis
    float start;
    float extreme;
};
struct CaptureState {
    InputBinding *binding = nullptr; // null: no capture
    int key = -1;                    // the key recorded by the loop, -1 none
    double key_time = 0;
    double last_change = 0;
    std::vector<CaptureAxis> axes;
};

// Lists the menus choose from, filled at start-up.
struct MenuLists {
    VariantChoice track; // files are the track directories
    VariantChoice rider_graphics, helmet, bike_graphics, wheel_graphics;
    std::vector<std::string> demo_names; // shown names
    std::vector<std::string> demo_files; // game names to open
    std::vector<std::string> series_names;
    std::string driver_vendor, driver_renderer, driver_version;
};

// Where a capture finds the axes it watches: the window's devices. The menu
// tests stand a pad of their own in here.
struct CaptureAxes {
    std::function<std::vector<std::string>()> names;
    std::function<void *(const std::string &name)> open;
    std::function<float(void *handle)> read; // raw value / 32768
    std::function<void(void *handle)> close;
};
CaptureAxes window_capture_axes();
extern CaptureAxes capture_axes; // the window's unless a test changed it

struct Menu {
    MenuPage page;
    int selected = 0;
    std::string search;                         // typed text for finding a choice entry
    const ChoiceSetting *search_list = nullptr; // the list the search text belongs to
    ChooseState choose;
    CaptureState capture;
    float pointer_x = -1, pointer_y = -1; // window pixels
    int playback_page = 0;
    int series_page = 0; // the page of the points-series list
    // Set when the open page's items must be built again; pages are built at
    // the next key, pointer move or drawing, never while an item's own
    // action runs.
    bool dirty = true;
    MenuLists lists;
    bool track_modified = false; // the editor's track since its last save, for the quit page
};
extern Menu menu;

// One key for the items of the page built last: the selection moves or the
// selected widget takes the key.
void menu_items_key(int key);
// The pointer moved without its button: the item under it on the page built
// last is selected.
void select_item_at_pointer(float x, float y);
// The pointer moved or clicked: its position in window pixels.
void set_menu_pointer(float x, float y);
// The pointer axes, opened once the window exists and closed at shutdown.
void open_menu_pointer(Window *window);
void close_menu_pointer();
// Once per frame: where the pointer is, and whether it moved since the last frame.
struct PointerReading {
    bool moved = false;
    float x = 0, y = 0;
};
PointerReading read_menu_pointer();

// Binding capture, driven by the loop.
bool capture_active();
void start_capture(InputBinding *binding);
void end_capture();
// A key pressed during a capture (not "esc"), with the game clock.
void capture_key(int key, double now);
// Once per tick: axes moved, or a key held a quarter second, become the binding.
void capture_step(double now);

// Texts of the widgets.
std::string binding_text(const InputBinding &b);
std::string number_text(const NumberSetting &s);

// A key for a text widget: cursor movement, deletion, typed characters.
void text_item_key(MenuItem &item, int key);
// Steps a choice (wrapping) as "left"/"right" do.
void step_choice(ChoiceSetting &s, int direction);
