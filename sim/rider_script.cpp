/*
 * Turns the text of a control script into timed events and replays them on one bike. Parsing
 * checks line by line and stops at the first bad one; playback then uses the control numbers as
 * array indexes without a check, so events should come from the parser. The player holds a cursor
 * that only moves forward and the latest channel values, so calls need times that do not go back.
 */
#include "sim/rider_script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/bindings.h"
#include "sim/bike.h"
#include "sim/rider.h"

int script_control(const std::string &name)
{
    static const struct {
        const char *name;
        int control;
    } names[] = {
        {"throttle", control_throttle}, {"front_brake", control_front_brake}, {"rear_brake", control_rear_brake},
        {"steer", control_steer},       {"clutch", control_clutch},           {"sit", control_sit},
        {"lean", control_lean},         {"back_up", control_back_up},         {"shift", control_shift}};
    for (const auto &n : names)
        if (name == n.name)
            return n.control;
    return -1;
}

static bool parse_number(const std::string &text, double *out)
{
    char *end;
    double v = strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, so "1.5x" fails, and so do "inf" and "nan",
    // which strtod itself accepts.
    if (text.empty() || *end != 0 || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

static bool fail(std::string *error, int line, const std::string &what)
{
    if (error)
        *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

bool parse_rider_script(const std::string &text, RiderScript *out, std::string *error)
{
    out->events.clear();
    std::istringstream in(text);
    std::string line;
    double last = 0;
    for (int number = 1; std::getline(in, line); number++) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string time_text, name, value_text, extra;
        // Blank and comment-only lines are skipped but still counted, so errors name the line as
        // an editor shows it.
        if (!(words >> time_text))
            continue;
        if (!(words >> name >> value_text) || (words >> extra))
            return fail(error, number, "expected TIME CONTROL VALUE");
        double time, value;
        if (!parse_number(time_text, &time) || time < 0)
            return fail(error, number, "bad time '" + time_text + "'");
        int control = script_control(name);
        if (control < 0)
            return fail(error, number, "unknown control '" + name + "'");
        if (!parse_number(value_text, &value))
            return fail(error, number, "bad value '" + value_text + "'");
        // Equal times pass; events keep file order, so the later of two lines for one control
        // wins.
        if (time < last)
            return fail(error, number, "time " + time_text + " is before the previous line's");
        last = time;
        out->events.push_back({time, control, static_cast<float>(value)});
    }
    return true;
}

void play_rider_script(const RiderScript &script, ScriptPlayer &player, double time, Bike *bike, bool reverse_steering,
                       bool sticky_dab)
{
    // Half a tick of slack: times written in decimals land on their tick.
    while (player.next < script.events.size() && script.events[player.next].time <= time + 1.0 / 256) {
        // A time of 0.008 is taken on the tick at 0.0078125, because the limit there is 0.0117.
        const ScriptEvent &e = script.events[player.next++];
        player.channels[e.control] = e.value;
    }
    RiderCommand c =
        controls_to_rider(player.channels, reverse_steering, sticky_dab, bike->controls.clutch, player.state);
    apply_rider_command(bike, c);
}
