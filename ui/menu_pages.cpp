// The pages of the menus, top to bottom, and what their items do.
#include "ui/menu_pages.h"

#include <algorithm>
#include <cstdio>

#include "core/app.h"
#include "core/command_line.h"
#include "core/console.h"
#include "core/settings.h"
#include "net/client.h"
#include "race/race.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "render/menu_game.h"
#include "replay/demo.h"
#include "session/session.h"
#include "sim/setup.h"
#include "track/catalogue.h"
#include "ui/console_line.h"

// Ordinary races, time trials and demo playback started from the menu all go through this pointer,
// so replacing it intercepts them together. Series events use the next one.
bool (*menu_reset_race)(const int *lineup, bool play_demo, bool record, int time_limit_ticks, int laps,
                        int skill) = reset_race;

// The flag separates entering the event from practising it. start_series_race checks that the
// event is pending before it calls this.
bool (*menu_series_event)(int index, bool enter) = [](int index, bool enter) {
    return enter ? enter_next_event(index) : practice_next_event(index);
};

namespace
{
using Items = std::vector<MenuItem>;

MenuItem button(const std::string &label, std::function<void()> action)
{
    MenuItem item;
    item.kind = WidgetKind::button;
    item.label = label;
    item.action = std::move(action);
    return item;
}

// The page number is captured by value. Choosing the item only sets the new page; its items are
// built at the next sync_menu_page.
MenuItem go(const char *label, int page)
{
    return button(label, [page] { open_menu_page(page); });
}

// The item points at the setting and does not copy it, so the setting must outlive the page. A
// null label becomes an empty one, since a std::string cannot be built from null.
MenuItem choice(ChoiceSetting &s, std::function<void()> changed = nullptr)
{
    MenuItem item;
    item.kind = WidgetKind::choice;
    item.label = s.label ? s.label : "";
    item.choice = &s;
    item.action = std::move(changed);
    return item;
}

MenuItem number(NumberSetting &s, std::function<void()> changed = nullptr)
{
    MenuItem item;
    item.kind = WidgetKind::number;
    item.label = s.label;
    item.number = &s;
    item.action = std::move(changed);
    return item;
}

MenuItem text(TextSetting &s, std::function<void()> changed = nullptr)
{
    MenuItem item;
    item.kind = WidgetKind::text;
    item.label = s.label;
    item.text = &s;
    // The cursor starts behind the last character, counted in bytes.
    item.text_cursor = (int)s.value.size();
    item.action = std::move(changed);
    return item;
}

void append(Items &items, const Items &more)
{
    items.insert(items.end(), more.begin(), more.end());
}

// The settings a page lists among its own, in the order of core/settings.def.
Items settings_items(int page_number)
{
    // Each entry of the .def file expands to one test of its page argument, so that argument alone
    // decides which page lists the setting. Items made here have no change action.
    Settings &s = settings;
    Items items;
#define SETTING_NUMBER(name, label, default_value, step, min, max, page, help)                                         \
    if (page == page_number)                                                                                           \
        items.push_back(number(s.name));
#define SETTING_CHOICE(name, label, default_index, flags, page, help, ...)                                             \
    if (page == page_number)                                                                                           \
        items.push_back(choice(s.name));
#define SETTING_TEXT(name, label, default_value, max_length, page, help)                                               \
    if (page == page_number)                                                                                           \
        items.push_back(text(s.name));
#include "core/settings.def"
    return items;
}

// The bike setup items a page lists, ordered by their position there
// (core/setup.def), each calling changed when edited.
Items setup_items(int page_number, const std::function<void()> &changed)
{
    BikeSetup &s = settings.setup;
    // Position and item are collected as pairs because the .def file's order need not be the
    // page's order. Entries at positions 3, 1 and 2 come out as 1, 2, 3.
    std::vector<std::pair<int, MenuItem>> placed;
#define SETUP_NUMBER(name, label, default_value, step, min, max, page, position, ...)                                  \
    if (page == page_number)                                                                                           \
        placed.emplace_back(position, number(s.name, changed));
#define SETUP_DERIVED(name, label, default_value, step, min, max, page, position, ...)                                 \
    if (page == page_number)                                                                                           \
        placed.emplace_back(position, number(s.name, changed));
#define SETUP_CHOICE(name, label, default_index, page, position, ...)                                                  \
    if (page == page_number)                                                                                           \
        placed.emplace_back(position, choice(s.name, changed));
#include "core/setup.def"
    // The sort is stable, so entries sharing a position keep their order from the .def file. Only
    // the position is compared, as a MenuItem has no order of its own.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Items items;
    for (auto &[position, item] : placed)
        items.push_back(std::move(item));
    return items;
}

// Text that follows the game's state goes into the note as a function. A plain string would stay
// as it was when the page was built.
MenuItem label(const std::string &label, std::function<std::string()> live = nullptr)
{
    MenuItem item;
    item.kind = WidgetKind::label;
    item.label = label;
    item.note = std::move(live);
    return item;
}

// Fills unused places on the choose page, so that "Next Page" keeps its place below a partly
// filled list.
MenuItem empty_row()
{
    MenuItem item = label("");
    item.empty = true;
    return item;
}

void leave_server()
{
    if (is_connected())
        disconnect_from_server();
}

bool yes(const ChoiceSetting &s)
{
    return choice_text(s) == "Yes";
}

// A choice whose entries stand for files: the chosen file goes to its setting.
MenuItem variant_choice(const char *label_text, const char *title, VariantChoice &v)
{
    // The variant is captured by reference, which works because the lists live in the global menu.
    // The same function serves both a change on the item and a pick from the choose page, so both
    // have the same effect.
    auto changed = [&v] {
        int i = v.choice.index;
        // An index without a file, or a variant without a target, leaves the file setting as it
        // was; the follow-up below still runs.
        if (v.target && i >= 0 && i < (int)v.files.size())
            set_text(*v.target, v.files[i]);
        // The track list is told apart by its address. A new track is selected at once, while any
        // other variant belongs to the rider and marks his bike as changed.
        if (&v == &menu.lists.track)
            select_track(settings.track.value);
        else
            local_rider_changed();
    };
    MenuItem item = choice(v.choice, changed);
    item.label = label_text;
    item.choose = [title, &v, changed] { open_choose_page(title, &v.choice, changed); };
    return item;
}

MenuItem track_choice()
{
    return variant_choice("Track", "Choose Track", menu.lists.track);
}

// ---- Pages ----

void main_page(MenuPage &p)
{
    p.title = "Trialto";
    p.items = {go("New Race", menu_new_race),
               go("Playback Race", menu_playback),
               go("Points Series", menu_series),
               go("Time Trial", menu_time_trial),
               go("Multiplayer", menu_multiplayer),
               go("Bike Setup", menu_bike_setup),
               go("Graphics/Sound Setup", menu_graphics),
               go("Customize Controls", menu_controls),
               button("Quit", [] {
                   open_menu_page(menu_quit);
                   app.menu_switched = true; // the key that chose Quit must not also answer the quit page
               })};
}

void new_race_page(MenuPage &p)
{
    Settings &s = settings;
    p.title = "New Race";
    p.items = {go("Back to Main Menu", menu_main),
               button("Start", start_menu_race),
               track_choice(),
               choice(s.record),
               choice(s.skill),
               number(s.minutes),
               number(s.laps)};
    for (int i = 0; i < start_gate_count; i++) {
        MenuItem gate = choice(s.slots[i]);
        // The first half of the gates goes into the left column and the rest into the right: of
        // eight gates, 0 to 3 and 4 to 7.
        gate.column = i < start_gate_count / 2 ? 0 : 1;
        p.items.push_back(gate);
    }
}

void choose_page(MenuPage &p)
{
    ChooseState &c = menu.choose;
    // Rounds up, with at least one page: if a page had 10 rows, 21 entries would give (21 + 9) /
    // 10 = 3 pages, and none would still give 1.
    int pages = std::max(1, ((int)c.entries.size() + menu_rows_per_page - 1) / menu_rows_per_page);
    // The page buttons step the number without checking it. This clamp, run when the dirty page is
    // rebuilt, holds it at the first or last page.
    c.list_page = std::clamp(c.list_page, 0, pages - 1);
    p.title = c.title;
    p.items = {go("Cancel", c.return_page), button("Prev Page", [] {
                   menu.choose.list_page--;
                   menu.dirty = true;
               })};
    for (int r = 0; r < menu_rows_per_page; r++) {
        int index = c.list_page * menu_rows_per_page + r;
        if (index >= (int)c.entries.size()) {
            p.items.push_back(empty_row());
            continue;
        }
        p.items.push_back(button(c.entries[index], [index] {
            // The return page is opened first, so the callback already runs with that page current
            // and may itself open another one. The index counts in the whole list, not within the
            // shown page.
            ChooseState &c = menu.choose;
            open_menu_page(c.return_page);
            if (c.chosen)
                c.chosen(index);
        }));
    }
    p.items.push_back(button("Next Page", [] {
        menu.choose.list_page++;
        menu.dirty = true;
    }));
}

void play_demo(int index);

void playback_page(MenuPage &p)
{
    const auto &names = menu.lists.demo_names;
    int pages = std::max(1, ((int)names.size() + menu_rows_per_page - 1) / menu_rows_per_page);
    // Stops "Prev Page" and "Next Page" at the ends, and brings the number back into range if the
    // list has become shorter since.
    menu.playback_page = std::clamp(menu.playback_page, 0, pages - 1);
    p.title = "Playback Race";
    p.items = {go("Back to Main Menu", menu_main), choice(settings.playback_mode), button("Prev Page", [] {
                   menu.playback_page--;
                   menu.dirty = true;
               })};
    for (int r = 0; r < menu_rows_per_page; r++) {
        int index = menu.playback_page * menu_rows_per_page + r;
        // Unlike on the choose page, rows past the end are left out, so a short page has fewer
        // items and "Next Page" moves up.
        if (index < (int)names.size())
            p.items.push_back(button(names[index], [index] { play_demo(index); }));
    }
    p.items.push_back(button("Next Page", [] {
        menu.playback_page++;
        menu.dirty = true;
    }));
}

void series_list_page(MenuPage &p)
{
    const auto &names = menu.lists.series_names;
    int pages = std::max(1, ((int)names.size() + menu_rows_per_page - 1) / menu_rows_per_page);
    menu.series_page = std::clamp(menu.series_page, 0, pages - 1);
    p.title = "Points Series";
    p.items = {go("Back to Main Menu", menu_main)};
    // Here the page buttons exist only where there is a page to go to, so the position of the
    // series among the items depends on the page.
    if (menu.series_page > 0)
        p.items.push_back(button("Prev Page", [] {
            menu.series_page--;
            menu.dirty = true;
        }));
    for (int r = 0; r < menu_rows_per_page; r++) {
        int index = menu.series_page * menu_rows_per_page + r;
        if (index < (int)names.size())
            p.items.push_back(button(names[index], [index] {
                // The series page reads this selection when it is built and when its buttons are
                // pressed, so it is set along with the page change.
                series_state.selected = index;
                open_menu_page(menu_series_screen);
            }));
    }
    if (menu.series_page < pages - 1)
        p.items.push_back(button("Next Page", [] {
            menu.series_page++;
            menu.dirty = true;
        }));
}

// Like "Start" on the race page: the menu closes and a server connection
// is left before the event's race is set up.
void start_series_race(bool enter)
{
    int index = series_state.selected;
    // Tested before anything is changed: with no event pending the menu stays open and the server
    // connection is kept.
    if (!series_event_pending(index, enter))
        return;
    open_menu_page(-1);
    leave_server();
    menu_series_event(index, enter);
    // The event's track becomes the track choice of the race pages too.
    menu.lists.track.choice.index = track_catalogue.selected;
}

// The heading and the table under the items are drawn from the series itself.
void series_screen_page(MenuPage &p)
{
    const auto &names = menu.lists.series_names;
    int index = series_state.selected;
    // A selection outside the list gives an empty title instead of reading past the names.
    p.title = index >= 0 && index < (int)names.size() ? names[index] : "";
    p.items = {go("Back to Points Series List", menu_series),
               button("Enter Next Event", [] { start_series_race(true); }),
               button("Practice Next Event", [] { start_series_race(false); }),
               button("Reset Points", [] { reset_series_points(series_state.selected); })};
}

void time_trial_page(MenuPage &p)
{
    p.title = "Time Trial";
    p.items = {go("Back to Main Menu", menu_main), button("Start", start_menu_time_trial), track_choice()};
    append(p.items, settings_items(menu_time_trial));
}

// Applied to the player's own bike at once.
void setup_changed()
{
    // Without a bike on the track there is nothing to apply; the edited value still stands in the
    // settings.
    if (Bike *bike = slot_bike(race.local_slot))
        apply_settings(bike);
}

void bike_setup_page(MenuPage &p)
{
    BikeSetup &s = settings.setup;
    MenuLists &l = menu.lists;
    auto rider = [] { local_rider_changed(); };
    // A new model: its graphics list is filled again and the bike rebuilt.
    auto bike_changed = [] {
        // The graphics list depends on the bike model, so it is refilled before the rebuild is
        // requested.
        refill_bike_graphics();
        mark_local_bike_changed();
    };
    MenuItem bike = choice(s.bike, bike_changed);
    bike.choose = [bike_changed] { open_choose_page("Choose Bike", &settings.setup.bike, bike_changed); };
    p.title = "Bike Setup";
    p.items = {go("Back to Main Menu", menu_main),
               go("Suspension and Gearing", menu_suspension),
               go("Advanced Stability Setup", menu_stability),
               bike,
               text(s.name, rider),
               text(s.number, rider),
               variant_choice("Riding Gear", "Choose Riding Gear", l.rider_graphics),
               variant_choice("Helmet", "Choose Helmet", l.helmet),
               variant_choice("Bike Graphics", "Choose Bike Graphics", l.bike_graphics),
               variant_choice("Wheel Graphics", "Choose Wheel Graphics", l.wheel_graphics)};
    for (MenuItem &item : setup_items(menu_bike_setup, setup_changed)) {
        // The stability item is recognised by the setting it points to, and its action is
        // replaced. The preset is applied first, so that setup_changed then brings the values it
        // sets to the bike as well.
        if (item.number == &s.stability)
            item.action = [] {
                apply_stability_preset(settings.setup.stability.value);
                setup_changed();
            };
        p.items.push_back(item);
    }
}

void suspension_page(MenuPage &p)
{
    p.title = "Suspension and Gearing";
    p.items = {go("Back to Bike Setup Menu", menu_bike_setup)};
    for (MenuItem &item : setup_items(menu_suspension, setup_changed)) {
        NumberSetting *n = item.number;
        // The setting's pointer is captured and not the item, which is a loop variable; the
        // setting lives on in the global settings, so the reading follows later edits.
        item.note = [n] { return setup_reading(*n); };
        p.items.push_back(item);
    }
}

void stability_page(MenuPage &p)
{
    p.title = "Advanced Stability Setup";
    p.items = {go("Back to Bike Setup Menu", menu_bike_setup)};
    append(p.items, setup_items(menu_stability, setup_changed));
}

// The text is compared, not the pointer. Controls are searched before actions, so a control would
// win if both had the same name. The result points into the global tables, and edits through it
// change the real binding.
InputBinding *binding_named(const char *display_name)
{
    for (auto &c : control_bindings)
        if (std::string(c.input.display_name) == display_name)
            return &c.input;
    for (auto &b : action_bindings)
        if (std::string(b.display_name) == display_name)
            return &b;
    return nullptr;
}

void controls_page(MenuPage &p)
{
    p.title = "Customize Controls";
    p.items = {go("Back to Main Menu", menu_main)};
    // This list sets the order of the page. A name without a binding is skipped without an error,
    // so a renamed binding would vanish from the page.
    for (const char *name :
         {"Throttle",  "Front Brake", "Rear Brake",    "Left",         "Right",         "Clutch",    "Upshift",
          "Downshift", "Sit/Dab",     "Back up",       "Lean Forward", "Lean Backward", "Pause",     "Step",
          "Rewind",    "Skip",        "Previous Bike", "Next Bike",    "Chat",          "Screenshot"}) {
        InputBinding *b = binding_named(name);
        if (!b)
            continue;
        MenuItem item;
        item.kind = WidgetKind::binding;
        item.label = name;
        item.binding = b;
        p.items.push_back(item);
    }
}

// A detail changed in the menus counts from now on, in place of the value the
// command line gave for this run; the other parameters keep theirs.
template <class T> std::function<void()> rederive(T EngineParams::*field)
{
    // A whole fresh set is derived from the settings, but only the one field is copied out. The
    // member pointer lets one template serve fields of different types.
    return [field] {
        EngineParams fresh;
        derive_engine_params(settings, fresh);
        app.engine.*field = fresh.*field;
    };
}

void rederive_drawing()
{
    // A preset can change several details together, so each parameter listed here is derived
    // again. A new detail that presets set needs its entry in this list to take effect during the
    // run.
    for (auto &f : {rederive(&EngineParams::terrain_detail), rederive(&EngineParams::lod_scale),
                    rederive(&EngineParams::lod_bias), rederive(&EngineParams::ground_texture_skip),
                    rederive(&EngineParams::ground_texture_tile), rederive(&EngineParams::model_texture_skip),
                    rederive(&EngineParams::texture_compression), rederive(&EngineParams::roost_frequency),
                    rederive(&EngineParams::reflections)})
        f();
}

MenuItem preset_button(const char *label_text, int column)
{
    return button(label_text, [column] {
        apply_graphics_preset(column);
        // Must follow the preset, because the derivation reads the settings.
        rederive_drawing();
    });
}

MenuItem small_label(const std::string &text)
{
    MenuItem item = label(text);
    item.small = true;
    return item;
}

void graphics_page(MenuPage &p)
{
    Settings &s = settings;
    const MenuLists &l = menu.lists;
    MenuItem restart = label("Some settings will not take effect until next restart");
    restart.warning = true;
    p.title = "Graphics/Sound Setup";
    p.items = {go("Back to Main Menu", menu_main),
               go("Advanced Graphics Setup", menu_advanced_graphics),
               label("", current_settings_text),
               preset_button("Use Compatibility Settings", 0),
               preset_button("Use High FPS Settings", 1),
               preset_button("Use Normal Settings", 2),
               preset_button("Use High Detail Settings", 3),
               choice(s.video_mode),
               button("Switch To Selected Mode Now", switch_to_chosen_mode)};
    append(p.items, settings_items(menu_graphics));
    append(p.items, {restart, small_label("Driver info:"), small_label(l.driver_vendor), small_label(l.driver_renderer),
                     small_label(l.driver_version)});
}

std::string availability(bool available)
{
    return available ? "Available" : "Not Available";
}

void advanced_graphics_page(MenuPage &p)
{
    Settings &s = settings;
    MenuItem method = choice(s.render_texture);
    // Only "Hardware/Direct" depends on framebuffer objects; any other method is reported as
    // available. The setting is read at each call, so the note follows the choice.
    method.note = [] {
        return availability(choice_text(settings.render_texture) != "Hardware/Direct" || gl_caps.framebuffer_object);
    };
    MenuItem shader = choice(s.use_shader);
    shader.note = [] { return availability(gl_caps.shaders_possible); };
    p.title = "Advanced Graphics Setup";
    p.items = {go("Back to Graphics/Sound Menu", menu_graphics),
               number(s.ground_detail, rederive(&EngineParams::terrain_detail)),
               number(s.ground_texture_detail, rederive(&EngineParams::ground_texture_skip)),
               choice(s.ground_texture_dim, rederive(&EngineParams::ground_texture_tile)),
               choice(s.ground_mipmaps),
               choice(s.texture_compress, rederive(&EngineParams::texture_compression)),
               method,
               shader,
               number(s.model_detail,
                      [] {
                          // One setting feeds two parameters. rederive returns a function, hence
                          // the second pair of brackets that calls it.
                          rederive (&EngineParams::lod_scale)();
                          rederive (&EngineParams::lod_bias)();
                      }),
               number(s.model_texture_detail, rederive(&EngineParams::model_texture_skip)),
               number(s.roost_density, rederive(&EngineParams::roost_frequency)),
               number(s.reshade_delay),
               choice(s.lens_flare),
               choice(s.reflections, rederive(&EngineParams::reflections))};
}

// The typed server goes first in the history unless it is the newest entry.
void remember_server()
{
    const std::string &name = settings.server_name.value;
    std::string *hist = settings.server_name_hist;
    if (name.empty() || hist[0] == name)
        return;
    // Shifts the history down one place and drops the last entry: a, b, c becomes d, a, b after
    // connecting to d. The copy runs from the back because the ranges overlap, and a forward one
    // would overwrite names not yet moved.
    std::move_backward(hist, hist + server_history_count - 1, hist + server_history_count);
    hist[0] = name.substr(0, 126);
}

void multiplayer_page(MenuPage &p)
{
    p.title = "Multiplayer";
    // The label is fixed when the page is built, but the action looks at the connection when
    // pressed. After a disconnect the page is marked dirty so that the label turns to "Connect".
    MenuItem connect = button(is_connected() ? "Disconnect" : "Connect", [] {
        if (is_connected()) {
            disconnect_from_server();
            menu.dirty = true;
            return;
        }
        remember_server();
        open_menu_page(-1);
        connect_to_named_server();
    });
    p.items = {go("Back to Main Menu", menu_main), connect,
               button("Request Restart",
                      [] {
                          // Offline the button does nothing and the menu stays open.
                          if (!is_connected())
                              return;
                          request_restart();
                          open_menu_page(-1);
                      }),
               text(settings.server_name)};
}

void build_page(MenuPage &p, int number)
{
    // Assigning a new page drops the old items, title and flags. The number is stored for pages
    // without items too, since sync_menu_page compares it to tell whether a rebuild is due.
    p = MenuPage{};
    p.number = number;
    switch (number) {
    case menu_main:
        main_page(p);
        break;
    case menu_new_race:
        new_race_page(p);
        break;
    case menu_choose:
        choose_page(p);
        break;
    case menu_playback:
        playback_page(p);
        break;
    case menu_series:
        series_list_page(p);
        break;
    case menu_series_screen:
        series_screen_page(p);
        break;
    case menu_time_trial:
        time_trial_page(p);
        break;
    case menu_bike_setup:
        bike_setup_page(p);
        break;
    case menu_suspension:
        suspension_page(p);
        break;
    case menu_stability:
        stability_page(p);
        break;
    case menu_controls:
        controls_page(p);
        break;
    case menu_graphics:
        graphics_page(p);
        break;
    case menu_advanced_graphics:
        advanced_graphics_page(p);
        break;
    case menu_multiplayer:
        multiplayer_page(p);
        break;
    default:
        break; // the console and the quit page have no items
    }
}

// The lineup of the start gates: a gate's choice index is its lineup code
// (empty, human, robot, two-stroke robot, four-stroke robot).
void gate_lineup(int *lineup)
{
    // The lineup covers all slots, but only the start gates have a setting; slots beyond them stay
    // empty.
    std::fill(lineup, lineup + slot_count, 0);
    for (int i = 0; i < start_gate_count; i++)
        lineup[i] = settings.slots[i].index;
}

// The gates turn by the lineup rotation after each race started from the menu.
void rotate_gates(int *lineup)
{
    // In C++ the remainder of a negative number is negative, so the count is added and the
    // remainder taken again. With eight gates, a rotation of -1 becomes (-1 + 8) % 8 = 7.
    int r = ((app.flags.rotate_lineup % start_gate_count) + start_gate_count) % start_gate_count;
    // A second array is needed, as turning in place would overwrite gates still to be read. With
    // four gates and a rotation of 1, the codes 1, 2, 3, 0 become 0, 1, 2, 3.
    int turned[start_gate_count];
    for (int i = 0; i < start_gate_count; i++)
        turned[(i + r) % start_gate_count] = lineup[i];
    for (int i = 0; i < start_gate_count; i++) {
        lineup[i] = turned[i];
        // The turned order is written back to the settings, so the next start from the menu uses
        // it and the rotation adds up from race to race.
        settings.slots[i].index = turned[i];
    }
}

void play_demo(int index)
{
    const MenuLists &l = menu.lists;
    // The button index comes from the list of names but is used on the list of files, so it is
    // checked against the latter before the menu closes.
    if (index < 0 || index >= (int)l.demo_files.size())
        return;
    open_menu_page(-1);
    leave_server();
    demo_playback_choice = l.demo_files[index]; // the file the next playback opens
    int lineup[slot_count] = {};
    bool against = choice_text(settings.playback_mode) == "Race Against";
    if (against) {
        // The player takes the first gate set to "Human" on the race page, or gate 0 if there is
        // none. The other gates stay empty, as the opponents come from the demo.
        int gate = 0;
        while (gate < start_gate_count && choice_text(settings.slots[gate]) != "Human")
            gate++;
        lineup[gate < start_gate_count ? gate : 0] = 1; // human
    }
    std::copy(lineup, lineup + slot_count, app.lineup);
    // There is no time limit, and recording is possible only when racing against the demo; plain
    // playback passes an empty lineup and never records.
    menu_reset_race(app.lineup, true, against && yes(settings.record), 0, (int)settings.laps.value,
                    settings.skill.index);
}
} // namespace

void sync_menu_page()
{
    // Cheap to call before each use of the page: it returns at once unless another page was opened
    // or something marked this one dirty.
    if (menu.page.number == app.menu_page && !menu.dirty)
        return;
    // A different page starts at its first item, while a rebuild of the same page keeps the
    // selection.
    if (menu.page.number != app.menu_page)
        menu.selected = 0;
    menu.dirty = false;
    build_page(menu.page, app.menu_page);
    // The check for an empty page matters: std::clamp with an upper bound of -1 below the lower
    // bound 0 is undefined.
    if (!menu.page.items.empty())
        menu.selected = std::clamp(menu.selected, 0, (int)menu.page.items.size() - 1);
}

// Only notes the change and leaves the old items alone. Item actions call this while they run, and
// rebuilding here would destroy the function being executed. A page number of -1 closes the menu.
void open_menu_page(int page)
{
    app.menu_page = page;
    menu.selected = 0;
    menu.dirty = true;
}

void open_choose_page(const char *title, ChoiceSetting *list, std::function<void()> changed)
{
    ChooseState &c = menu.choose;
    // Taken before open_menu_page below replaces the current page, or the choose page would return
    // to itself.
    c.return_page = app.menu_page;
    c.title = title;
    c.entries = list->choices;
    // Opens at the page holding the current choice: with 10 rows, index 23 is on page 2, counted
    // from 0. A negative index, meaning no choice, opens the first page.
    c.list_page = std::max(list->index, 0) / menu_rows_per_page;
    // The list must outlive the choose page, as only its pointer is kept. The index is set before
    // the callback, which reads it.
    c.chosen = [list, changed](int index) {
        list->index = index;
        if (changed)
            changed();
    };
    open_menu_page(menu_choose);
}

std::string current_settings_text()
{
    return std::string("Current Settings: ") + graphics_preset_name(current_graphics_preset());
}

void start_menu_race()
{
    open_menu_page(-1);
    leave_server();
    gate_lineup(app.lineup);
    // Minutes become ticks of 1/128 s: 5 minutes are 5 * 60 * 128 = 38400. A fraction of a tick is
    // cut off.
    int ticks = (int)(settings.minutes.value * 60 * 128);
    menu_reset_race(app.lineup, false, yes(settings.record), ticks, (int)settings.laps.value, settings.skill.index);
    // Turned only after the race is set up, so this race has the lineup the page showed.
    rotate_gates(app.lineup);
}

void start_menu_time_trial()
{
    open_menu_page(-1);
    leave_server();
    // No lineup is passed and there is no time limit. The gate settings are neither read nor
    // turned.
    menu_reset_race(nullptr, false, yes(settings.record), 0, (int)settings.laps.value, settings.skill.index);
}

void menu_key(int key)
{
    // Keys are dropped for the rest of the frame's ticks after a page change, so one stroke cannot
    // act on two pages.
    if (app.menu_switched)
        return;
    // The console takes its keys raw and has no items, so it is served before the page is synced.
    if (app.menu_page == menu_console) {
        console_page_key(key);
        return;
    }
    sync_menu_page();
    // A key that reaches the quit page ends the game. Esc does not get here, because handle_event
    // closes the menu on it first, which is the way to back out.
    if (app.menu_page == menu_quit) {
        app.quit = true;
        return;
    }
    menu_items_key(key);
}

void menu_pointer(float x, float y)
{
    // The items must match the current page before the position is tested against them.
    sync_menu_page();
    select_item_at_pointer(x, y);
}

void menu_pointer_frame()
{
    PointerReading p = read_menu_pointer();
    // A resting pointer is ignored, so it does not take the selection back from the keyboard.
    if (!p.moved || app.menu_page < 0)
        return;
    if (app.pointer_held) {
        set_menu_pointer(p.x, p.y);
        // With the button held, the move is sent as a drag key and not as a new selection.
        menu_key(menu_drag_key);
    } else {
        menu_pointer(p.x, p.y);
    }
}

void local_rider_changed()
{
    // Two separate effects: run_frame rebuilds the bike after the ticks, and the connection learns
    // that the rider's details have changed.
    mark_local_bike_changed();
    connection.rider_info_changed = true;
}

void take_connection_settings()
{
    connection.hooks.record_demo = settings.record.index == 1;
    connection.hooks.skill = settings.skill.index;
    connection.password = app.flags.password;
}

void connect_to_named_server()
{
    // The options are copied first, so that the connection starts with the current recording,
    // skill and password.
    take_connection_settings();
    connect_to_server(settings.server_name.value);
}
