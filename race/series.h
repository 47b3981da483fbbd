// Points series: a field of numbered robots, a robot skill and a list of
// events, each a race on a track with its length and two points tables.
// The player races the events in order; each result is committed once and
// kept in a standings file in the home root, from which the series table
// (round points and totals) is built. The list of series is read at
// start-up and lives for the run; the running event is the one entered from
// the series screen, and only its result is ever committed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/app.h"

inline constexpr int series_points_count = 40; // points per table in the file
inline constexpr int series_rounds_per_section = 8;
inline constexpr int series_names_per_page = 20;
// Series riders carry their number on the plate, which holds 7 characters.
inline constexpr int series_number_max = 9999999;

enum SeriesSkill { series_novice = 0, series_amateur = 1, series_expert = 2 };

struct SeriesEvent {
    std::string name;
    std::string track_dir;
    int track; // entry of the track catalogue
    int minutes, laps;
    int race_points[slot_count];  // by place, 0 = winner
    int round_points[slot_count]; // by round rank; [0] != 0 closes a round
    // Index 0 ... n: series rider i, n the player. Place n means no place.
    int place[slot_count];
    int round_rank[slot_count]; // closing events only
};

struct Series {
    std::string name;
    std::string file;           // the indexed name, ".series" included
    std::string standings_file; // "@" + file + "_standings"
    std::vector<SeriesEvent> events;
    int events_completed;
    int skill;       // SeriesSkill
    int rider_count; // n; index n stands for the player
    int rider_numbers[slot_count];
};

struct SeriesState {
    std::vector<Series> list;
    int selected = 0;
    // The event entered from the series screen, -1 / -1 when none runs.
    int running_series = -1, running_event = -1;
    // The start banner's text while a series event is being ridden.
    std::string banner;
};
extern SeriesState series_state;

// ---- Files ----

// Every indexed ".series" file with its standings; files that do not read
// are left out (the reason goes to the log).
void read_series_files();
// A series file's text. False, with the reason in *error, when it is
// malformed or names a track that is not installed.
bool parse_series_text(const char *text, size_t size, const std::string &file, Series *series, std::string *error);
// Standings text: each complete line-group of n + 1 places sets one event.
// Reading stops at the first incomplete or impossible group. The round
// ranks follow.
void parse_standings_text(const char *text, size_t size, Series *series);
std::string standings_file_text(const Series &series);
// Writes the standings file beside and renames it over the old one; false
// when it could not be written.
bool write_standings_file(const Series &series);

// ---- Results ----

// The race that ends (final results) or is abandoned (current standings)
// becomes the result of the running event; nothing when none runs.
void commit_series_result();
// Round ranks of every completed round-closing event.
void rank_rounds(Series *series);
// A rider's series total over the completed rounds.
int series_total(const Series &series, int index);

// ---- Starting events ----

// The lineup of the series' next event: the field in file order with the
// player last for the first event, later the previous event's order
// reversed onto the grid table. False when every event is done.
bool series_lineup(const Series &series, int *lineup);
// Whether the series has an event left, and for entering, is not running.
bool series_event_pending(int index, bool enter);
// "Reset Points": the standings file follows at the next commit.
void reset_series_points(int index);

// ---- The series table ----

struct SeriesTableRow {
    std::string number;
    bool player;
    int total;
    std::vector<std::string> cells; // one per round of the section
};
struct SeriesTable {
    std::vector<std::string> header; // "No.", "Rd %d" ..., "Total"
    std::vector<SeriesTableRow> rows;
};

// The section of up to 8 rounds from round `first_round` (0-based), rows
// sorted by the total up to the section's last round, then by the rank in
// the last completed round counted.
SeriesTable series_standings(const Series &series, int first_round);
int series_round_count(const Series &series);
// "Next Event: %s", or "%s Final Standings" once every event is done.
std::string series_heading(const Series &series);
