// Warp mode: robots race back to back without end. When a race is over the
// lineup moves on by one slot and the next race starts at once.
#include <algorithm>

#include "core/settings.h"
#include "race/race.h"
#include "session/session.h"
#include "track/gates.h"

namespace
{
// A race whose leader has done his laps but whose field never finishes (a
// rider stuck off the track) ends this long after the leader's last gate.
constexpr int warp_wait_ticks = 60 * 128;

bool warp_race_done()
{
    if (race.results_final)
        return true;
    if (race.standings_count == 0 || race.race_laps <= 0 || race.race_laps >= race_laps_open)
        return false;
    const StandingsEntry &leader = race.standings[0];
    return laps_completed(race.slots[leader.slot].gates) >= race.race_laps && race.tick - leader.time > warp_wait_ticks;
}
} // namespace

void rotate_lineup(int *lineup)
{
    std::rotate(lineup, lineup + slot_count - 1, lineup + slot_count);
}

void warp_after_ticks()
{
    if (!app.flags.warp || app.flags.connect_given || race.time_trial || !track_gates.checkpoint_count)
        return;
    if (!warp_race_done())
        return;
    rotate_lineup(app.lineup);
    reset_race(app.lineup, false, settings.record.index == 1, (int)settings.minutes.value * 60 * 128,
               (int)settings.laps.value, settings.skill.index);
}
