// The points series shipped with the game: one on the outdoor tracks alone,
// one that mixes them with the stadium. Built from whatever courses exist, so
// a new or renamed track joins its series without an edit here.
#include "tools/mkdata/series.h"

#include <string>
#include <vector>

#include "tools/mkdata/course.h"
#include "tools/mkdata/output.h"

namespace
{
// Points by place, first to fortieth; places past the table earn nothing.
const int place_points[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

struct Event {
    std::string name, track;
    int laps;
    bool closes_round; // the round's points are given at this event
};

std::string points_row(bool given)
{
    std::string row;
    for (int i = 0; i < 40; i++) {
        int p = given && i < (int)(sizeof place_points / sizeof *place_points) ? place_points[i] : 0;
        row += strf(i ? " %d" : "%d", p);
    }
    return row + "\n";
}

// Name, skill, riders (roster numbers), then the events with the race points
// of every event and the round points of the events that close a round.
std::string series_text(const std::string &name, const char *skill, const std::vector<int> &riders,
                        const std::vector<Event> &events)
{
    std::string t = "\"" + name + "\"\n" + strf("%d %s\n", (int)riders.size(), skill);
    for (size_t i = 0; i < riders.size(); i++)
        t += strf(i + 1 < riders.size() ? "%d " : "%d\n", riders[i]);
    t += strf("%d\n", (int)events.size());
    for (const Event &e : events) {
        t += "\"" + e.name + "\" " + e.track + strf(" 0 %d\n", e.laps);
        t += points_row(true);
        t += points_row(e.closes_round);
    }
    return t;
}

std::vector<std::string> tracks(bool stadium)
{
    std::vector<std::string> dirs;
    for (const CourseDef &d : course_definitions())
        if (d.stadium == stadium)
            dirs.push_back(d.dir);
    return dirs;
}

std::string title_of(const std::string &dir)
{
    for (const CourseDef &d : course_definitions())
        if (d.dir == dir)
            return d.title;
    return dir;
}

// Four rounds of two motos each, going round the outdoor tracks.
std::vector<Event> outdoor_events(const std::vector<std::string> &outdoor)
{
    std::vector<Event> events;
    for (int round = 0; round < 4; round++) {
        const std::string &dir = outdoor[round % outdoor.size()];
        for (int moto = 1; moto <= 2; moto++)
            events.push_back(
                {strf("Round %d: %s, Moto %d", round + 1, title_of(dir).c_str(), moto), dir, 3, moto == 2});
    }
    return events;
}

// Six rounds of one main event, stadium and outdoor in turn.
std::vector<Event> mixed_events(const std::vector<std::string> &outdoor, const std::vector<std::string> &stadium)
{
    std::vector<Event> events;
    for (int round = 0; round < 6; round++) {
        bool in_stadium = round % 2 == 0;
        const std::vector<std::string> &pool = in_stadium ? stadium : outdoor;
        const std::string &dir = pool[(round / 2) % pool.size()];
        events.push_back({strf("Round %d: %s %s", round + 1, title_of(dir).c_str(), in_stadium ? "Main Event" : "Moto"),
                          dir, in_stadium ? 4 : 3, true});
    }
    return events;
}
} // namespace

void add_series()
{
    std::vector<std::string> outdoor = tracks(false), stadium = tracks(true);
    if (outdoor.empty())
        return;
    add_text_member("series/outdoor.series",
                    series_text("Outdoor Nationals", "Amateur", {21, 24, 27, 33, 38, 42, 47, 51, 56, 63, 70},
                                outdoor_events(outdoor)));
    if (stadium.empty())
        return;
    add_text_member("series/mixed.series", series_text("Stadium and Outdoor Championship", "Expert",
                                                       {22, 25, 29, 31, 36, 40, 44, 49, 53, 58, 61, 67, 72, 77, 85},
                                                       mixed_events(outdoor, stadium)));
}
