// The line tables of the loaded track: slots per segment, the statistics that
// cost a line for each strategy, and the plans chained through them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/alloc.h"
#include "core/app.h"
#include "core/messages.h"
#include "robots/lines.h"
#include "track/gates.h"

// Keeps the recorded lines of every track segment and works out which of them chain into the
// cheapest ride. Running segment numbers are folded onto table rows, so callers can count on
// through the laps. Each line is priced by its statistics, chain_table adds those prices up from
// the last segment backwards, and plan_lines stores the ids of the winning chain per strategy. A
// segment_count of 0 means there are no tables, and the lookups test it first. Plans hold ids, not
// pointers, so they are only as fresh as the last plan_lines call.
LineTables line_tables;

const char *lines_file_name(int skill)
{
    static const char *const names[] = {"lines_novice", "lines_amateur", "lines_expert"};
    return skill >= 1 && skill <= 2 ? names[skill] : names[0];
}

void clear_line(LineSlot *slot)
{
    // The slot owns its points, so they go before the reset wipes the pointer. The pointer must be
    // null or owned by this slot on entry.
    release(slot->points);
    *slot = {};
    // The reset alone would leave 0 here, which would read as a very fast time.
    slot->learned_first = slot->learned_two = line_time_unset;
    slot->best_first = slot->best_two = line_time_unset;
    slot->last_picked = -1000000;
}

void allocate_line_tables()
{
    free_line_tables();
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return;
    int n = g.first_switches + g.normal_switches;
    line_tables.segments =
        static_cast<LineSlot(*)[lines_per_segment]>(allocate_or_die(sizeof(LineSlot[lines_per_segment]) * n));
    line_tables.segment_count = n;
    for (int k = 0; k < n; k++)
        for (LineSlot &s : line_tables.segments[k]) {
            // clear_line releases whatever this pointer holds, so new memory needs a null here
            // first.
            s.points = nullptr;
            clear_line(&s);
        }
    // Zeroed entries mean "no line planned", since id 0 is never found.
    for (int *&plan : line_tables.plans)
        plan = static_cast<int *>(allocate_zeroed(n, sizeof(int)));
    for (int *plan : line_tables.plans)
        if (!plan)
            fatal_out_of_memory();
}

void free_line_tables()
{
    LineTables &t = line_tables;
    for (int k = 0; k < t.segment_count; k++)
        for (LineSlot &s : t.segments[k])
            release(s.points);
    release(t.segments);
    for (int *&plan : t.plans) {
        release(plan);
        plan = nullptr;
    }
    t.segments = nullptr;
    // Every lookup takes a zero count as "no tables", so it must be reset along with the pointer.
    t.segment_count = 0;
}

int fold_segment(int segment)
{
    const TrackGates &g = track_gates;
    if (segment < 0)
        return 0;
    // First-lap segments come once and the rest repeat each lap. With 3 first and 10 normal
    // switches, segment 15 gives 3 + 12 % 10 = 5.
    if (segment >= g.first_switches && g.normal_switches > 0)
        segment = g.first_switches + (segment - g.first_switches) % g.normal_switches;
    return segment;
}

LineSlot *segment_lines(int segment)
{
    if (line_tables.segment_count == 0)
        return nullptr;
    return line_tables.segments[fold_segment(segment) % line_tables.segment_count];
}

LineSlot *find_line(int segment, int id)
{
    if (id == 0 || line_tables.segment_count == 0)
        return nullptr;
    for (LineSlot &s : line_tables.segments[fold_segment(segment) % line_tables.segment_count])
        if (s.point_count > 0 && s.id == id)
            return &s;
    return nullptr;
}

int line_count(int segment)
{
    if (line_tables.segment_count == 0)
        return 0;
    int n = 0;
    for (const LineSlot &s : line_tables.segments[fold_segment(segment) % line_tables.segment_count])
        n += s.point_count > 0;
    return n;
}

void store_line(LineSlot *slot, const LinePoint *points, int count, int learned_first, int learned_two)
{
    // Releases the slot's old points and statistics, so the points passed in must not be the
    // slot's own.
    clear_line(slot);
    slot->points = static_cast<LinePoint *>(allocate_or_die(sizeof(LinePoint) * std::max(count, 1)));
    memcpy(slot->points, points, sizeof(LinePoint) * count);
    slot->point_count = count;
    slot->learned_first = learned_first;
    slot->learned_two = learned_two;
    // A fresh id on each store keeps plans and riders that still name the replaced line from
    // matching the new one.
    slot->id = ++line_tables.next_id;
}

int expected_line_time(const LineSlot &line)
{
    // An untested line is judged by its learned time plus a quarter, with a flat 640 more once it
    // has been cancelled.
    if (line.tested == 0)
        return static_cast<int>(1.25 * line.learned_two) + (line.cancelled > 0 ? 640 : 0);
    // The mean tested time plus 640 times the share of cancelled runs: 3 tested, 1 cancelled and a
    // sum of 3000 give 160 + 1000 = 1160.
    return static_cast<int>(640LL * line.cancelled / (line.tested + line.cancelled) + line.sum_two / line.tested);
}

// Bits needed for v (0 for 0).
static int bit_length(int v)
{
    int n = 0;
    for (; v > 0; v >>= 1)
        n++;
    return n;
}

int line_cost(const LineSlot &line, int strategy)
{
    int tested = line.tested, cancelled = line.cancelled;
    // This strategy ignores times and favours the least tried lines: an untried one costs 0, while
    // 3 tested and 1 cancelled make 7, three bits, so 7000. Lines cancelled over four times as
    // often as tested cost 100000, once there are more than 5 tries.
    if (strategy == 3) {
        if (tested + cancelled > 5 && 4 * tested < cancelled)
            return 100000;
        int b = bit_length(tested + 4 * cancelled);
        return 1000 * (b < 1 ? b : b + 4);
    }
    int needed = strategy == 2 ? 1 : 5;
    // Also keeps the divisions below from a zero count, as at least one test is needed.
    if (tested < needed)
        return line_unusable;
    double ratio = static_cast<double>(cancelled) / (tested + cancelled);
    if (strategy == 1)
        ratio *= 8.0 / 7;
    else if (strategy == 2)
        ratio *= 4;
    // The weights can push the share past 1; strategy 2 reaches the full 640 at one cancelled run
    // in four.
    ratio = std::clamp(ratio, 0.0, 1.0);
    return static_cast<int>(line.sum_first / tested + 640 * ratio);
}

static double horizontal_distance(const float *a, const float *b)
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

static double distance3(const float *a, const float *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The point beyond the last, extrapolated from the last three (constant
// second difference), and the length of the step to it.
void extrapolate_end(const LinePoint *p, int count, float out[3], double *step)
{
    // Needs at least one point. Positions 0, 1, 3 give 9 - 3 + 0 = 6, so steps 1 and 2 are
    // followed by 3. A single point stands for all three and gives a step of 0.
    const float *a = p[std::max(count - 3, 0)].position, *b = p[std::max(count - 2, 0)].position,
                *c = p[count - 1].position;
    for (int k = 0; k < 3; k++)
        out[k] = 3 * c[k] - 3 * b[k] + a[k];
    *step = distance3(out, c);
}

bool lines_connect(const LineSlot &from, const LineSlot &to)
{
    if (from.point_count < 1 || to.point_count < 2)
        return false;
    if (std::fabs(from.points[from.point_count - 1].speed) > std::fabs(to.points[0].speed) + 15)
        return false;
    float e[3];
    double s;
    extrapolate_end(from.points, from.point_count, e, &s);
    double first = horizontal_distance(e, to.points[0].position);
    // The next line's first point must lie about one step from the extrapolated point: a step of
    // 10 accepts 7.5 to 12.5.
    if (first < s - 2.5 || first > s + 2.5)
        return false;
    return std::fabs(distance3(e, to.points[1].position) - distance3(e, to.points[0].position)) <= 2;
}

// best[k][i] over `depth` segments from `segment`, backwards; with `next`
// the chosen successor of each line (-1 at the end).
static void chain_table(int segment, int depth, int strategy, double *best, int *next)
{
    // Row d needs the finished totals of row d + 1, hence the backward order. The tables must
    // exist, as the rows are used without a null check.
    for (int d = depth - 1; d >= 0; d--) {
        const LineSlot *here = segment_lines(segment + d);
        const LineSlot *there = segment_lines(segment + d + 1);
        // At the last row, or before a segment without lines, the chain ends at no extra cost.
        bool any_there = d + 1 < depth && line_count(segment + d + 1) > 0;
        for (int i = 0; i < lines_per_segment; i++) {
            double *b = &best[d * lines_per_segment + i];
            next[d * lines_per_segment + i] = -1;
            if (here[i].point_count == 0) {
                *b = line_unusable;
                continue;
            }
            // Starting at twice the unusable price lets a connecting but unusable successor still
            // be chosen, while dearer ones count as a break.
            double own = line_cost(here[i], strategy), follow = any_there ? 2.0 * line_unusable : 0;
            for (int j = 0; any_there && j < lines_per_segment; j++) {
                if (there[j].point_count == 0 || !lines_connect(here[i], there[j]))
                    continue;
                double c = best[(d + 1) * lines_per_segment + j];
                if (c < follow)
                    follow = c, next[d * lines_per_segment + i] = j;
            }
            // Nothing connects: the chain breaks here, at the price of an unusable line.
            if (any_there && next[d * lines_per_segment + i] < 0)
                follow = line_unusable;
            *b = std::min(own + follow, 4.0 * line_unusable);
        }
    }
}

void chain_costs(int segment, int depth, int strategy, double *out)
{
    for (int i = 0; i < lines_per_segment; i++)
        out[i] = line_unusable;
    if (line_tables.segment_count == 0 || depth < 1)
        return;
    // Shared between calls and sized for 64 segments, so depth is cut to that and the first row is
    // copied out.
    static double best[64 * lines_per_segment];
    static int next[64 * lines_per_segment];
    depth = std::min(depth, 64);
    chain_table(segment, depth, strategy, best, next);
    for (int i = 0; i < lines_per_segment; i++)
        out[i] = best[i];
}

// One chain from `first` over `depth` segments into the plan; its total cost.
static double plan_chain(int strategy, int first, int depth)
{
    static double best[64 * lines_per_segment];
    static int next[64 * lines_per_segment];
    depth = std::min(depth, 64);
    if (depth < 1)
        return 0;
    chain_table(first, depth, strategy, best, next);
    int i = -1;
    // Only a chain with a total below the unusable price is planned; otherwise this stretch keeps
    // its zeros. On a tie the lower slot wins.
    for (int j = 0; j < lines_per_segment; j++)
        if (best[j] < line_unusable && (i < 0 || best[j] < best[i]))
            i = j;
    if (i < 0)
        return 0;
    double total = best[i];
    // Follows the chosen successors forward and stops early where a chain ended before an empty
    // segment.
    for (int d = 0; d < depth && i >= 0; d++) {
        line_tables.plans[strategy][fold_segment(first + d) % line_tables.segment_count] =
            segment_lines(first + d)[i].id;
        i = next[d * lines_per_segment + i];
    }
    return total;
}

void plan_lines()
{
    const TrackGates &g = track_gates;
    if (line_tables.segment_count == 0)
        return;
    for (int s = 0; s < planned_strategies; s++) {
        // Clears old ids first, because plan_chain writes only the segments its chain reaches.
        std::fill(line_tables.plans[s], line_tables.plans[s] + line_tables.segment_count, 0);
        // The first lap and the normal lap are chained separately, so the connection from one to
        // the other, or from a lap's end to its start, is not checked.
        double first = plan_chain(s, 0, g.first_switches);
        double normal = plan_chain(s, g.first_switches, g.normal_switches);
        if (app.flags.debug) {
            log_printf("First lap: %f\n", first / 128);
            log_printf("Normal lap: %f\n", normal / 128);
        }
    }
}

bool line_in_plan(int strategy, int segment, int id)
{
    // Id 0 is refused because it would match every unplanned segment.
    if (strategy < 0 || strategy >= planned_strategies || line_tables.segment_count == 0 || id == 0)
        return false;
    return line_tables.plans[strategy][fold_segment(segment) % line_tables.segment_count] == id;
}
