// Any bytes as a series file, and what follows a NUL byte as its standings
// file: a series that reads gives places within the field, a table and a
// grid, and its standings written read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "race/race.h"
#include "race/series.h"
#include "track/catalogue.h"

static void check_series(const Series &s)
{
    int n = s.rider_count;
    // Places are indexed 0 to n inclusive, so n must stay below slot_count: with 3 riders, indices
    // 0 to 3 are read and the standings have 4 rows.
    if (n < 0 || n >= slot_count || s.events_completed < 0 || s.events_completed > static_cast<int>(s.events.size()))
        abort();
    for (int k = 0; k < s.events_completed; k++)
        for (int i = 0; i <= n; i++)
            if (s.events[k].place[i] < 0 || s.events[k].place[i] > n || s.events[k].round_rank[i] < 0 ||
                s.events[k].round_rank[i] > n)
                abort();
    int rounds = series_round_count(s);
    for (int r = 0; r < rounds; r += series_rounds_per_section)
        if (series_standings(s, r).rows.size() != static_cast<size_t>(n + 1))
            abort();
    // Called only to exercise it on this series; the result is dropped.
    series_heading(s);
    int lineup[slot_count];
    // The array starts uninitialised, so its codes are looked at only when the call reports a
    // lineup.
    if (series_lineup(s, lineup))
        for (int code : lineup)
            if (code != lineup_empty && code != lineup_human && code < lineup_numbered_robot)
                abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (track_catalogue.dirs.empty()) {
        track_catalogue.dirs = {"zaroviruru", "mx"};
        track_catalogue.names = {"Zaroviruru", "MX"};
    }
    const char *text = reinterpret_cast<const char *>(data);
    // For the 7 bytes "abc", NUL, "xyz", series_size is 3 and the standings get 7 - 3 - 1 = 3
    // bytes from nul + 1. Without a NUL the whole input is the series.
    const char *nul = static_cast<const char *>(memchr(text, 0, size));
    size_t series_size = nul ? static_cast<size_t>(nul - text) : size;
    Series s;
    std::string error;
    if (!parse_series_text(text, series_size, "fuzz.series", &s, &error)) {
        // A refused series must come with a message.
        if (error.empty())
            abort();
        return 0;
    }
    if (nul)
        parse_standings_text(nul + 1, size - series_size - 1, &s);
    check_series(s);
    std::string written = standings_file_text(s);
    // The copy supplies the riders and events that the standings text is read against.
    Series back = s;
    parse_standings_text(written.data(), written.size(), &back);
    if (back.events_completed != s.events_completed || standings_file_text(back) != written)
        abort();
    return 0;
}
