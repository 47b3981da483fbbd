// What the heads-up display writes: times, the race length, places and gaps
// from the standings, the pit board's lines and the message lines. Reads the
// race, draws nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "race/race.h"
#include "render/hud.h"
#include "sim/bike.h"
#include "track/gates.h"

namespace
{

constexpr int ticks_per_second = 128;
// A timed race's lap count until the time has run out.
constexpr int unfixed_laps = 1000000;

// The result is cut at 255 characters by snprintf, and the arguments pass through C varargs, so a
// std::string has to go in as c_str().
template <typename... Args> std::string format(const char *f, Args... args)
{
    char text[256];
    snprintf(text, sizeof text, f, args...);
    return text;
}

const GateProgress &gates_of(const StandingsEntry &e)
{
    return race.slots[e.slot].gates;
}

} // namespace

// Negative ticks show as 0:00.000. Otherwise ticks become whole milliseconds, rounded down: 8000
// ticks are 62500 ms, shown as 1:02.500.
std::string race_clock_text(int ticks)
{
    long ms = std::max(0L, (long)ticks * 1000 / ticks_per_second);
    return format("%d:%02d.%03d", (int)(ms / 60000), (int)(ms / 1000 % 60), (int)(ms % 1000));
}

std::string tenths_text(double seconds)
{
    // The tiny addition keeps a time that lies a rounding error below a whole tenth from dropping
    // to the tenth before. 75.38 s gives 753 tenths, shown as 1:15.3.
    long tenths = std::max(0L, (long)std::floor(seconds * 10 + 1e-6));
    return format("%d:%02d.%d", (int)(tenths / 600), (int)(tenths / 10 % 60), (int)(tenths % 10));
}

// The place counts from 0, so text for the player adds 1; -1 means the slot is not in the
// standings.
int standings_place(int slot)
{
    for (int i = 0; i < race.standings_count; i++)
        if (race.standings[i].slot == slot)
            return i;
    return -1;
}

double best_lap_seconds(const GateProgress &gates, int start_tick)
{
    return lap_ticks(gates, best_lap_number(gates), start_tick) * tick_seconds;
}

std::string rider_name(int slot)
{
    const Bike *bike = slot_bike(slot);
    if (!bike || !bike->resources.number[0])
        return format("Rider %d", slot + 1);
    return bike->resources.number;
}

// A slot outside the standings gets its name line only, since the lines after it need a place.
std::vector<std::string> pit_board_lines(int slot)
{
    std::vector<std::string> lines = {rider_name(slot)};
    int place = standings_place(slot);
    if (place < 0)
        return lines;
    const GateProgress &gates = race.slots[slot].gates;
    // Without checkpoints, or while a timed race still has its placeholder lap count, the lap
    // number is left out and only the place is shown.
    bool laps_known = track_gates.checkpoint_count > 0 && !(race.duration_ticks > 0 && race.race_laps >= unfixed_laps);
    // The cap keeps a finished rider on the last lap: 5 laps done of 5 gives L5, not L6. A
    // race_laps of 0 still gives L1.
    int lap = std::min(laps_completed(gates) + 1, std::max(race.race_laps, 1));
    lines.push_back(laps_known ? format("L%d P%d", lap, place + 1) : format("P%d", place + 1));
    if (race.standings_count > 1)
        lines.push_back(format("%+.1f ", standings_gap(race.standings, race.standings_count, place)));
    double last = race.time_trial ? race.last_lap / (double)ticks_per_second : lap_time(gates, -1, race.start_tick);
    double best = race.time_trial ? race.best_lap / (double)ticks_per_second : best_lap_seconds(gates, race.start_tick);
    if (last > 0)
        lines.push_back("Last - " + tenths_text(last) + " ");
    if (best > 0)
        lines.push_back("Best - " + tenths_text(best));
    return lines;
}

std::string riders_ahead_text(int slot)
{
    int place = standings_place(slot);
    if (place <= 0)
        return "";
    const GateProgress &mine = race.slots[slot].gates;
    // Both riders are timed at the same gate, the one just before this rider's position, so the
    // gap does not depend on where they are now.
    int gate = mine.position - 1;
    int my_time = gate_time(mine, gate);
    if (my_time < 0)
        return "";
    std::string line;
    for (int i = 0; i < place; i++) {
        const StandingsEntry &e = race.standings[i];
        int their_time = gate_time(gates_of(e), gate);
        // Riders without a time at this gate are passed over, as are those whose time there is
        // more than 15 s (1920 ticks) old.
        if (their_time < 0 || race.tick - their_time > 15 * ticks_per_second)
            continue;
        // With my_time 1000 and their_time 744 the gap is 256 ticks, or 2.0 s. Gaps above 3 s are
        // not listed.
        double gap = (double)(my_time - their_time) / ticks_per_second;
        if (gap > 0 && gap <= 3)
            line += format(" %.5s (%.1f) ", rider_name(e.slot).c_str(), gap);
    }
    return line;
}

std::vector<std::string> visible_messages()
{
    std::vector<std::string> lines;
    // The count is capped at the ring size so that no index runs past the ring; index 0 becomes
    // the last line.
    for (int i = std::min(messages.visible, message_ring_size) - 1; i >= 0; i--)
        lines.push_back(message_line(i));
    return lines;
}

// Cells are numbered row by row in a 3 by 3 grid: gear 4 lands in column 1, row 1. Negative gears
// use cell 0, and gear 9 wraps back to it.
void gear_cell(int gear, int *column, int *row)
{
    gear = std::max(gear, 0);
    *column = gear % 3;
    *row = gear / 3 % 3;
}

// The angle is linear in rpm: 0 rpm gives -135 degrees, 8000 rpm gives 0, and each 1000 rpm adds
// 16.875 degrees.
float needle_degrees(float rpm)
{
    return (rpm * 0.000046875f - 0.375f) * 360;
}
