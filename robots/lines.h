// Racing lines: paths through one segment of the track (the stretch between
// two switch points of the gate sequence) sampled every quarter second from a
// rider who rode it, with the speed and lean at every sample and statistics
// of how fast and how reliably robots ride them. Lines are learned from human
// riders, judged by the robots' results, kept per track and skill level in
// the files "lines_novice", "lines_amateur" and "lines_expert", chained into
// a plan per strategy, and picked one segment at a time by each robot.
//
// Lifetime: the tables live from one race reset to the next (the track's
// lifetime at most); they are saved first when learning is switched on.
#pragma once

#include <string>
#include <vector>

struct Bike;
struct DataStream;

inline constexpr int lines_per_segment = 45;
// Times not set yet, and the cost of a line a strategy cannot use (ticks).
inline constexpr int line_time_unset = 1000000;
inline constexpr int line_unusable = 1000000;
inline constexpr int strategy_count = 4; // 0-2 planned, 3 tries untested lines
inline constexpr int planned_strategies = 3;

// One sample. A negative speed marks a point where neither wheel touched the
// ground; its size is still the speed (ft/s).
struct LinePoint {
    float position[3]; // the frame body's position
    float speed;
    float lean; // radians, negative leaning to the rider's right
};
static_assert(sizeof(LinePoint) == 20, "line points are stored in the bike's 20-byte arrays");

struct LineSlot {
    LinePoint *points;
    int point_count;                // 0: the slot is empty
    int learned_first, learned_two; // ticks, line_time_unset when not set
    int tested;                     // runs a robot completed on the line
    int best_first, best_two;       // over those runs, line_time_unset when none
    int sum_first, sum_two;
    int cancelled; // runs a robot on this line was thrown off it
    int last_picked;
    int id; // unique for the program run
};

struct LineTables {
    LineSlot (*segments)[lines_per_segment];
    int segment_count;              // SF + SN of the track's gates; 0 without tables
    int *plans[planned_strategies]; // one line identifier per segment, 0 = none
    int next_id;
    // The file the lines came from, where they are saved again.
    std::string track_dir;
    int skill;
    // The file was refused or read only in part: what it held is kept as a
    // numbered backup before the next save replaces it.
    bool keep_before_save;
};

extern LineTables line_tables;

// "lines_novice", "lines_amateur" or "lines_expert"; skills out of range read as novice.
const char *lines_file_name(int skill);

// ---- Tables ----

// Empty tables for the loaded track's gates (none when it has no gates).
void allocate_line_tables();
void free_line_tables();
// Table index of a running segment number (first lap, then normal laps folded).
int fold_segment(int segment);
// The 45 slots of a segment, null without tables.
LineSlot *segment_lines(int segment);
LineSlot *find_line(int segment, int id);
int line_count(int segment);
// Puts a copy of the points into the slot with fresh statistics and identifier.
void store_line(LineSlot *slot, const LinePoint *points, int count, int learned_first, int learned_two);
void clear_line(LineSlot *slot);

// ---- Files ----

// Reads a lines file's text into the tables (which must be allocated for the
// track). False with a message in `error` when the file is refused whole (bad
// header, wrong segment count); damage further in keeps the lines read before
// it, drops the rest, and also says so in `error`.
bool parse_lines_text(const char *text, size_t size, std::string *error);
// The file's text as the writer makes it: only non-empty slots.
std::string lines_file_text();
// Race setup: frees all lines, reads the file of the skill from the loaded
// track's directory, and plans. A missing file leaves the tables empty.
void load_lines(int skill);
// Writes the tables back to the file they came from, in the home directory.
// False (with a message) when it cannot be written.
bool save_lines();

// ---- Costs, plans, picking ----

// Ticks a strategy expects the line to cost; line_unusable when it may not be used.
int line_cost(const LineSlot &line, int strategy);
// Expected two-segment time used for learning and eviction (ticks).
int expected_line_time(const LineSlot &line);
// Whether line `to` can follow line `from` without a jump in place or speed.
bool lines_connect(const LineSlot &from, const LineSlot &to);
// The point beyond the last, extrapolated from the last three, and the step to it.
void extrapolate_end(const LinePoint *p, int count, float out[3], double *step);
// "Analyzing lines": the best chain per planned strategy.
void plan_lines();
bool line_in_plan(int strategy, int segment, int id);
// Best chain cost over `depth` segments from each line of `segment` (ticks);
// fills one value per slot, line_unusable for empty or unusable slots.
void chain_costs(int segment, int depth, int strategy, double *out);

// A learned line's points as a robot rides them: over crests no faster than
// a line through the gates (a teacher pushed past his points can clear a
// double once, and the field that follows his line lands in its gap), and
// braked for them ahead; later for a rider who follows the line
// (`late_braking`) than for a teacher.
std::vector<LinePoint> kept_over_crests(const LinePoint *points, int count, bool late_braking);

// The point the racing line has ahead of a rider: a robot's own line at its
// index, else the fastest learned line of the rider's segment (+ look-ahead),
// four points past the one nearest to him. False when there is none.
bool line_point_ahead(const Bike *bike, int look_ahead, float out[3]);
