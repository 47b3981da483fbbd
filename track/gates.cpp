/*
 * Turns the timing gates text into track_gates and answers questions about the gate sequence built
 * from it. A text cursor goes through start gates, checkpoints, first lap and normal lap in that
 * order, and the checkpoints and laps are kept only if they form a usable course. A sequence
 * position below first_count indexes the first lap and later ones wrap round the normal lap, so
 * two short lists serve a race of any length.
 */
#include "track/gates.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/app.h"
#include "core/datafile.h"
#include "platform/platform.h"
#include "track/statue.h"

TrackGates track_gates;

void free_timing_gates()
{
    release(track_gates.checkpoints);
    release(track_gates.laps);
    track_gates = {};
    free_statues();
}

// Leaves the start gates alone, as their barriers are already in the statue list. The zeroed
// counts matter as much as the pointers, because the readers add to them instead of setting them.
static void clear_checkpoints()
{
    release(track_gates.checkpoints);
    release(track_gates.laps);
    track_gates.checkpoints = nullptr;
    track_gates.laps = nullptr;
    track_gates.checkpoint_count = 0;
    track_gates.first_count = track_gates.normal_count = 0;
    track_gates.first_switches = track_gates.normal_switches = 0;
}

// A cursor over the file's text; the sections are read as tokens, the start
// gates line by line.
struct GateText {
    const char *p;
};

static void skip_space(GateText &t)
{
    while (*t.p && isspace(static_cast<unsigned char>(*t.p)))
        t.p++;
}

static std::string next_token(GateText &t)
{
    skip_space(t);
    const char *start = t.p;
    while (*t.p && !isspace(static_cast<unsigned char>(*t.p)))
        t.p++;
    return std::string(start, t.p);
}

static bool take_char(GateText &t, char c)
{
    skip_space(t);
    if (*t.p != c)
        return false;
    t.p++;
    return true;
}

static bool take_float(GateText &t, float *out)
{
    skip_space(t);
    char *end;
    float v = strtof(t.p, &end);
    if (end == t.p)
        return false;
    *out = v;
    t.p = end;
    return true;
}

static bool take_int(GateText &t, int *out)
{
    skip_space(t);
    char *end;
    // strtol stops at the limits of long and the result is then held to int, so a huge number
    // becomes INT_MAX instead of wrapping round.
    long v = strtol(t.p, &end, 10);
    if (end == t.p)
        return false;
    *out = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    t.p = end;
    return true;
}

static float normal_heading(float h)
{
    if (h >= -M_PI && h <= M_PI)
        return h;
    // Counts whole turns from -pi and keeps the fraction: 3/2 pi gives f = 1.25, and 0.25 of a
    // turn above -pi is -pi/2. Using floor makes this work for negative headings too.
    double f = (h + M_PI) / (2 * M_PI);
    return static_cast<float>((f - std::floor(f)) * 2 * M_PI - M_PI);
}

// The barrier stands 3 ft ahead of the riders' line-up point.
static int add_barrier(const StartGate &g, char names[3][1024], int named)
{
    // A name missing from the line keeps its default, so a line with only the four numbers gets
    // the standard barrier.
    const char *chosen[3] = {start_gate_default_model, start_gate_default_texture, start_gate_default_shape};
    for (int i = 0; i < named && i < 3; i++)
        chosen[i] = strcmp(names[i], "null") == 0 ? nullptr : names[i]; // the writer's word for none
    const char *model = chosen[0], *texture = chosen[1], *shape = chosen[2];
    float s = std::sin(g.heading), c = std::cos(g.heading);
    return add_statue(g.position[0] - 3 * s, g.position[1], g.position[2] - 3 * c, g.heading, model, texture, shape);
}

// Start gate lines; returns the line that ended the section.
static std::string read_start_gates(GateText &t)
{
    track_gates.start_count = 0;
    while (*t.p) {
        const char *eol = strchr(t.p, '\n');
        std::string line = eol ? std::string(t.p, eol) : std::string(t.p);
        // The cursor stays at the start of this line, here and at the return below, because the
        // caller checks the returned text for the checkpoints header and then steps over the line
        // itself. A blank line ends the section as well.
        if (track_gates.start_count == max_start_gates)
            return line;
        StartGate g{};
        char names[3][1024] = {};
        int n = sscanf(line.c_str(), " [ %f %f %f ] %f %1023s %1023s %1023s", &g.position[0], &g.position[1],
                       &g.position[2], &g.heading, names[0], names[1], names[2]);
        if (n < 4)
            return line;
        t.p = eol ? eol + 1 : t.p + line.size();
        // A heading of nan or inf would put the grid nowhere.
        g.heading = std::isfinite(g.heading) ? normal_heading(g.heading) : 0;
        // sscanf has matched four numbers by now, so n - 4 is how many names were given, 0 to 3.
        g.object = add_barrier(g, names, n - 4);
        g.drop = 1;
        track_gates.start[track_gates.start_count++] = g;
    }
    return "";
}

static bool read_checkpoints(GateText &t)
{
    track_gates.checkpoints = static_cast<TimingGate *>(allocate_or_die(sizeof(TimingGate) * max_checkpoints));
    // An alias for the stored count, which starts at 0 because parse_timing_gates clears it first.
    int &n = track_gates.checkpoint_count;
    while (n < max_checkpoints) {
        // A failed attempt may have used up part of the text, so the cursor goes back and the
        // caller can read the same place as a lap header.
        GateText save = t;
        TimingGate g{};
        if (!take_float(t, &g.radius) || !take_char(t, '[') || !take_float(t, &g.position[0]) ||
            !take_float(t, &g.position[1]) || !take_float(t, &g.position[2]) || !take_char(t, ']') ||
            !take_char(t, '[') || !take_float(t, &g.direction[0]) || !take_float(t, &g.direction[1]) ||
            !take_float(t, &g.direction[2]) || !take_char(t, ']')) {
            t = save;
            break;
        }
        track_gates.checkpoints[n++] = g;
    }
    return true;
}

// Stops at the first token that is not a number, normally the next header. The switch points are
// added to *switches, which must start at 0.
static int read_lap_list(GateText &t, int *out, int *switches)
{
    int count = 0;
    while (count < max_lap_entries && take_int(t, &out[count])) {
        if (out[count] < gate_no_switch)
            ++*switches;
        count++;
    }
    return count;
}

// Brings every entry into the range of the checkpoints without moving it across gate_no_switch, so
// the switch counts taken while reading stay right. With 12 checkpoints 300 becomes 11, 100300
// becomes 100011 and a negative entry becomes 0.
static void clamp_lap_entries()
{
    int total = track_gates.first_count + track_gates.normal_count;
    for (int i = 0; i < total; i++) {
        int &v = track_gates.laps[i];
        if (v < 0) {
            v = 0;
            continue;
        }
        int flag = v >= gate_no_switch ? gate_no_switch : 0;
        int index = v % gate_no_switch;
        if (index > track_gates.checkpoint_count - 1)
            index = track_gates.checkpoint_count - 1;
        v = flag + index;
    }
}

static void read_sections(GateText &t)
{
    std::string header = next_token(t);
    if (header == "startinggate:") {
        skip_space(t);
        std::string line = read_start_gates(t);
        // l points into line's own buffer, so line has to outlive it.
        GateText l{line.c_str()};
        if (next_token(l) != "checkpoints:")
            return;
        // t is still at the header line that was checked through l. Anything after the header on
        // that line is dropped.
        const char *eol = strchr(t.p, '\n');
        t.p = eol ? eol + 1 : t.p + strlen(t.p);
    } else if (header != "checkpoints:") {
        return;
    }
    read_checkpoints(t);
    // Both laps share one array, the normal lap directly after the first, as in track_gates.laps.
    // Each list stops at max_lap_entries, so the two always fit.
    int lists[2 * max_lap_entries];
    GateText save = t;
    int first = 0, normal = 0;
    if (next_token(t) == "firstlap:")
        first = read_lap_list(t, lists, &track_gates.first_switches);
    else
        t = save;
    if (next_token(t) == "normallap:")
        normal = read_lap_list(t, lists + first, &track_gates.normal_switches);
    track_gates.first_count = first;
    track_gates.normal_count = normal;
    if (first + normal > 0) {
        track_gates.laps = static_cast<int *>(allocate_or_die(sizeof(int) * (first + normal)));
        memcpy(track_gates.laps, lists, sizeof(int) * (first + normal));
    }
}

void parse_timing_gates(const char *text)
{
    clear_checkpoints();
    GateText t{text};
    read_sections(t);
    const TrackGates &g = track_gates;
    // normal_count and normal_switches are divisors in the sequence functions below. Since a
    // course failing this test is cleared, a nonzero checkpoint_count later tells callers that
    // both can be divided by.
    if (g.checkpoint_count > 0 && g.first_count > 0 && g.normal_count > 0 && g.first_switches > 0 &&
        g.normal_switches > 0) {
        clamp_lap_entries();
        if (app.flags.debug)
            log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", g.checkpoint_count,
                       g.first_count, g.normal_count);
        return;
    }
    clear_checkpoints();
}

void read_timing_gates(const char *path)
{
    clear_checkpoints();
    DataStream *s = open_data(path, "rb");
    if (!s)
        return;
    std::string text;
    char block[4096];
    size_t n;
    while ((n = get_block(s, block, sizeof block)) > 0)
        text.append(block, n);
    close_data(s);
    // The cursor loops stop at the terminating zero that c_str supplies, so the text is collected
    // whole before parsing.
    parse_timing_gates(text.c_str());
}

int gate_sequence_entry(int s)
{
    const TrackGates &g = track_gates;
    if (s < g.first_count)
        return g.laps[s];
    // With F = 5 and N = 4, position 11 is 6 past the first lap, 6 % 4 = 2, so it reads laps[7]. s
    // must not be negative.
    return g.laps[g.first_count + (s - g.first_count) % g.normal_count];
}

int gate_checkpoint(int s)
{
    return gate_sequence_entry(s) % gate_no_switch;
}

bool is_lap_end(int s)
{
    const TrackGates &g = track_gates;
    if (g.normal_count == 0)
        return false;
    int k = s + 1 - g.first_count;
    // The sign test is needed because a negative multiple of N also leaves remainder 0: with F = 5
    // and N = 4, position 0 gives k = -4 yet ends no lap. Positions 4, 8 and 12 do.
    return k >= 0 && k % g.normal_count == 0;
}

int switch_points_before(int s)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return 0;
    // Whole normal laps add SN switch points each; count only the rest.
    int index = 0;
    int first = s < g.first_count ? s : g.first_count;
    for (int i = 0; i < first; i++)
        index += g.laps[i] < gate_no_switch;
    if (s > g.first_count) {
        // With F = 5, N = 4 and s = 14, nine positions lie past the first lap: two whole laps add
        // 2 * SN, and the one left over is looked up in the list.
        int rest = (s - g.first_count) % g.normal_count;
        index += (s - g.first_count) / g.normal_count * g.normal_switches;
        for (int i = 0; i < rest; i++)
            index += g.laps[g.first_count + i] < gate_no_switch;
    }
    return index;
}

int gate_segment_index(int s)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return 0;
    int index = switch_points_before(s);
    if (index >= g.first_switches)
        index = g.first_switches + (index - g.first_switches) % g.normal_switches;
    return index;
}
