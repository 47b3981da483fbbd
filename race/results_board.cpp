// The results board the display shows from the moment the first rider has
// finished: the order with laps behind or gaps and best laps, and once the
// race is over the winner's time and who was penalised for cutting.
#include <cstdio>

#include "race/race.h"
#include "race/results.h"
#include "sim/bike.h"
#include "track/gates.h"

namespace
{
std::string clock_text(int ticks)
{
    long ms = ticks > 0 ? static_cast<long>(ticks) * 1000 / 128 : 0;
    char text[32];
    snprintf(text, sizeof text, "%d:%02d.%03d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
             static_cast<int>(ms % 1000));
    return text;
}

int laps_at(int slot, int position)
{
    GateProgress at = race.slots[slot].gates;
    at.position = position;
    return laps_completed(at);
}

ResultsBoardRow board_row(const StandingsEntry *list, int count, int i)
{
    const StandingsEntry &e = list[i];
    const RaceSlot &s = race.slots[e.slot];
    ResultsBoardRow row;
    char text[64];
    snprintf(text, sizeof text, "%d", i + 1);
    row.position = text;
    snprintf(text, sizeof text, "%3s", s.bike ? s.bike->resources.number : "");
    row.number = text;
    // "Lap": the laps the rider has done; "Gap": laps or seconds behind the
    // rider ahead, the leader's lead over the second (never negative).
    int laps = laps_at(e.slot, e.gate_position);
    snprintf(text, sizeof text, "%d", laps);
    row.lap = text;
    int behind = laps_at(list[0].slot, list[0].gate_position) - laps;
    if (behind > 0) {
        snprintf(text, sizeof text, "L%d", behind);
    } else {
        float gap = standings_gap(list, count, i);
        snprintf(text, sizeof text, "%7.3f", i == 0 ? -gap : gap);
    }
    row.gap = text;
    // Lap 1 is ridden from standing and never the best, unless it is all
    // there is so far.
    int best = best_lap_number(s.gates);
    if (best == 0 && laps >= 1)
        best = 1;
    row.best_time = clock_text(best ? lap_ticks(s.gates, best) : 0);
    snprintf(text, sizeof text, "(%d)", best);
    row.best_lap = text;
    return row;
}

std::string penalty_line(const StandingsEntry &e)
{
    const Bike *bike = race.slots[e.slot].bike;
    char text[128];
    int n = snprintf(text, sizeof text, "%3s penalized ", bike ? bike->resources.number : "");
    if (e.laps_lost > 0)
        n += snprintf(text + n, sizeof text - n, "%d %s ", e.laps_lost, e.laps_lost == 1 ? "lap" : "laps");
    snprintf(text + n, sizeof text - n, "%.2f seconds for cutting track", e.penalty * tick_seconds);
    return text;
}
} // namespace

ResultsBoard results_board()
{
    ResultsBoard board{};
    bool final = race.results_final;
    const StandingsEntry *list = final ? race.final_results : race.standings;
    int count = final ? race.final_count : race.standings_count;
    if (count == 0 || (!final && !is_finished(list[0].slot)))
        return board;
    board.shown = true;
    board.title = final ? "Final Results" : "Unofficial Results";
    for (int i = 0; i < count; i++)
        board.rows.push_back(board_row(list, count, i));
    if (!final)
        return board;
    board.total_time = "Total Race Time: " + clock_text(list[0].time - race.start_tick);
    for (int i = 0; i < count; i++)
        if (list[i].penalty > 0 || list[i].laps_lost > 0)
            board.penalties.push_back(penalty_line(list[i]));
    return board;
}
