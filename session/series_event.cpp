// Starting a points series' next event: its lineup on its track, through the
// race reset.
#include <algorithm>

#include "core/settings.h"
#include "race/race.h"
#include "race/series.h"
#include "session/session.h"
#include "track/catalogue.h"

bool start_series_event(int index)
{
    SeriesState &st = series_state;
    if (index < 0 || index >= static_cast<int>(st.list.size()))
        return false;
    // The race being left is committed before the next event is chosen: the
    // reset would commit it only after this series' event had been picked.
    commit_series_result();
    const Series &s = st.list[index];
    int lineup[slot_count];
    if (!series_lineup(s, lineup))
        return false;
    const SeriesEvent &e = s.events[s.events_completed];
    select_track(e.track_dir);
    set_text(settings.track, e.track_dir);
    bool record = choice_text(settings.record) == "Yes";
    // A file's minutes beyond any real race still give a tick count that fits.
    int ticks = static_cast<int>(std::clamp(e.minutes, 0, 100000) * 60.0 * 128);
    if (!reset_race(lineup, false, record, ticks, e.laps, s.skill))
        return false;
    st.banner = e.name; // after the reset, which clears it
    return true;
}

bool enter_next_event(int index)
{
    if (!series_event_pending(index, true) || !start_series_event(index))
        return false;
    series_state.running_series = index;
    series_state.running_event = series_state.list[index].events_completed;
    return true;
}

bool practice_next_event(int index)
{
    return series_event_pending(index, false) && start_series_event(index);
}
