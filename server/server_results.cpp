// The server's results file. The finishers' rows are the game's own, so that
// tools reading the game's file read this one; after them come the riders
// who started but did not finish ("DNF") and the disqualified ("DSQ") in the
// time column, so that nobody who started is missing, and a race nobody
// finished still leaves a file.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "race/race.h"
#include "server/server_judge.h"
#include "sim/bike.h"
#include "track/gates.h"

namespace
{
void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The text is built in a fixed buffer, so one call adds at most 255 characters and anything beyond
// is cut. A failed format adds nothing.
void append(std::string &out, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what fitted: for a text of
    // 300 characters n is 300, but the buffer holds 255 and its end mark.
    if (n > 0)
        out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

void append_time(std::string &out, int ms)
{
    // 83456 ms gives 1 minute, 83 - 60 = 23 seconds and 456 ms, written as "  1:23.456". That is
    // ten characters, the width of the DNF and DSQ column.
    append(out, "%3d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
}

// Through a 32-bit float, as the game's file and display have it.
int race_ms(int ticks)
{
    float seconds = static_cast<float>(ticks * tick_seconds);
    return static_cast<int>(seconds * 1000);
}

int laps_at(const GateProgress &p, int position)
{
    // The position is changed in a copy, so asking about an earlier gate leaves the rider's real
    // progress alone.
    GateProgress at = p;
    at.position = position;
    return laps_completed(at);
}

enum Outcome { finished, not_finished, disqualified };

Outcome outcome(int slot)
{
    // Asked before the finish: a rider who crossed the line and is disqualified counts as DSQ.
    if (rider_disqualified(slot))
        return disqualified;
    return is_finished(slot) ? finished : not_finished;
}

// The slot must still have its bike, which is read here unchecked; listed() leaves out entries
// without one.
void append_rider_row(std::string &out, const StandingsEntry &e, Outcome o)
{
    const RaceSlot &s = race.slots[e.slot];
    const char *model = s.bike->model.model_name ? s.bike->model.model_name : "";
    append(out, "%4s | %12s | %4d | ", s.bike->resources.number, model, laps_at(s.gates, e.gate_position));
    if (o == finished)
        append_time(out, race_ms(e.time - race.start_tick));
    else
        append(out, "%10s", o == disqualified ? "DSQ" : "DNF");
    int best = best_lap_number(s.gates);
    // Lap number 0 means there is no best lap. The row then shows lap 0 and a time of 0:00.000.
    int best_ms = best ? static_cast<int>(lap_time(s.gates, best, race.start_tick) * 1000) : 0;
    append(out, " | %4d | ", best);
    append_time(out, best_ms);
    out += "\r\n";
}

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
        // A row of times ends where the lap count rises from this gate to the next, and after the
        // last gate passed. If the count is 0 at position 12 and 1 at 13, the time of gate 12
        // closes the row.
        bool lap_ends = t + 1 == p.position || laps_at(p, t) != laps_at(p, t + 1);
        out += lap_ends ? "\r\n" : " ";
    }
}

// The final results' entries in the file's order: finishers, DNF, DSQ.
std::vector<const StandingsEntry *> listed()
{
    // One pass for each outcome keeps the race's own order within a group: A finished, B
    // disqualified, C not finished, D finished comes out as A, D, C, B. The pointers lead into
    // race.final_results, so the list must not outlive a change there.
    std::vector<const StandingsEntry *> list;
    for (Outcome o : {finished, not_finished, disqualified})
        for (int i = 0; i < race.final_count; i++)
            if (race.slots[race.final_results[i].slot].bike && outcome(race.final_results[i].slot) == o)
                list.push_back(&race.final_results[i]);
    return list;
}
} // namespace

std::string server_results_text(long date)
{
    std::string out;
    append(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race.duration_ticks * tick_seconds, race.extra_laps,
           server.track_dir.c_str(), date);
    append(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    std::vector<const StandingsEntry *> list = listed();
    for (const StandingsEntry *e : list)
        append_rider_row(out, *e, outcome(e->slot));
    // Same list and order as the rows above, since a block of gate times carries no rider number:
    // the third block belongs to the third row.
    for (const StandingsEntry *e : list)
        append_gate_times(out, race.slots[e->slot].gates);
    return out;
}

bool write_server_results(const std::string &path, const std::string &text)
{
    // In the same directory as the target, so that the rename stays within one file system and
    // replaces the old file in one step.
    std::string temporary = path + ".partial";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        // Interrupted by a signal before anything was written: try again from the same place.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    // Kept now, because close and unlink below may overwrite errno.
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // Without a descriptor no temporary file was opened, so there is nothing to remove.
        // Results already standing at the path are untouched by a failure.
        if (fd >= 0)
            unlink(temporary.c_str());
        server_log("Can't write results to %s (%s)", path.c_str(), strerror(error ? error : EIO));
    }
    return ok;
}
