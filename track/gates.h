// The track's timing gates: the start gates where riders line up, the
// checkpoints, and the two lap lists that say in which order a rider passes
// them. Lifetime: the track (read after the terrain, freed with it).
#pragma once

#include <string>

inline constexpr int max_checkpoints = 256;
inline constexpr int max_lap_entries = 256;
inline constexpr int max_start_gates = 160;
// A lap entry of this or more is not a switch point.
inline constexpr int gate_no_switch = 100000;

inline constexpr const char *start_gate_default_model = "@startgate.jm";
inline constexpr const char *start_gate_default_texture = "@startgate.ppm";
inline constexpr const char *start_gate_default_shape = "@startgate.shp";

struct TimingGate {
    float position[3];
    float direction[3]; // travel direction; only x and z are used, y is kept for writing back
    float radius;
    int mark; // set by the renderer for gates it highlights; the reader leaves it alone
};

struct StartGate {
    float position[3];
    float heading; // [-pi, pi]; riders look along (-sin h, -cos h)
    int object;    // the barrier's statue, -1 when none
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

// ---- Reading and writing ----

// Reads a "timing_gates" file. A missing file gives no gates without a word;
// a malformed one leaves the track without checkpoints (start gates already
// read stay). Each start gate's barrier becomes a statue.
void read_timing_gates(const char *path);
// The same on text in memory.
void parse_timing_gates(const char *text);
// Also frees the statue list: the barriers are its first entries, and the
// track's gates and statues go together.
void free_timing_gates();
// Writes "@<track_dir>/timing_gates"; false after showing a message when the
// file cannot be opened.
bool write_timing_gates(const char *track_dir);
// The file's text as the writer makes it.
std::string gates_file_text();

// ---- The gate sequence ----

// Lap-list entry and checkpoint of sequence position s (0-based); needs checkpoints.
int gate_sequence_entry(int s);
int gate_checkpoint(int s);
// Feet from (x, z) to the course: the funnel from the gate places to the
// first checkpoint, then the path through the checkpoints in lap order.
// 0 on a track without checkpoints.
float distance_from_course(float x, float z);
// Switch points among the positions before s, counted on through the laps.
int switch_points_before(int s);
// The same folded into the line segments.
int gate_segment_index(int s);
// True for the last position of the first lap and of every later lap.
bool is_lap_end(int s);

// A rider's way through the sequence. `times` holds the race tick at which
// each position was passed, -1 for positions skipped.
struct GateProgress {
    int position; // positions passed, which is also the next one to pass
    int *times;
    int time_count;
    int time_capacity;
    int finished;
};

// Whether a horizontal point is within a checkpoint's radius and on or past
// its line in the direction of travel.
bool inside_gate(const TimingGate &c, float x, float z);
// The sequence position the front wheel at (x, z) passes this tick, or -1.
int find_gate_crossing(const GateProgress &p, float x, float z);
// Stamps the position found and moves past it; returns it, or -1. The finish
// rule and the standings are the race's, run by the caller after a crossing.
int update_gate_crossing(GateProgress *p, float x, float z, int now);
// Stamps position g (>= 0) with the tick and moves to just past it, as a
// crossing does; for passages reported by another machine.
void stamp_gate_passage(GateProgress *p, int g, int now);
// Puts the rider back to position a, forgetting the times from a on.
void set_gate_position(GateProgress *p, int a);
void free_gate_progress(GateProgress *p);

// The tick at which position s was passed, -1 when skipped or not reached.
int gate_time(const GateProgress &p, int s);
int laps_completed(const GateProgress &p);
// Ticks of lap a (1-based; a < 0 is the last completed lap), 0 when unknown;
// lap 1 runs from the start tick.
int lap_ticks(const GateProgress &p, int a, int start_tick);
// The same in seconds.
float lap_time(const GateProgress &p, int a, int start_tick);
// 1-based position within the current lap.
int lap_index(const GateProgress &p);

// ---- Start gates ----

// Drops the barriers once the race has started; call once per tick.
void update_start_gates(int now, int start);

struct GridPlace {
    float x, y, z;
    float heading;
};
// Where the n-th rider of the grid lines up: in rows of ten feet behind the
// start gates, or side by side across the middle of a track without them.
GridPlace grid_position(int n, float terrain_size);
