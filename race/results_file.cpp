// The results file: written once per race, when the final results are built
// and their first rider has finished. Its lines end in CR LF, unlike every
// other file the game writes, because it is read by spreadsheet tools.
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/datafile.h"
#include "race/race.h"
#include "race/results.h"
#include "sim/bike.h"
#include "track/gates.h"
#include "track/track_load.h"

namespace
{
void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

void append(std::string &out, const char *format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        size_t at = out.size();
        out.resize(at + n + 1);
        vsnprintf(&out[at], n + 1, format, again);
        out.resize(at + n);
    }
    va_end(again);
}

// "%3d:%02d.%03d" of a time in milliseconds.
void append_time(std::string &out, int ms)
{
    append(out, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

// Seconds go through a 32-bit float before they become milliseconds, as the
// display shows them.
int race_ms(int ticks)
{
    float seconds = static_cast<float>(ticks * tick_seconds);
    return static_cast<int>(seconds * 1000);
}

// Laps done by a rider standing at sequence position `position`.
int laps_at(const GateProgress &p, int position)
{
    GateProgress at = p;
    at.position = position;
    return laps_completed(at);
}

void append_rider_row(std::string &out, const StandingsEntry &e)
{
    const RaceSlot &s = race.slots[e.slot];
    const char *model = s.bike->model.model_name ? s.bike->model.model_name : "";
    append(out, "%4s | %12s | %4d | ", s.bike->resources.number, model, laps_at(s.gates, e.gate_position));
    append_time(out, race_ms(e.time - race.start_tick));
    int best = best_lap_number(s.gates);
    int best_ms = best ? static_cast<int>(lap_time(s.gates, best, race.start_tick) * 1000) : 0;
    append(out, " | %4d | ", best);
    append_time(out, best_ms);
    out += "\r\n";
}

// One line per lap: the first holds the first lap's gates, every later one
// a normal lap's.
void append_gate_times(std::string &out, const GateProgress &p)
{
    out += "\r\n";
    append(out, "%d\r\n", p.position);
    for (int t = 0; t < p.position; t++) {
        int time = gate_time(p, t);
        if (time >= 0)
            append(out, "%8.3f", (time - race.start_tick) * tick_seconds);
        else
            append(out, "%8d", -1);
        bool lap_ends = t + 1 == p.position || laps_at(p, t) != laps_at(p, t + 1);
        out += lap_ends ? "\r\n" : " ";
    }
}

bool counts(const StandingsEntry &e)
{
    return race.slots[e.slot].bike && is_finished(e.slot);
}
} // namespace

std::string results_file_text(long date)
{
    std::string out;
    append(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race.duration_ticks * tick_seconds, race.extra_laps,
           current_track.dir.c_str(), date);
    append(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    for (int i = 0; i < race.final_count; i++)
        if (counts(race.final_results[i]))
            append_rider_row(out, race.final_results[i]);
    for (int i = 0; i < race.final_count; i++)
        if (counts(race.final_results[i]))
            append_gate_times(out, race.slots[race.final_results[i].slot].gates);
    return out;
}

void write_results_file()
{
    std::string text = results_file_text(static_cast<long>(time(nullptr)));
    write_whole_file(results_file_name, text.data(), text.size()); // the race goes on without it
}
