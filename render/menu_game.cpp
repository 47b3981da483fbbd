// The menus joined to the game: the lists they choose from (tracks, demos,
// graphics variants) and what their actions do in the race, the demos, the
// bike and the window.
#include "render/menu_game.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/datafile.h"
#include "core/menu.h"
#include "core/settings.h"
#include "race/race.h"
#include "race/series.h"
#include "render/gl_caps.h"
#include "render/texture.h"
#include "replay/demo.h"
#include "sim/bike_catalogue.h"
#include "sim/setup.h"
#include "track/catalogue.h"

namespace
{
// Fills the menu's choice lists from the picture files, the track catalogue, the file index and
// the series list, and installs the callbacks through which the menu acts on the race, the bike
// and the window. install_menus does all of this in one pass; later a change of bike clears the
// bike's graphics choice and rebuilds that one list. A choice list keeps its shown texts, the
// files behind them and a pointer to the setting it stands for, so the three must stay in step.
void fill_variants(VariantChoice &v, const char *prefix, TextSetting *target)
{
    TextureVariants t = texture_variants(prefix);
    // Index 0 is the fallback: a setting that is empty or names a file not in the list shows the
    // first entry, and its text is left as it was.
    v.choice = ChoiceSetting{target->label, {}, 0};
    v.files.clear();
    v.target = target;
    for (size_t i = 0; i < t.texts.size(); i++) {
        v.choice.choices.push_back(t.texts[i]);
        // A null file is stored as an empty string instead of being skipped, so entry i of files
        // still belongs to entry i of choices.
        v.files.push_back(t.files[i] ? t.files[i] : "");
        if (!target->value.empty() && v.files.back() == target->value)
            v.choice.index = (int)i;
    }
}

// The bike graphics of a model are the pictures named after its own picture:
// "@450sxfv2016.png" gives the prefix "450sxfv2016-".
std::string bike_graphics_prefix()
{
    const BikeModel &m = model_for_bike(bike_name(settings.setup));
    std::string p = m.bike_texture ? m.bike_texture : "";
    if (!p.empty() && p[0] == '@')
        p.erase(0, 1);
    // The length test leaves a name that is nothing but ".png" whole.
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0)
        p.resize(p.size() - 4);
    // A model without a picture ends up with the bare prefix "-".
    return p + "-";
}

// Starts from the catalogue's current selection, so the page opens on the track already in use.
// Names and directories are matched by index.
void fill_track_list()
{
    VariantChoice &t = menu.lists.track;
    t.choice = ChoiceSetting{"Track", track_catalogue.names, track_catalogue.selected};
    t.files = track_catalogue.dirs;
    t.target = &settings.track;
}

void fill_demo_list()
{
    MenuLists &l = menu.lists;
    l.demo_names.clear();
    l.demo_files.clear();
    const char *const *names = file_list();
    // The file index ends with a null entry and may itself be null, which leaves both demo lists
    // empty.
    for (int i = 0; names && names[i]; i++) {
        std::string n = names[i];
        const std::string ext = ".qzdemo";
        // rfind from position 0 tests only the start of the name. The size test comes before the
        // ending is compared, so the subtraction cannot wrap around.
        if (n.rfind("demos/", 0) != 0 || n.size() <= ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext))
            continue;
        // "demos/lap.qzdemo" has 16 characters; less 6 for the directory and 7 for the extension,
        // 3 remain: "lap".
        std::string shown = n.substr(6, n.size() - 6 - ext.size());
        if (app.flags.debug)
            log_printf("%s -> %s\n", n.c_str(), shown.c_str());
        l.demo_names.push_back(shown);
        l.demo_files.push_back("@" + n);
    }
}

// Keeps the order of series_state.list, because select_series stores the menu's index directly as
// the selected series.
void fill_series_list()
{
    menu.lists.series_names.clear();
    for (const Series &s : series_state.list)
        menu.lists.series_names.push_back(s.name);
}

// The event's track becomes the track choice of the race pages too.
bool start_series_event(bool enter)
{
    int index = series_state.selected;
    bool started = enter ? enter_next_event(index) : practice_next_event(index);
    // Read after the call above, which may have moved the catalogue to the event's track; it is
    // copied whether or not the event started.
    menu.lists.track.choice.index = track_catalogue.selected;
    return started;
}

// The callbacks look up series_state.selected when they run, not when they are installed, so they
// follow later selections.
void fill_series_seams()
{
    MenuSeams &m = menu_seams;
    m.select_series = [](int index) { series_state.selected = index; };
    m.selected_series = [] { return series_state.selected; };
    m.series_event_pending = [](bool enter) { return series_event_pending(series_state.selected, enter); };
    m.start_series_event = start_series_event;
    m.reset_series_points = [] { reset_series_points(series_state.selected); };
}

// The old picture belongs to the previous model, so the setting is cleared before the list is
// rebuilt and the index falls to 0. The bike is marked as changed last, once the setting holds its
// new value.
void bike_changed()
{
    set_text(settings.setup.bike_texture, "");
    fill_variants(menu.lists.bike_graphics, bike_graphics_prefix().c_str(), &settings.setup.bike_texture);
    mark_local_bike_changed();
}

void setup_changed()
{
    // With no bike in the local slot the change stays in the settings alone.
    if (Bike *bike = slot_bike(race.local_slot))
        apply_settings(bike);
}

// The format must take exactly one floating-point value; text beyond 63 characters is cut off.
std::string reading(const char *format, float value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// Recognises a setting by its address, so it must be given the member of settings.setup itself: a
// copy with the same value yields an empty reading.
std::string setup_reading(const NumberSetting &n)
{
    const BikeSetup &s = settings.setup;
    const BikeModel &m = model_for_bike(bike_name(s));
    // The spring, preload and oil settings count in hundredths: a value of 25 is passed on as
    // 0.25.
    float p = (float)n.value * 0.01f;
    if (&n == &s.fork_spring_rate_adjustment)
        return reading("%.3f kg/mm", fork_spring_kg_per_mm(m, p));
    if (&n == &s.fork_preload_adjustment)
        return reading("%.2f mm", fork_preload_mm(m, p));
    if (&n == &s.fork_oil_level_adjustment)
        return reading("%.2f mm", fork_oil_level_mm(m, p));
    if (&n == &s.shock_spring_rate_adjustment)
        return reading("%.2f kg/mm", shock_spring_kg_per_mm(m, p));
    if (&n == &s.shock_preload_adjustment)
        return reading("%.2f mm", shock_preload_mm(m, p));
    // Sprocket settings count whole teeth and skip the scaling: 13 teeth with a value of 1 read
    // "14.00 teeth".
    if (&n == &s.front_sprocket_adjustment)
        return reading("%.2f teeth", m.front_sprocket + (float)n.value);
    if (&n == &s.rear_sprocket_adjustment)
        return reading("%.2f teeth", m.rear_sprocket + (float)n.value);
    return "";
}

void switch_to_chosen_mode()
{
    if (!app.window)
        return;
    const std::string &mode = choice_text(settings.video_mode);
    if (mode == "Windowed") {
        switch_video_mode(app.window, settings.xres, settings.yres, app.flags.colour_depth);
        return;
    }
    // "1280x720" gives w = 1280 and h = 720. The default fullscreen entry, or a text that does not
    // parse, leaves both at 0.
    int w = 0, h = 0;
    if (mode != "Default Fullscreen")
        sscanf(mode.c_str(), "%dx%d", &w, &h);
    switch_video_mode(app.window, w, h, app.flags.colour_depth | window_fullscreen);
}

// Stops at a null entry or at an empty name, whichever comes first.
std::vector<std::string> platform_axis_names()
{
    std::vector<std::string> names;
    const char *const *list = axis_names(app.window);
    for (int i = 0; list && list[i] && list[i][0]; i++)
        names.push_back(list[i]);
    return names;
}

void fill_seams()
{
    MenuSeams &m = menu_seams;
    m.reset_race = reset_race;
    m.choose_demo = [](const std::string &file) { demo_playback_choice = file; };
    m.bike_changed = bike_changed;
    m.setup_changed = setup_changed;
    m.track_changed = [] { select_track(settings.track.value); };
    m.switch_video_mode = switch_to_chosen_mode;
    // seams.connected may be unset, which counts as not connected.
    m.connected = [] { return seams.connected && seams.connected(); };
    m.fbo_available = [] { return gl_caps.framebuffer_object; };
    m.shaders_available = [] { return gl_caps.shaders_possible; };
    m.setup_reading = setup_reading;
    m.axis_names = platform_axis_names;
    m.open_axis = [](const std::string &name) -> void * { return open_axis(app.window, name.c_str()); };
    // Scales the raw reading to a fraction: 16384 becomes 0.5 and -32768 becomes -1. The handle is
    // the one open_axis gave out as a void pointer.
    m.read_axis = [](void *h) { return read_axis((AxisHandle *)h) / 32768.0f; };
    m.close_axis = [](void *h) { close_axis((AxisHandle *)h); };
    m.key_name = [](int key) { return key_name(app.window, key); };
    m.key_id = [](const char *name) { return key_id(app.window, name); };
    seams.menu_key = [](int key, int) { menu_key(key); };
}
} // namespace

void fill_graphics_lists()
{
    MenuLists &l = menu.lists;
    BikeSetup &s = settings.setup;
    fill_variants(l.rider_graphics, "rider_body-", &s.rider_texture);
    fill_variants(l.helmet, "rider_head-", &s.head_texture);
    // The one prefix here that depends on the chosen bike; the other three are fixed.
    fill_variants(l.bike_graphics, bike_graphics_prefix().c_str(), &s.bike_texture);
    fill_variants(l.wheel_graphics, "wheels-", &s.wheel_texture);
}

void install_menus()
{
    MenuLists &l = menu.lists;
    l.driver_vendor = gl_caps.vendor;
    l.driver_renderer = gl_caps.renderer;
    l.driver_version = gl_caps.version;
    fill_track_list();
    fill_demo_list();
    fill_series_list();
    fill_series_seams();
    fill_graphics_lists();
    fill_seams();
}
