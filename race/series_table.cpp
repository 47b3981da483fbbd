// The series table of the series screen: rounds in sections of eight, each
// row a rider's round cells and total, sorted by the total so far.
#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "race/series.h"

namespace
{
// Events first ... last; the last closes the round unless the series ends
// without a closing event.
struct Round {
    // Indexes into the series' events, both inclusive: a round of one event has first equal to
    // last.
    int first, last;
    bool closes;
};

// Splits the events after each closing one. With five events of which 1 and 3 close, the rounds
// are 0-1, 2-3 and an open 4-4.
std::vector<Round> rounds_of(const Series &s)
{
    std::vector<Round> rounds;
    int first = 0, count = static_cast<int>(s.events.size());
    for (int k = 0; k < count; k++)
        if (s.events[k].round_points[0] != 0) {
            rounds.push_back({first, k, true});
            first = k + 1;
        }
    if (first < count)
        rounds.push_back({first, count - 1, false});
    return rounds;
}

// Events are completed in order, so once the last one is done the whole round is. Only then does
// round_rank hold a real rank.
bool completed(const Series &s, const Round &r)
{
    return r.closes && r.last < s.events_completed;
}

// The format may use up to four int conversions; printf ignores arguments left over.
std::string format(const char *f, int a, int b = 0, int c = 0, int d = 0)
{
    char text[64];
    snprintf(text, sizeof text, f, a, b, c, d);
    return text;
}

std::string round_cell(const Series &s, const Round &r, int i)
{
    // One less than the number of events, so 1 means a round of two events.
    int m = r.last - r.first;
    const SeriesEvent &close = s.events[r.last];
    const SeriesEvent &first = s.events[r.first];
    // A two-event round with its first event done shows that place already: place 2 gives "-
    // (3-)".
    if (!completed(s, r))
        return m == 1 && r.first < s.events_completed ? format("- (%d-)", first.place[i] + 1) : "-";
    // A rank worth 25 points with places 0 and 2 gives "25 (1-3)".
    int points = close.round_points[close.round_rank[i]];
    if (m == 1)
        return format("%d (%d-%d)", points, first.place[i] + 1, close.place[i] + 1);
    if (m == 2)
        return format("%d (%d-%d-%d)", points, first.place[i] + 1, s.events[r.first + 1].place[i] + 1,
                      close.place[i] + 1);
    // Rounds of one event, or of more than three, show the round rank instead of the places.
    return format("%d (%d)", points, close.round_rank[i] + 1);
}

std::string rider_number(const Series &s, int i)
{
    return i == s.rider_count ? settings.setup.number.value : std::to_string(s.rider_numbers[i]);
}
} // namespace

// Counts a trailing round without a closing event too.
int series_round_count(const Series &s)
{
    return static_cast<int>(rounds_of(s).size());
}

SeriesTable series_standings(const Series &s, int first_round)
{
    std::vector<Round> rounds = rounds_of(s);
    int end = std::min(first_round + series_rounds_per_section, static_cast<int>(rounds.size()));
    SeriesTable table;
    table.header.push_back("No.");
    for (int r = first_round; r < end; r++)
        table.header.push_back(format("Rd %d", r + 1));
    table.header.push_back("Total");
    const SeriesEvent *last_counted = nullptr;
    // Starts at round 0, not first_round, as the totals below do: a section from round 8 still
    // includes the points of rounds 0 to 7. Rounds after the section are left out, unlike in
    // series_total.
    for (int r = 0; r < end; r++)
        if (completed(s, rounds[r]))
            last_counted = &s.events[rounds[r].last];
    std::vector<int> rank;
    for (int i = 0; i <= s.rider_count; i++) {
        SeriesTableRow row{rider_number(s, i), i == s.rider_count, 0, {}};
        for (int r = 0; r < end; r++) {
            if (completed(s, rounds[r]))
                row.total += s.events[rounds[r].last].round_points[s.events[rounds[r].last].round_rank[i]];
            if (r >= first_round)
                row.cells.push_back(round_cell(s, rounds[r], i));
        }
        table.rows.push_back(row);
        rank.push_back(last_counted ? last_counted->round_rank[i] : 0);
    }
    // Sorting indexes keeps rank in step with the rows. Before any round is completed all keys are
    // equal, and the stable sort leaves the riders in file order with the player last.
    std::vector<int> order(table.rows.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (table.rows[a].total != table.rows[b].total)
            return table.rows[a].total > table.rows[b].total;
        return rank[a] < rank[b];
    });
    SeriesTable sorted{table.header, {}};
    for (int i : order)
        sorted.rows.push_back(table.rows[i]);
    return sorted;
}

std::string series_heading(const Series &s)
{
    char text[1024];
    // The 900 character limit on the name leaves room for the fixed words after it.
    if (s.events_completed < static_cast<int>(s.events.size()))
        snprintf(text, sizeof text, "Next Event: %.900s", s.events[s.events_completed].name.c_str());
    else
        snprintf(text, sizeof text, "%.900s Final Standings", s.name.c_str());
    return text;
}
