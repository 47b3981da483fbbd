// The flag people follow the race once per drawn frame: the starter's signal
// and walk off the line, the finish flagger's lap boards, and the marshals who
// wave while a rider is down near the gates they watch.
#include <algorithm>
#include <vector>

#include "race/race.h"
#include "render/scenery.h"
#include "render/texture.h"
#include "sim/bike.h"
#include "track/billboard.h"
#include "track/flagger.h"
#include "track/gates.h"
#include "track/scenery.h"

namespace
{

// A new picture starts its animation from the first frame.
void show_texture(int billboard, const char *name)
{
    if (billboard < 0 || billboard >= billboards.count || !name)
        return;
    Billboard &b = billboards.items[billboard];
    if (b.texture_name == name && b.texture)
        return;
    b.texture_name = name;
    b.texture = load_texture(name);
    if (b.texture)
        start_animation(b.texture, race.tick);
}

void update_starter(float time, int starter_time)
{
    const Starter &s = flaggers.starter;
    if (!s.present || s.billboard < 0 || s.billboard >= billboards.count)
        return;
    float k = starter_walk(s, time, starter_time);
    Billboard &b = billboards.items[s.billboard];
    float x = s.from[0] + k * (s.to[0] - s.from[0]), z = s.from[2] + k * (s.to[2] - s.from[2]);
    float above = s.from[1] + k * (s.to[1] - s.from[1]);
    b.position[0] = x, b.position[2] = z;
    b.position[1] = ground_height(x, z) + above;
    show_texture(s.billboard, s.textures[starter_texture(s, time, starter_time)]);
}

// The leader's lap as the flagger counts it: 0 until the first lap end is next.
int leader_lap(int p)
{
    const TrackGates &g = track_gates;
    return p + 1 < g.first_count ? 0 : (p - g.first_count + 1) / g.normal_count + 1;
}

void update_finish()
{
    const FinishFlagger &f = flaggers.finish;
    if (!f.present || race.standings_count == 0)
        return;
    int p = race.standings[0].gate_position;
    int c = leader_lap(p);
    int limit = race.race_laps;
    bool time_up = race.duration_ticks > 0 && race.tick >= race.start_tick + race.duration_ticks;
    bool at_lap_end =
        p + 1 >= track_gates.first_count && (p + 1 - track_gates.first_count) % track_gates.normal_count == 0;
    if (time_up && at_lap_end)
        limit = std::min(limit, c + race.extra_laps);
    show_texture(f.billboard, f.textures[finish_texture(c, limit, race.half_race_lap)]);
}

// The checkpoint a rider at sequence position p is heading for, folded into the lap.
int checkpoint_at(int p)
{
    const TrackGates &g = track_gates;
    int entry = p < g.first_count ? g.laps[p] : g.laps[g.first_count + (p - g.first_count) % g.normal_count];
    return entry % 100000;
}

void update_marshals()
{
    if (flaggers.marshal_count == 0)
        return;
    std::vector<uint8_t> marked(track_gates.checkpoint_count, 0);
    for (int i = 0; i < race.standings_count; i++) {
        int slot = race.standings[i].slot;
        const Bike *bike = race.slots[slot].bike;
        if (!bike || bike->crash_timer <= 0)
            continue;
        // A remote rider whose news is a second old may have got up long ago.
        if (race.online && slot != race.local_slot && race_seams.state_age_ticks &&
            race_seams.state_age_ticks(slot) >= 128)
            continue;
        int c = checkpoint_at(race.slots[slot].gates.position);
        if (c >= 0 && c < (int)marked.size())
            marked[c] = 1;
    }
    for (int m = 0; m < flaggers.marshal_count; m++) {
        const Flagger &f = flaggers.marshals[m];
        bool waving = false;
        for (int g : f.gates)
            waving = waving || (g >= 0 && g < (int)marked.size() && marked[g]);
        show_texture(f.billboard, waving ? f.waving_texture : f.quiet_texture);
    }
}

} // namespace

void update_flaggers()
{
    if (track_gates.first_count <= 0 || track_gates.normal_count <= 0)
        return;
    float time = race.tick / 128.0f;
    update_starter(time, race.starter_tick / 128);
    update_finish();
    update_marshals();
}
