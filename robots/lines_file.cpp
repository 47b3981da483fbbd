// The lines files: "ct03 <segments>", then per segment the number of lines
// and per line nine statistics and its points "[x y z] speed lean". A file
// for another gate layout is ignored; damage inside keeps what came before.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "robots/lines.h"
#include "track/track_load.h"

namespace
{
// No segment of a real track takes anywhere near this many quarter seconds;
// a larger count is garbage, not a line.
constexpr int max_line_points = 1 << 20;
constexpr int max_lines_in_file = 1 << 16;
constexpr int sum_bound = 100000000;
constexpr int count_bound = 65535;
// Positions and speeds beyond this are not from a ride.
constexpr float max_coordinate = 1.0e7f;

struct LinesText {
    const char *p, *end;
};

void skip_space(LinesText &t)
{
    while (t.p < t.end && (*t.p == ' ' || *t.p == '\t' || *t.p == '\n' || *t.p == '\r'))
        t.p++;
}

// A token copied out so that number parsing never runs past the text.
bool token(LinesText &t, char *out, size_t size)
{
    skip_space(t);
    size_t n = 0;
    while (t.p < t.end && !strchr(" \t\r\n[]", *t.p)) {
        if (n + 1 >= size)
            return false;
        out[n++] = *t.p++;
    }
    out[n] = 0;
    return n > 0;
}

bool read_int(LinesText &t, int *v)
{
    char buf[32];
    if (!token(t, buf, sizeof buf))
        return false;
    char *end;
    errno = 0;
    long x = strtol(buf, &end, 10);
    if (*end || errno || x < -2147483647L || x > 2147483647L)
        return false;
    *v = static_cast<int>(x);
    return true;
}

bool read_float(LinesText &t, float *v)
{
    char buf[64];
    if (!token(t, buf, sizeof buf))
        return false;
    char *end;
    float x = strtof(buf, &end);
    if (*end || !std::isfinite(x) || std::fabs(x) > max_coordinate)
        return false;
    *v = x;
    return true;
}

bool literal(LinesText &t, char c)
{
    skip_space(t);
    if (t.p >= t.end || *t.p != c)
        return false;
    t.p++;
    return true;
}

bool read_point(LinesText &t, LinePoint *p)
{
    return literal(t, '[') && read_float(t, &p->position[0]) && read_float(t, &p->position[1]) &&
           read_float(t, &p->position[2]) && literal(t, ']') && read_float(t, &p->speed) && read_float(t, &p->lean);
}

struct LineHeader {
    int count, learned_first, learned_two, tested, best_first, best_two, sum_first, sum_two, cancelled;
};

bool read_header(LinesText &t, LineHeader *h)
{
    int *v[] = {&h->count,    &h->learned_first, &h->learned_two, &h->tested,   &h->best_first,
                &h->best_two, &h->sum_first,     &h->sum_two,     &h->cancelled};
    for (int *x : v)
        if (!read_int(t, x))
            return false;
    return h->count >= 0 && h->count <= max_line_points;
}

// Old files may carry statistics from very many runs: halve them (keeping
// the averages) until they are within bounds, then cap them.
void bound_statistics(LineSlot *s, const LineHeader &h)
{
    long long tested = std::max(h.tested, 0), cancelled = std::max(h.cancelled, 0);
    long long sum_first = std::max(h.sum_first, 0), sum_two = std::max(h.sum_two, 0);
    for (int i = 0; i < 16 && (sum_two > sum_bound || tested > count_bound || cancelled > count_bound); i++) {
        long long halved = tested / 2;
        if (tested > 0) {
            sum_first = sum_first * halved / tested;
            sum_two = sum_two * halved / tested;
        }
        tested = halved;
        cancelled /= 2;
    }
    s->tested = static_cast<int>(std::min<long long>(tested, count_bound));
    s->cancelled = static_cast<int>(std::min<long long>(cancelled, count_bound));
    s->sum_first = static_cast<int>(std::min<long long>(sum_first, sum_bound));
    s->sum_two = static_cast<int>(std::min<long long>(sum_two, sum_bound));
    s->best_first = h.best_first;
    s->best_two = h.best_two;
}

// One line; false when its points are incomplete.
bool read_line(LinesText &t, int segment, int index, std::vector<LinePoint> &points)
{
    LineHeader h;
    if (!read_header(t, &h))
        return false;
    points.clear();
    for (int i = 0; i < h.count; i++) {
        LinePoint p;
        if (!read_point(t, &p))
            return false;
        points.push_back(p);
    }
    if (index >= lines_per_segment || h.count == 0)
        return true; // read and let go
    LineSlot *s = &segment_lines(segment)[index];
    store_line(s, points.data(), h.count, h.learned_first, h.learned_two);
    bound_statistics(s, h);
    return true;
}
} // namespace

bool parse_lines_text(const char *text, size_t size, std::string *error)
{
    LinesText t{text, text + size};
    char magic[8];
    int segments;
    if (!token(t, magic, sizeof magic) || strcmp(magic, "ct03") != 0 || !read_int(t, &segments)) {
        *error = "not a lines file";
        return false;
    }
    if (segments != line_tables.segment_count || segments == 0) {
        *error = "made for another gate layout";
        return false;
    }
    std::vector<LinePoint> points;
    int lines = 0;
    for (int k = 0; k < segments; k++) {
        int count;
        if (!read_int(t, &count) || count < 0 || count > max_lines_in_file) {
            *error = "damaged after " + std::to_string(lines) + " lines";
            return true;
        }
        for (int i = 0; i < count; i++, lines++)
            if (!read_line(t, k, i, points)) {
                *error = "damaged after " + std::to_string(lines) + " lines";
                return true;
            }
    }
    error->clear();
    return true;
}

std::string lines_file_text()
{
    std::string s;
    char buf[256];
    snprintf(buf, sizeof buf, "ct03 %d\n", line_tables.segment_count);
    s += buf;
    for (int k = 0; k < line_tables.segment_count; k++) {
        snprintf(buf, sizeof buf, "%d\n", line_count(k));
        s += buf;
        for (const LineSlot &l : line_tables.segments[k]) {
            if (l.point_count == 0)
                continue;
            snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d\n", l.point_count, l.learned_first, l.learned_two,
                     l.tested, l.best_first, l.best_two, l.sum_first, l.sum_two, l.cancelled);
            s += buf;
            for (int i = 0; i < l.point_count; i++) {
                const LinePoint &p = l.points[i];
                snprintf(buf, sizeof buf, "[%f %f %f] %f %f\n", p.position[0], p.position[1], p.position[2], p.speed,
                         p.lean);
                s += buf;
            }
        }
    }
    return s;
}

static std::string read_whole(DataStream *in)
{
    std::string text;
    char block[65536];
    size_t n;
    while ((n = get_block(in, block, sizeof block)) > 0)
        text.append(block, n);
    return text;
}

void load_lines(int skill)
{
    allocate_line_tables();
    line_tables.track_dir = current_track.dir;
    line_tables.skill = skill;
    if (line_tables.segment_count == 0 || current_track.dir.empty())
        return;
    std::string name = "@" + current_track.dir + "/" + lines_file_name(skill);
    DataStream *in = open_data(name.c_str(), "rb");
    if (!in)
        return; // no lines learned on this track yet
    std::string text = read_whole(in);
    close_data(in);
    std::string error;
    bool kept = parse_lines_text(text.data(), text.size(), &error);
    if (!kept) {
        free_line_tables();
        allocate_line_tables();
    }
    line_tables.keep_before_save = !error.empty();
    if (!error.empty())
        show_message("Lines file '%s' %s; %s\n", name.c_str(), error.c_str(),
                     kept ? "the rest is ignored" : "robots ride without lines");
    show_status_logged("Analyzing lines");
    plan_lines();
    show_done("Analyzing lines");
}

// The old file goes to the first free "path.~N~" (a file only in the game
// data is not replaced, so nothing is copied then).
static bool keep_old_lines_file(const std::string &path)
{
    FILE *exists = fopen(path.c_str(), "rb");
    if (!exists)
        return true;
    fclose(exists);
    DataStream *s = open_data(path.c_str(), "~ab"); // the backup, then the file left as it is
    if (!s) {
        show_message("Can't keep the damaged '%s'; lines not saved\n", path.c_str());
        return false;
    }
    close_data(s);
    line_tables.keep_before_save = false;
    return true;
}

bool save_lines()
{
    if (line_tables.segment_count == 0 || line_tables.track_dir.empty())
        return true;
    std::string name = "@" + line_tables.track_dir + "/" + lines_file_name(line_tables.skill);
    // The refused file is kept first; a full disk never leaves half a lines file behind.
    const char *home = roots(0);
    if (home && line_tables.keep_before_save && !keep_old_lines_file(std::string(home) + (name.c_str() + 1)))
        return false;
    std::string text = lines_file_text();
    bool ok = write_whole_file(name.c_str(), text.data(), text.size());
    if (!ok)
        show_message("Can't write '%s'\n", lines_file_name(line_tables.skill));
    return ok;
}
