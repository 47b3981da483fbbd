// Skipping and rewinding a demo being watched: a skip runs the race ticks in
// between, a rewind puts the file and the gate positions back.
#include <cmath>

#include "core/app.h"
#include "race/race.h"
#include "replay/demo.h"
#include "replay/history.h"
#include "session/session.h"

namespace
{
bool only_replayed_riders()
{
    for (const RaceSlot &s : race.slots)
        if (s.bike && s.kind != slot_replayed)
            return false;
    return true;
}

void run_ticks_until(int target)
{
    // Roost is only for show; seeking runs many ticks in one frame.
    auto roost = race_seams.spawn_roost;
    race_seams.spawn_roost = nullptr;
    while (race.tick < target)
        race_tick();
    race_seams.spawn_roost = roost;
}
} // namespace

void seek_demo(double seconds)
{
    DemoPlayback &p = demo_playback;
    if (!p.file || demo_recording.file || !only_replayed_riders())
        return;
    int ticks = static_cast<int>(std::lround(seconds * 128));
    if (seconds > 0 && (p.version == 6 || app.flags.accurate_skip)) {
        // Running the ticks makes erosion and gate passages happen as in real time.
        run_ticks_until(race.tick + ticks);
        return;
    }
    int c = std::max(race.tick + ticks - 1, 0);
    position_demo_for_tick(c);
    if (c < race.tick) {
        // Through the race's setter, so laps and the finished flags of the
        // rider and his bike go back with the position.
        for (int i = 0; i < slot_count; i++) {
            if (!race.slots[i].bike)
                continue;
            GateProgress back = race.slots[i].gates;
            step_back_gates(&back, c);
            if (back.position != race.slots[i].gates.position)
                set_slot_gate_position(i, back.position);
        }
        race.results_rewound = race.results_rewound || race.results_final;
        race.results_final = false;
        update_standings();
    }
    race.tick = c;
    reset_histories();
    demo_player_step();
    race_tick();
}
