// The points series in play: committing a race's places to the running
// event, ranking the rounds, and the grid of the next event.
#include "race/series.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "race/race.h"
#include "sim/bike.h"
#include "track/catalogue.h"

namespace
{
// Grid places for the field of a later event, the last entry for the
// previous winner: a small field spread over the gates, a big one filled
// from the middle outwards.
constexpr int small_grid[] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
constexpr int big_grid[] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                            20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
constexpr int small_field = 14;

bool closes_round(const SeriesEvent &e)
{
    return e.round_points[0] != 0;
}

// The entries a result is taken from: the final results once the race is
// over, else the standings as they stand.
const StandingsEntry *result_entries(int *count)
{
    *count = race.results_final ? race.final_count : race.standings_count;
    return race.results_final ? race.final_results : race.standings;
}

// A player who abandons the race keeps a place only when he had finished it
// without cutting.
bool player_places(int slot)
{
    if (race.results_final)
        return true;
    return is_finished(slot) && cutting_penalty(race.slots[slot].gates) == 0;
}

void place_riders(Series &s, SeriesEvent &e)
{
    int n = s.rider_count, counter = 0, count;
    for (int i = 0; i <= n; i++)
        e.place[i] = n;
    const StandingsEntry *list = result_entries(&count);
    for (int k = 0; k < count; k++) {
        const RaceSlot &slot = race.slots[list[k].slot];
        if (!slot.bike)
            continue;
        if (slot.kind == slot_local && player_places(list[k].slot))
            e.place[n] = counter++;
        char number[16];
        for (int i = 0; i < n; i++) {
            snprintf(number, sizeof number, "%d", s.rider_numbers[i]);
            if (strcmp(number, slot.bike->resources.number) == 0) {
                e.place[i] = counter++;
                break;
            }
        }
    }
}

int capped_place(const SeriesEvent &e, int i, int n)
{
    return std::min(e.place[i], n);
}

// Unfilled places of a grid table beyond its end: the slots after the
// table's, so that nobody of a big field is left out.
int grid_slot(int taken, const int *table, int size)
{
    return taken < size ? table[taken] : taken;
}
} // namespace

void rank_rounds(Series *s)
{
    int n = s->rider_count;
    long long sum[slot_count] = {};
    for (int k = 0; k < s->events_completed; k++) {
        SeriesEvent &e = s->events[k];
        for (int i = 0; i <= n; i++) {
            e.round_rank[i] = 0;
            sum[i] += e.race_points[std::clamp(e.place[i], 0, n)];
        }
        if (!closes_round(e))
            continue;
        bool done[slot_count] = {};
        for (int r = 0; r <= n; r++) {
            int best = -1;
            for (int i = 0; i <= n; i++) {
                if (done[i])
                    continue;
                if (best < 0 || sum[i] > sum[best] || (sum[i] == sum[best] && e.place[i] < e.place[best]))
                    best = i;
            }
            e.round_rank[best] = r;
            done[best] = true;
        }
        // The next round is ranked by its own events' points only.
        std::fill(sum, sum + n + 1, 0);
    }
}

int series_total(const Series &s, int index)
{
    int total = 0;
    for (int k = 0; k < s.events_completed; k++)
        if (closes_round(s.events[k]))
            total += s.events[k].round_points[s.events[k].round_rank[index]];
    return total;
}

void commit_series_result()
{
    SeriesState &st = series_state;
    int index = st.running_series, event = st.running_event;
    st.running_series = st.running_event = -1;
    if (index < 0 || index >= static_cast<int>(st.list.size()))
        return;
    Series &s = st.list[index];
    if (event != s.events_completed || event >= static_cast<int>(s.events.size()))
        return;
    place_riders(s, s.events[event]);
    s.events_completed++;
    rank_rounds(&s);
    write_standings_file(s);
}

bool series_lineup(const Series &s, int *lineup)
{
    int k = s.events_completed, n = s.rider_count;
    if (k >= static_cast<int>(s.events.size()))
        return false;
    std::fill(lineup, lineup + slot_count, static_cast<int>(lineup_empty));
    if (k == 0) {
        for (int i = 0; i < n; i++)
            lineup[i] = lineup_numbered_robot + s.rider_numbers[i];
        lineup[n] = lineup_human;
        return true;
    }
    const int *table = n <= small_field ? small_grid : big_grid;
    int size = n <= small_field ? static_cast<int>(std::size(small_grid)) : static_cast<int>(std::size(big_grid));
    const SeriesEvent &previous = s.events[k - 1];
    int taken = 0;
    for (int v = n; v >= 0; v--) {
        for (int i = 0; i < n; i++)
            if (capped_place(previous, i, n) == v)
                lineup[grid_slot(taken++, table, size)] = lineup_numbered_robot + s.rider_numbers[i];
        if (capped_place(previous, n, n) == v)
            lineup[grid_slot(taken++, table, size)] = lineup_human;
    }
    return true;
}

bool series_event_pending(int index, bool enter)
{
    const SeriesState &st = series_state;
    if (index < 0 || index >= static_cast<int>(st.list.size()))
        return false;
    const Series &s = st.list[index];
    if (enter && st.running_series == index)
        return false;
    return s.events_completed < static_cast<int>(s.events.size());
}

void reset_series_points(int index)
{
    if (index >= 0 && index < static_cast<int>(series_state.list.size()))
        series_state.list[index].events_completed = 0;
}
