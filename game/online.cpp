// The network client inside the game.
#include "game/online.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/setup.h"
#include "net/client.h"
#include "race/race.h"
#include "render/texture.h"
#include "session/session.h"
#include "sim/bike_catalogue.h"
#include "ui/menu_pages.h"

namespace
{
RiderInfo player_info()
{
    const BikeSetup &s = settings.setup;
    return {bike_name(s),
            s.rider_texture.value,
            s.bike_texture.value,
            s.wheel_texture.value,
            s.head_texture.value,
            s.number.value.substr(0, rider_number_chars),
            s.name.value.substr(0, rider_name_chars)};
}

// The picture a bike model's graphics are named after: "@450sxfv2016.png"
// gives "450sxfv2016-".
std::string bike_graphics_prefix(const std::string &model)
{
    const BikeModel &m = model_for_bike(model.c_str());
    std::string p = m.bike_texture ? m.bike_texture : "";
    if (!p.empty() && p[0] == '@')
        p.erase(0, 1);
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0)
        p.resize(p.size() - 4);
    return p + "-";
}

// Only names of our own variant lists: another machine never picks a file.
bool texture_is_ours(int kind, const std::string &name, const std::string &model)
{
    static const char *const prefixes[] = {"rider_body-", nullptr, "wheels-", "rider_head-"};
    std::string prefix = kind == 1 ? bike_graphics_prefix(model) : prefixes[kind];
    TextureVariants v = texture_variants(prefix.c_str());
    return std::any_of(v.files.begin(), v.files.end(), [&](const char *f) { return f && name == f; });
}

void show_line(const std::string &line)
{
    std::string l = line;
    while (!l.empty() && l.back() == '\n')
        l.pop_back();
    show_message("%s", l.c_str());
}

// Why the connection ended stays on the screen until the next message: a
// refusal comes within a moment of starting, and with no track behind it the
// window would otherwise fall back to a bare screen once the line expired,
// leaving the reason only in the log.
void show_failure(const std::string &line)
{
    show_line(line);
    messages.expiry_time = INFINITY;
}

// The placed message set the race up: the player watches his own rider.
void race_ready()
{
    app.viewed_slot = connection.slot;
    if (app.view_mode == ViewMode::no_track)
        app.view_mode = ViewMode::chase;
}
} // namespace

void install_online()
{
    init_network();
    ClientHooks &h = connection.hooks;
    h.show = show_line;
    h.failed = show_failure;
    h.now = [] { return app.host.now(); };
    h.local_info = player_info;
    h.accept_texture = texture_is_ours;
    h.local_lineup = lineup_human;
    h.race_ready = race_ready;
    h.reset_race = [](const int *lineup, bool record, int ticks, int laps, int skill) {
        return reset_race(lineup, false, record, ticks, laps, skill);
    };
    connection.link.lag = app.flags.fake_lag;
    connection.link.loss = app.flags.fake_loss;
    // Not while the player is still choosing on the Bike Setup pages: the
    // server hears the choice once he leaves them.
    h.hold_rider_info = [] { return app.menu_page >= 7 && app.menu_page <= 9; };
    auto before = seams.shutdown_subsystems;
    seams.shutdown_subsystems = [before] {
        disconnect_from_server();
        if (before)
            before();
    };
}

void connect_from_command_line()
{
    if (!app.flags.connect_given)
        return;
    take_connection_settings();
    connect_to_server(app.flags.connect_address.empty() ? settings.server_name.value : app.flags.connect_address);
}
