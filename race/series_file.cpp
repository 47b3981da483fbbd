// Series files and their standings files. A series file is a stream of
// white-space separated tokens: texts (a double-quoted string or a single
// word), numbers, and the skill word. The standings file holds one line per
// committed event: each rider's place + 1, the player's last.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/datafile.h"
#include "race/series.h"
#include "track/catalogue.h"

// Shared with the commit and start code in race/series.cpp. running_series is an index into list,
// and read_series_files replaces the whole object, so reading the files again also drops the
// running event and the banner.
SeriesState series_state;

namespace
{
constexpr size_t token_max = 1023;
// Series files are a few kilobytes; anything far beyond is not one.
constexpr size_t file_size_max = 1 << 20;

// A cursor over text that need not end in a zero: end is one past the last character, so p is
// compared with end before it is read.
struct Tokens {
    const char *p, *end;
};

bool is_space(char c)
{
    // Unlike isspace, this test does not depend on the locale and is defined for negative char
    // values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void skip_space(Tokens &t)
{
    while (t.p < t.end && is_space(*t.p))
        t.p++;
}

bool next_word(Tokens &t, std::string *word)
{
    skip_space(t);
    const char *start = t.p;
    while (t.p < t.end && !is_space(*t.p))
        t.p++;
    // At the end of the text the word is empty and counts as a failure, so callers need no end
    // test of their own. After a word that is too long, t.p already stands behind it.
    size_t n = static_cast<size_t>(t.p - start);
    if (n == 0 || n > token_max)
        return false;
    word->assign(start, n);
    return true;
}

// A quoted string, else a single word.
bool next_text(Tokens &t, std::string *text)
{
    skip_space(t);
    if (t.p >= t.end || *t.p != '"')
        return next_word(t, text);
    const char *start = t.p + 1;
    // The string runs to the next quote, with no escapes. It may therefore hold spaces and line
    // breaks, and it may be empty, which an unquoted word cannot be.
    const char *close = static_cast<const char *>(memchr(start, '"', static_cast<size_t>(t.end - start)));
    if (!close || static_cast<size_t>(close - start) > token_max)
        return false;
    text->assign(start, static_cast<size_t>(close - start));
    t.p = close + 1;
    return true;
}

// Reads the longest run of sign and digits: "12abc" gives 12 and leaves "abc" as the next token.
// *value changes only on success.
bool next_int(Tokens &t, int *value)
{
    std::string word;
    const char *before = t.p;
    skip_space(t);
    // A number ends at the first character that cannot continue it, as with
    // scanf; the rest stays for the next token.
    const char *start = t.p, *q = t.p;
    if (q < t.end && (*q == '+' || *q == '-'))
        q++;
    const char *digits = q;
    while (q < t.end && *q >= '0' && *q <= '9' && q - start < 32)
        q++;
    // Without a digit the cursor returns to where it was, before the white space, so the failed
    // read consumes nothing.
    if (q == digits) {
        t.p = before;
        return false;
    }
    word.assign(start, static_cast<size_t>(q - start));
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure. The INT_MIN and INT_MAX tests matter where long is wider than int.
    errno = 0;
    long v = strtol(word.c_str(), nullptr, 10);
    if (errno || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    t.p = q;
    return true;
}

int skill_of(const std::string &word)
{
    if (word == "Novice")
        return series_novice;
    if (word == "Amateur")
        return series_amateur;
    return series_expert; // any other word, small letters included
}

// Stores the reason and returns false, so a parsing step can report and give up in one return
// statement.
bool fail(std::string *error, const std::string &why)
{
    *error = why;
    return false;
}

bool read_points(Tokens &t, int *points)
{
    // The file gives 40 values, but places and ranks index this table up to the rider count, which
    // may be higher. The entries after the fortieth have to be 0, so that those places score
    // nothing.
    for (int i = 0; i < slot_count; i++)
        points[i] = 0;
    for (int i = 0; i < series_points_count; i++)
        if (!next_int(t, &points[i]))
            return false;
    return true;
}

bool read_event(Tokens &t, SeriesEvent *e, std::string *error)
{
    if (!next_text(t, &e->name))
        return fail(error, "an event without a name");
    if (!next_text(t, &e->track_dir))
        return fail(error, "event \"" + e->name + "\" has no track");
    e->track = find_track(e->track_dir);
    // One event on a missing track fails the whole series, since parse_series_text stops at the
    // first false.
    if (e->track < 0)
        return fail(error, "event \"" + e->name + "\" is on track " + e->track_dir + ", which is not installed");
    if (!next_int(t, &e->minutes) || !next_int(t, &e->laps))
        return fail(error, "event \"" + e->name + "\" has no minutes and laps");
    // The order of the calls is the order in the file: all the race points, then all the round
    // points.
    if (!read_points(t, e->race_points) || !read_points(t, e->round_points))
        return fail(error, "event \"" + e->name + "\" has fewer than 40 + 40 points");
    // A 0 here would read as a win. events_completed tells which events hold real places, and the
    // others are not to be read.
    for (int i = 0; i < slot_count; i++)
        e->place[i] = e->round_rank[i] = 0;
    return true;
}

bool read_riders(Tokens &t, Series *s, std::string *error)
{
    std::string skill;
    if (!next_int(t, &s->rider_count) || !next_word(t, &skill))
        return fail(error, "no rider count and skill");
    // Index rider_count is the player's own entry in place and round_rank, so the count itself
    // must be a valid index below slot_count.
    if (s->rider_count < 0 || s->rider_count >= slot_count)
        return fail(error, "rider count " + std::to_string(s->rider_count) + " is not below 160");
    s->skill = skill_of(skill);
    for (int i = 0; i < s->rider_count; i++) {
        if (!next_int(t, &s->rider_numbers[i]))
            return fail(error, "fewer rider numbers than the rider count");
        // The number becomes a lineup code 1000 + number and a plate text.
        if (s->rider_numbers[i] < 0 || s->rider_numbers[i] > series_number_max)
            return fail(error, "rider number " + std::to_string(s->rider_numbers[i]) + " out of range");
    }
    return true;
}

// Reads until get_block gives 0 or the limit is crossed, and then returns what it has. *too_long
// is set to true but not cleared, so the caller must start it at false.
std::string read_all(DataStream *in, bool *too_long)
{
    std::string text;
    char block[4096];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0) {
        text.append(block, n);
        if (text.size() > file_size_max) {
            *too_long = true;
            break;
        }
    }
    return text;
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    // The strict comparison refuses a name that is nothing but the tail, and keeps size() - n from
    // wrapping below zero.
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

void read_standings(Series *s)
{
    DataStream *in = open_data(s->standings_file.c_str(), "rb");
    if (!in)
        return; // no event completed yet
    bool too_long = false;
    std::string text = read_all(in, &too_long);
    close_data(in);
    parse_standings_text(text.data(), text.size(), s);
}

bool read_series_file(const std::string &file, Series *s)
{
    DataStream *in = open_data(("@" + file).c_str(), "rb");
    if (!in)
        return false;
    bool too_long = false;
    std::string text = read_all(in, &too_long);
    close_data(in);
    std::string error = too_long ? "the file is too long" : "";
    if (too_long || !parse_series_text(text.data(), text.size(), file, s, &error)) {
        log_printf("Series %s left out: %s\n", file.c_str(), error.c_str());
        return false;
    }
    // Comes after the series text, because the rider count gives the size of each group of places
    // and the events take the groups in order. With no standings file the series starts at its
    // first event.
    read_standings(s);
    return true;
}
} // namespace

// Expects the name, rider count, skill, rider numbers, event count and then the events; text after
// the last event is ignored. On false *s may be partly filled and should be dropped.
bool parse_series_text(const char *text, size_t size, const std::string &file, Series *s, std::string *error)
{
    Tokens t{text, text + size};
    *s = Series{};
    s->file = file;
    s->standings_file = "@" + file + "_standings";
    if (!next_text(t, &s->name))
        return fail(error, "no series name");
    if (app.flags.debug)
        log_printf("series %s (%s)\n", file.c_str(), s->name.c_str());
    if (!read_riders(t, s, error))
        return false;
    int event_count;
    // Zero events are accepted, and such a series counts as finished. A count above the events
    // present fails at the first one missing.
    if (!next_int(t, &event_count) || event_count < 0)
        return fail(error, "no event count");
    for (int i = 0; i < event_count; i++) {
        SeriesEvent e;
        if (!read_event(t, &e, error))
            return false;
        if (app.flags.debug)
            log_printf("  event %s (%s)\n", e.track_dir.c_str(), e.name.c_str());
        s->events.push_back(e);
    }
    return true;
}

void parse_standings_text(const char *text, size_t size, Series *s)
{
    Tokens t{text, text + size};
    int n = s->rider_count;
    // Places are collected here first, so an incomplete group leaves its event untouched. With n =
    // 3, "2 1 3 4" becomes places 1, 0, 2 and 3, the last meaning that the player has no place.
    int place[slot_count];
    s->events_completed = 0;
    for (SeriesEvent &e : s->events) {
        bool whole = true;
        for (int i = 0; i <= n && whole; i++)
            // A place beyond "no place" would index past the points tables.
            whole = next_int(t, &place[i]) && place[i] >= 1 && place[i] <= n + 1;
        if (!whole)
            break;
        for (int i = 0; i <= n; i++)
            e.place[i] = place[i] - 1;
        s->events_completed++;
    }
    // The file holds places only, so the round ranks are worked out again from them and the points
    // tables.
    rank_rounds(s);
}

std::string standings_file_text(const Series &s)
{
    std::string text;
    for (int k = 0; k < s.events_completed; k++) {
        for (int i = 0; i <= s.rider_count; i++)
            text += std::to_string(s.events[k].place[i] + 1) + " ";
        text += "\n";
    }
    return text;
}

bool write_standings_file(const Series &s)
{
    std::string text = standings_file_text(s);
    // A crash while writing leaves the old standings whole.
    return write_whole_file(s.standings_file.c_str(), text.data(), text.size());
}

void read_series_files()
{
    series_state = SeriesState{};
    const char *const *names = file_list();
    // The list may be null, and otherwise ends at a null entry.
    for (int i = 0; names && names[i]; i++) {
        std::string file = names[i];
        if (!ends_with(file, ".series"))
            continue;
        // A fresh Series for each file, so nothing of a rejected one reaches the list.
        Series s;
        if (read_series_file(file, &s))
            series_state.list.push_back(std::move(s));
    }
}
