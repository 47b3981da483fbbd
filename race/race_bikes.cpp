// Taking riders out of the race: one slot, every slot, and the race's hold
// on the track. The server and the headless programs do this as the game does.
#include "core/messages.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/scenery_collision.h"
#include "track/track_load.h"

void mark_local_bike_changed()
{
    race.local_bike_changed = true;
}

void remove_rider(int slot)
{
    RaceSlot &s = race.slots[slot];
    if (s.bike) {
        if (race_seams.release_voice)
            race_seams.release_voice(slot);
        destroy_bike(s.bike);
    }
    free_gate_progress(&s.gates);
    s.bike = nullptr;
    s.kind = slot_replayed;
}

void destroy_race_bikes()
{
    log_printf("Deallocating bikes\n");
    for (int i = 0; i < slot_count; i++)
        remove_rider(i);
    race.standings_count = 0;
    race.local_slot = no_slot;
    log_printf("Finished deallocating bikes\n");
}

void unload_race_track()
{
    free_scenery_shapes();
    unload_track();
}
