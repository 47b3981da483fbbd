// The menus joined to the game: the lists they choose from (tracks, demos,
// graphics variants), the readings beside the setup items and the switch of
// the window to the chosen video mode.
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
// Rebuilds one list in place. choices and files are filled in step, so an index into one fits the
// other. The target's text is only read here: when no file matches it, the index stays 0 and the
// text keeps its old value.
void fill_variants(VariantChoice &v, const char *prefix, TextSetting *target)
{
    TextureVariants t = texture_variants(prefix);
    v.choice = ChoiceSetting{target->label, {}, 0};
    v.files.clear();
    v.target = target;
    for (size_t i = 0; i < t.texts.size(); i++) {
        v.choice.choices.push_back(t.texts[i]);
        // A std::string must not be built from a null pointer, so a variant without a file is
        // stored as empty text.
        v.files.push_back(t.files[i] ? t.files[i] : "");
        // An empty setting never searches for a match and leaves index 0. If two entries share a
        // file, the later one wins.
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
    // The size test keeps the subtraction from wrapping below zero. A model without a picture ends
    // up with the bare prefix "-".
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0)
        p.resize(p.size() - 4);
    return p + "-";
}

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
    for (int i = 0; names && names[i]; i++) {
        std::string n = names[i];
        const std::string ext = ".qzdemo";
        // The length is checked before the subtraction, which is unsigned and would wrap on a
        // short name.
        if (n.rfind("demos/", 0) != 0 || n.size() <= ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext))
            continue;
        // "demos/a.qzdemo" has 14 characters, so 14 - 6 - 7 leaves 1 and "a" is shown. The prefix
        // and extension cannot overlap, so the count never wraps.
        std::string shown = n.substr(6, n.size() - 6 - ext.size());
        if (app.flags.debug)
            log_printf("%s -> %s\n", n.c_str(), shown.c_str());
        l.demo_names.push_back(shown);
        l.demo_files.push_back("@" + n);
    }
}

void fill_series_list()
{
    menu.lists.series_names.clear();
    for (const Series &s : series_state.list)
        menu.lists.series_names.push_back(s.name);
}

std::string reading(const char *format, float value)
{
    // Longer text is cut to 63 characters. The format must take exactly one floating-point value.
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The notes core/setup.def names, for a setting's value v on model m.
std::string note_none(const BikeModel &, float)
{
    return "";
}
std::string note_fork_spring(const BikeModel &m, float v)
{
    // The setting counts in hundredths: 45 is passed on as 0.45.
    return reading("%.3f kg/mm", fork_spring_kg_per_mm(m, v * 0.01f));
}
std::string note_fork_preload(const BikeModel &m, float v)
{
    return reading("%.2f mm", fork_preload_mm(m, v * 0.01f));
}
std::string note_fork_oil_level(const BikeModel &m, float v)
{
    return reading("%.2f mm", fork_oil_level_mm(m, v * 0.01f));
}
std::string note_shock_spring(const BikeModel &m, float v)
{
    return reading("%.2f kg/mm", shock_spring_kg_per_mm(m, v * 0.01f));
}
std::string note_shock_preload(const BikeModel &m, float v)
{
    return reading("%.2f mm", shock_preload_mm(m, v * 0.01f));
}
std::string note_front_sprocket(const BikeModel &m, float v)
{
    // Here the setting is an unscaled offset from the model's own count: 13 with -1 reads "12.00
    // teeth".
    return reading("%.2f teeth", m.front_sprocket + v);
}
std::string note_rear_sprocket(const BikeModel &m, float v)
{
    return reading("%.2f teeth", m.rear_sprocket + v);
}
} // namespace

// Finds the item by address, not by value, so n must be the member of settings.setup itself; a
// copy gets the empty reading.
std::string setup_reading(const NumberSetting &n)
{
    const BikeSetup &s = settings.setup;
    const BikeModel &m = model_for_bike(bike_name(s));
// Each entry of the list becomes one if, and its note word is pasted into a function name. A new
// note word therefore needs a matching note_ function above, with the same parameters.
#define SETUP_NUMBER(name, label, default_value, step, min, max, page, position, physics, note, help)                  \
    if (&n == &s.name)                                                                                                 \
        return note_##note(m, (float)n.value);
#include "core/setup.def"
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
    // "1024x768" gives 1024 and 768, while "Default Fullscreen" skips the parsing and passes 0 by
    // 0.
    int w = 0, h = 0;
    if (mode != "Default Fullscreen")
        sscanf(mode.c_str(), "%dx%d", &w, &h);
    switch_video_mode(app.window, w, h, app.flags.colour_depth | window_fullscreen);
}

void refill_bike_graphics()
{
    // The text has to change before the refill, because fill_variants chooses the index by
    // comparing files with it.
    set_text(settings.setup.bike_texture, "");
    fill_variants(menu.lists.bike_graphics, bike_graphics_prefix().c_str(), &settings.setup.bike_texture);
}

void fill_graphics_lists()
{
    MenuLists &l = menu.lists;
    BikeSetup &s = settings.setup;
    fill_variants(l.rider_graphics, "rider_body-", &s.rider_texture);
    fill_variants(l.helmet, "rider_head-", &s.head_texture);
    // This prefix depends on the chosen bike, so the list goes stale when the bike changes; the
    // other three prefixes are fixed.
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
    fill_graphics_lists();
}
