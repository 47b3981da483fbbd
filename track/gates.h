// The track's timing gates: the start gates where riders line up, the
// checkpoints, and the two lap lists that say in which order a rider passes
// them. Lifetime: the track (read after the terrain, freed with it).
#pragma once

inline constexpr int max_checkpoints = 256;
inline constexpr int max_lap_entries = 256;
inline constexpr int max_start_gates = 160;
// A lap entry of this or more is not a switch point.
inline constexpr int gate_no_switch = 100000;

struct TimingGate {
    float position[3];
    float direction[3]; // travel direction; only x and z are used
    float radius;
    int mark; // set by the renderer for gates it highlights
};

struct StartGate {
    float position[3];
    float heading; // [-pi, pi]; riders look along (-sin h, -cos h)
    int object;    // the barrier's scenery object, -1 when none
    float drop;    // 1 raised, 0 fallen
    float drop_speed;
};

struct TrackGates {
    TimingGate *checkpoints;
    int checkpoint_count;
    // The first-lap entries followed by the normal-lap entries.
    int *laps;
    int first_count;     // F
    int normal_count;    // N
    int first_switches;  // SF
    int normal_switches; // SN
    StartGate start[max_start_gates];
    int start_count;
};

extern TrackGates track_gates;

// Reads a "timing_gates" file. A missing file gives no gates without a word;
// a malformed one leaves the track without checkpoints (start gates already
// read stay).
void read_timing_gates(const char *path);
// The same on text in memory.
void parse_timing_gates(const char *text);
void free_timing_gates();

// Lap-list entry and checkpoint of sequence position s (0-based); needs checkpoints.
int gate_sequence_entry(int s);
int gate_checkpoint(int s);
// Switch points among the positions before s, folded into the line segments.
int gate_segment_index(int s);

struct GridPlace {
    float x, y, z;
    float heading;
};
// Where the n-th rider of the grid lines up: in rows of ten feet behind the
// start gates, or side by side across the middle of a track without them.
GridPlace grid_position(int n, float terrain_size);
