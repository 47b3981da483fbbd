// The state history: for each of the 160 rider slots a ring of the last 128
// records with their ticks, newest at the head and older going backwards.
// Replayed riders (demo riders, the ghost, remote players) are posed from it
// every tick; the demo recorder keeps it for the riders it writes, and drains
// each slot's count of entries not yet written.
//
// Fixed global tables: adding and posing never allocate. Main thread only.
// Lifetime: cleared at every offline race setup; online it runs on, since the
// server keeps sending.
#pragma once

#include "core/app.h"
#include "replay/rider_state.h"

inline constexpr int history_length = 128;
inline constexpr int history_no_tick = -1;
// Extrapolation never runs further than this past the newest record.
inline constexpr int history_extrapolation_ticks = 64;

struct StateHistory {
    RiderState states[slot_count][history_length];
    int ticks[slot_count][history_length]; // history_no_tick: empty
    int head[slot_count];                  // the newest entry
    int count[slot_count];                 // entries added since the recorder last drained the slot
    int format; // record format of the entries: 5, or 4 while such a demo plays (set by playback)
};
extern StateHistory history;

// Every tick empty, every record zero, heads and counts 0.
void reset_histories();
void reset_history(int slot);
// Inserts in tick order; a record for a tick already present is dropped (the
// first one wins). When the ring is full the oldest entry goes.
void add_state_to_history(int slot, const RiderState &state, int tick);

// What posing at a tick takes from a ring: pose P between (or beyond) records
// A and B, span ticks apart.
struct HistoryPose {
    RiderState pose, older, newer;
    int span;
    int older_tick, newer_tick;
};
// False when the ring is empty.
bool history_pose(int slot, int tick, HistoryPose *out);
// Poses the slot's bike from its ring at the tick; nothing for an empty ring.
void pose_from_history(int slot, int tick);
// Every replayed rider with a bike.
void pose_replayed_riders(int tick);
// The newest tick in the ring, or history_no_tick.
int history_newest_tick(int slot);
