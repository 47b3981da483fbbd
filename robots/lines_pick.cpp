// Picking the next segment's line for a robot and joining it onto the points
// he follows. Where no line has been learned yet, a line through the
// segment's gates stands in, so that robots ride every track with gates.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/app.h"
#include "race/race.h"
#include "robots/robot.h"
#include "robots/teaching.h"
#include "sim/step_body.h"
#include "sim/world.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
double distance3(const float *a, const float *b)
{
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double horizontal(const float *a, const float *b)
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

// How well a line starts where the robot's points end.
double match(const Bike *bike, const LineSlot &line)
{
    const BikeArray &a = robot_points(bike);
    const LinePoint *first = &line.points[0];
    if (a.count < 3) {
        float f[3];
        store(body_position(bike->bodies[body_frame]), f);
        double x = std::clamp((100 - distance3(f, first->position)) / 48, 0.0, 1.0);
        return 10 * x * x * x;
    }
    const LinePoint *p = array_points(a);
    float e[3];
    double s;
    extrapolate_end(p, a.count, e, &s);
    double speed = std::clamp((std::fabs(first->speed) + 15.0 - std::fabs(p[a.count - 1].speed)) / 5, 0.0, 1.0);
    double d0 = distance3(e, first->position);
    double d1 = line.point_count > 1 ? distance3(e, line.points[1].position) : d0;
    double near =
        std::clamp((5 - std::fabs(s - d0)) * 2 / 7, 0.0, 1.0) * std::clamp((3 - std::fabs(d1 - d0)) / 2, 0.0, 1.0);
    return speed * near * near * near;
}

int choose_strategy(int slot, const Personality &who)
{
    return gap_to_leader(slot) <= who.close_seconds ? who.close_strategy : who.far_strategy;
}

int pick_line(int slot, int segment)
{
    Bike *bike = race.slots[slot].bike;
    RobotRider &r = robot_rider(slot);
    int strategy = choose_strategy(slot, personalities[r.personality]);
    LineSlot *lines = segment_lines(segment);
    double totals[lines_per_segment];
    chain_costs(segment, 8, strategy, totals);
    double best = *std::min_element(totals, totals + lines_per_segment);
    double race_time = (race.tick - race.start_tick) * tick_seconds;
    double plan_weight = std::clamp((race_time - 40) / 20, 0.0, 1.0);
    int chosen = -1;
    double chosen_value = 0, chosen_score = 0, chosen_match = 0, chosen_recency = 0;
    for (int i = 0; i < lines_per_segment; i++) {
        if (lines[i].point_count == 0)
            continue;
        double score = totals[i] >= line_unusable ? 0 : best / totals[i];
        if (strategy < planned_strategies && line_in_plan(strategy, segment, lines[i].id))
            score += plan_weight * (1 - score);
        if (segment == 0)
            score = 0.2 * score + 0.8;
        double m = match(bike, lines[i]);
        double recency = std::clamp((race.tick - lines[i].last_picked) / (48.0 * 128), 0.0, 1.0);
        double value = m + recency * score;
        if (chosen < 0 || value > chosen_value)
            chosen = i, chosen_value = value, chosen_score = score, chosen_match = m, chosen_recency = recency;
    }
    if (app.flags.debug)
        log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", chosen, chosen_score,
                   chosen_match, chosen_recency);
    return chosen;
}

Vec3 point_vec(const LinePoint &p)
{
    return vec3(p.position);
}

// The old tail (from a) and the new line (from b) joined by a cubic Hermite
// curve, unless either end is in the air.
void smooth_join(Bike *bike, BikeArray &a, int from, int to)
{
    LinePoint *p = array_points(a);
    if (to - from < 2 || to >= a.count || p[from].speed < 0 || p[to].speed < 0)
        return;
    double span = to - from;
    Vec3 pa = point_vec(p[from]), pb = point_vec(p[to]);
    // Nothing to join onto (the copies of a new line's start that stand
    // before it in an empty array): a curve from a point back to itself
    // would be a loop, out the way the bike faces and back.
    if (length(pb - pa) < 0.1)
        return;
    Vec3 ta =
        from == 0 ? body_axis(bike->bodies[body_frame], 0, 0, -1) * (7.5 * to) : (pa - point_vec(p[from - 1])) * span;
    Vec3 tb = to + 1 < a.count ? (point_vec(p[to + 1]) - pb) * span : Vec3{0, 0, 0};
    Vec3 c2 = (pb - pa) * 3 - ta * 2 - tb, c3 = (pa - pb) * 2 + ta + tb;
    for (int k = from + 1; k < to; k++) {
        double t = (k - from) / span;
        store(pa + ta * t + c2 * (t * t) + c3 * (t * t * t), p[k].position);
        float blend = static_cast<float>(p[from].speed + (p[to].speed - p[from].speed) * t);
        p[k].speed = std::min(blend, p[k].speed);
        p[k].lean = static_cast<float>(p[from].lean + (p[to].lean - p[from].lean) * t);
    }
}

// Where a new line joins the points a robot follows: from its start, unless
// that lies behind where they end. A segment's lines come from riders who
// entered it at other places (a lift by the marshal, a track whose segment
// across the finish starts at another gate on the first lap): joined from
// its start, such a line would turn the robot back into the riders behind
// it. It is joined at its point nearest the end instead, or the first after
// that which lies ahead.
int join_from(const BikeArray &a, const LinePoint *points, int count)
{
    if (a.count < 2 || count < 2)
        return 0;
    const LinePoint *p = array_points(a);
    const float *end = p[a.count - 1].position, *before = p[a.count - 2].position;
    double dx = end[0] - before[0], dz = end[2] - before[2];
    if (std::hypot(dx, dz) < 0.1)
        return 0;
    auto ahead = [&](int i) {
        return (points[i].position[0] - end[0]) * dx + (points[i].position[2] - end[2]) * dz > 0;
    };
    if (ahead(0))
        return 0;
    int j = 0;
    for (int i = 1; i < count; i++)
        if (horizontal(points[i].position, end) < horizontal(points[j].position, end))
            j = i;
    while (j < count && !ahead(j))
        j++;
    return j; // count: the line lies behind, all of it
}

void join_points(Bike *bike, RobotRider &r, const LinePoint *points, int count)
{
    BikeArray &a = robot_points(bike);
    int from = join_from(a, points, count);
    points += from, count -= from;
    int x = r.point_index - 30;
    if (x > 0) {
        drop_points(a, x); // keep 30 points behind the index
        r.point_index = a.count > 0 ? 30 : 0;
    }
    if (a.count == 0)
        for (int i = 0; i < 5; i++)
            push_point(a, points[0]);
    int old = a.count;
    for (int i = 0; i < count; i++)
        push_point(a, points[i]);
    smooth_join(bike, a, std::max(old - 5, r.point_index), old);
}

// ---- Standing in for learned lines: a line through the gates ----

constexpr float gate_line_top_speed = 45; // ft/s
constexpr float gate_line_side_grip = 20; // ft/s^2 of cornering
constexpr float gate_line_braking = 12;   // ft/s^2
constexpr float gate_line_sample = 2;     // ft between path samples
// Over crests (rollers, jump faces) lines are ridden at this share of the
// speed at which the wheels would leave the ground, never below the floor
// (crest_speed): a robot that jumps a double on a guess lands short in the
// gap or flat past it, and falls.
constexpr double gate_line_crest_share = 0.8;
constexpr double gate_line_crest_floor = 12; // ft/s

// Sequence positions of a running segment: from the first after its opening
// switch point to its closing one.
bool segment_positions(int segment, int *first, int *last)
{
    const TrackGates &g = track_gates;
    if (g.checkpoint_count == 0)
        return false;
    int limit = (segment + 2) * (g.first_count + g.normal_count) + 2;
    int s = 0;
    while (s < limit && running_segment_of(s) < segment)
        s++;
    int e = s;
    while (e < limit && gate_sequence_entry(e) >= gate_no_switch)
        e++;
    *first = s, *last = e;
    return s < limit && e < limit;
}

Vec3 catmull_rom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, double t)
{
    double t2 = t * t, t3 = t2 * t;
    return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 + (p1 * 3 - p0 - p2 * 3 + p3) * t3) * 0.5;
}

Vec3 checkpoint_at(int s)
{
    return vec3(track_gates.checkpoints[gate_checkpoint(s)].position);
}

// Whether `at` lies past checkpoint `s`, the way the course runs from it.
bool past_checkpoint(Vec3 at, int s)
{
    constexpr double margin = 1; // feet
    Vec3 c = checkpoint_at(s), way = checkpoint_at(s + 1) - c;
    double len = std::hypot(way.x, way.z);
    return len > 1e-6 && ((at.x - c.x) * way.x + (at.z - c.z) * way.z) / len > -margin;
}

// The path from `start` through the segment's gates, sampled every couple of
// feet. Gates the start is already past are left out: a robot lifted back to
// a gate in the middle of a segment would otherwise ride back to the gates
// behind it first, and turn round into the riders coming through.
std::vector<Vec3> gate_path(Vec3 start, int first, int last)
{
    std::vector<Vec3> knots{start};
    while (first < last && past_checkpoint(start, first))
        first++;
    for (int s = first; s <= last; s++)
        knots.push_back(checkpoint_at(s));
    Vec3 after = checkpoint_at(last + 1);
    std::vector<Vec3> path{start};
    for (size_t i = 0; i + 1 < knots.size(); i++) {
        Vec3 p0 = i > 0 ? knots[i - 1] : knots[i] * 2 - knots[i + 1];
        Vec3 p3 = i + 2 < knots.size() ? knots[i + 2] : after;
        double len = std::hypot(knots[i + 1].x - knots[i].x, knots[i + 1].z - knots[i].z);
        int steps = std::max(1, static_cast<int>(len / gate_line_sample));
        for (int k = 1; k <= steps; k++)
            path.push_back(catmull_rom(p0, knots[i], knots[i + 1], p3, static_cast<double>(k) / steps));
    }
    return path;
}

// The most a line may ask for at `at`, heading along `way`: over a crest the
// wheels leave the ground once v^2 times the ground's bend (1 / its radius)
// passes g. Infinite where the ground is level or hollow.
double crest_speed(Vec3 at, Vec3 way)
{
    constexpr double reach = 6; // feet each side
    double len = std::hypot(way.x, way.z);
    if (len < 1e-6)
        return 1e9;
    float dx = static_cast<float>(way.x / len * reach), dz = static_cast<float>(way.z / len * reach);
    float x = static_cast<float>(at.x), z = static_cast<float>(at.z);
    double bend = (2.0 * terrain_height(terrain, x, z) - terrain_height(terrain, x - dx, z - dz) -
                   terrain_height(terrain, x + dx, z + dz)) /
                  (reach * reach);
    if (bend <= 1e-4)
        return 1e9;
    return std::max(gate_line_crest_floor, gate_line_crest_share * std::sqrt(-world_gravity / bend));
}

// Speeds the path allows: cornering grip from the heading change around each
// sample, then braking ahead of slow places.
std::vector<double> path_speeds(const std::vector<Vec3> &path)
{
    size_t n = path.size();
    std::vector<double> v(n, gate_line_top_speed);
    for (size_t i = 1; i + 1 < n; i++) {
        size_t a = i >= 5 ? i - 5 : 0, b = std::min(n - 1, i + 5);
        Vec3 u = path[i] - path[a], w = path[b] - path[i];
        double lu = std::hypot(u.x, u.z), lw = std::hypot(w.x, w.z);
        if (lu < 1e-3 || lw < 1e-3)
            continue;
        double turn = std::acos(std::clamp((u.x * w.x + u.z * w.z) / (lu * lw), -1.0, 1.0));
        double radius = turn > 1e-4 ? (lu + lw) / 2 / turn : 1e9;
        v[i] = std::min(v[i], std::max(12.0, std::sqrt(gate_line_side_grip * radius)));
    }
    if (terrain.heights)
        for (size_t i = 1; i + 1 < n; i++)
            v[i] = std::min(v[i], crest_speed(path[i], path[i + 1] - path[i - 1]));
    for (size_t i = n - 1; i-- > 0;) {
        double ds = std::hypot(path[i + 1].x - path[i].x, path[i + 1].z - path[i].z);
        v[i] = std::min(v[i], std::sqrt(v[i + 1] * v[i + 1] + 2 * gate_line_braking * ds));
    }
    return v;
}

// Points every quarter second of riding along the path, on the ground.
std::vector<LinePoint> gate_line(Vec3 start, int first, int last)
{
    std::vector<Vec3> path = gate_path(start, first, last);
    std::vector<double> v = path_speeds(path);
    std::vector<LinePoint> points;
    double next = 0, along = 0;
    for (size_t i = 0; i < path.size(); i++) {
        if (i > 0)
            along += std::hypot(path[i].x - path[i - 1].x, path[i].z - path[i - 1].z);
        if (along + 1e-6 < next && i + 1 < path.size())
            continue;
        LinePoint p;
        p.position[0] = static_cast<float>(path[i].x);
        p.position[2] = static_cast<float>(path[i].z);
        p.position[1] = terrain.heights ? terrain_height(terrain, p.position[0], p.position[2]) + 1.5f
                                        : static_cast<float>(path[i].y);
        p.speed = static_cast<float>(v[i]);
        p.lean = 0;
        points.push_back(p);
        next = along + std::max(3.0, v[i] * 0.25);
    }
    return points;
}

// Learned lines are braked for their crests later than the lines through
// the gates: at this rate on the flat, and up a jump's face with the climb's
// own loss of speed on top (it takes off what the brakes need not). Braking
// as the gate lines do wasted a second a lap on a supercross track, where
// half the lap is jumps. Towards a crest on a slope lower than a whoop's the
// lines brake as the gate lines do: between whoops the wheels are often off
// the ground, where the brakes cannot bite, and robots that came in faster
// fell.
constexpr float learned_line_braking = 19; // ft/s^2
constexpr double whoop_height = 2.5;       // ft

// Down a run of whoops the wheels are off the ground between the crests,
// where the brakes cannot bite, while the slope speeds the bike up. A line
// braked there as on the flat rose and fell by 5 ft/s between each crest and
// the next; robots following it ran 5 to 10 ft/s over it, were thrown, and
// fell: most of the falls on one outdoor track. There learned lines brake
// gently, from a whoop's crest until the ground levels out (its fall over the
// 8 points around, in the mean of 5 points at each end, at most this).
constexpr float downhill_whoop_braking = 5; // ft/s^2
constexpr double downhill_whoop_fall = 1.2; // ft
constexpr int whoop_reach = 3;              // points after a crest

double ground_along(Vec3 at, Vec3 unit, double d)
{
    return terrain_height(terrain, static_cast<float>(at.x + unit.x * d), static_cast<float>(at.z + unit.z * d));
}

double ground_at(Vec3 at)
{
    return terrain_height(terrain, static_cast<float>(at.x), static_cast<float>(at.z));
}

// The rise of the slope the step from a to b lies on: from its foot (where
// the ground behind a stops falling away) to its top (the highest ground
// over the step, or ahead of b while the ground goes on rising).
double slope_rise(Vec3 a, Vec3 b)
{
    constexpr double step = 2, reach = 60; // feet
    Vec3 way = b - a;
    double len = std::hypot(way.x, way.z);
    if (len < 1e-3)
        return 0;
    Vec3 unit = way * (1 / len);
    double top = ground_along(a, unit, 0);
    for (double d = step; d < len + step; d += step)
        top = std::max(top, ground_along(a, unit, std::min(d, len)));
    for (double d = step, last = ground_along(a, unit, len); d <= reach; d += step) {
        double h = ground_along(a, unit, len + d);
        if (h <= last)
            break;
        top = last = h;
    }
    double foot = ground_along(a, unit, 0);
    for (double d = step; d <= reach; d += step) {
        double h = ground_along(a, unit, -d);
        if (h >= foot)
            break;
        foot = h;
    }
    return top - foot;
}

// The speed a line may carry into the step from p[i] towards `next`
// (p[i + 1]'s speed), braking at `rate`; `climb` the ground's rise over the
// step where it counts.
double braked(const LinePoint *p, int i, double next, double rate, double climb)
{
    double ds = horizontal(p[i + 1].position, p[i].position);
    return std::sqrt(next * next + 2 * rate * ds + 2 * -world_gravity * climb);
}

double mean_ground(const std::vector<LinePoint> &p, int centre)
{
    int count = static_cast<int>(p.size());
    double sum = 0;
    for (int j = centre - 2; j <= centre + 2; j++)
        sum += ground_at(point_vec(p[std::clamp(j, 0, count - 1)]));
    return sum / 5;
}

// Which points are crests of whoops (crest: the point was slowed for one).
std::vector<bool> whoop_crests(const std::vector<LinePoint> &p, const std::vector<bool> &crest)
{
    int count = static_cast<int>(p.size());
    std::vector<bool> whoop(count, false);
    for (int j = 0; j < count; j++)
        whoop[j] = crest[j] && slope_rise(point_vec(p[j]), point_vec(p[std::min(j + 1, count - 1)])) < whoop_height;
    return whoop;
}

// Whether the step from p[i] lies on whoops running downhill.
bool down_whoops(const std::vector<LinePoint> &p, const std::vector<bool> &whoop, int i)
{
    bool near_crest = false;
    for (int j = std::max(0, i - whoop_reach); j <= i; j++)
        near_crest = near_crest || whoop[j];
    return near_crest && mean_ground(p, i - 4) - mean_ground(p, i + 4) > downhill_whoop_fall;
}

bool join_gate_line(int slot, int segment)
{
    Bike *bike = race.slots[slot].bike;
    RobotRider &r = robot_rider(slot);
    int first, last;
    if (!segment_positions(segment, &first, &last))
        return false;
    const BikeArray &a = robot_points(bike);
    Vec3 start = a.count > 0 ? point_vec(array_points(a)[a.count - 1]) : body_position(bike->bodies[body_frame]);
    std::vector<LinePoint> points = gate_line(start, first, last);
    if (a.count > 0 && points.size() > 1)
        points.erase(points.begin()); // the start is the old last point
    if (points.empty())
        return false;
    join_points(bike, r, points.data(), static_cast<int>(points.size()));
    return true;
}
} // namespace

// Crests are checked every couple of feet between the points. A teacher
// rides the points faster than they say, so his are braked for as the gate
// lines are.
std::vector<LinePoint> kept_over_crests(const LinePoint *points, int count, bool late_braking)
{
    std::vector<LinePoint> p(points, points + count);
    if (!terrain.heights || count < 2)
        return p;
    std::vector<bool> crest(count, false);
    for (int i = 0; i + 1 < count; i++) {
        Vec3 a = point_vec(p[i]), b = point_vec(p[i + 1]), way = b - a;
        int steps = std::max(1, static_cast<int>(std::hypot(way.x, way.z) / gate_line_sample));
        double most = 1e9;
        for (int k = 0; k < steps; k++)
            most = std::min(most, crest_speed(a + way * (static_cast<double>(k) / steps), way));
        if (std::fabs(p[i].speed) > most) {
            p[i].speed = static_cast<float>(most); // on the ground: no longer a take-off
            crest[i] = true;
        }
    }
    double rate = late_braking ? learned_line_braking : gate_line_braking;
    std::vector<bool> whoop = late_braking ? whoop_crests(p, crest) : std::vector<bool>(count, false);
    for (int i = count - 1; i-- > 0;) {
        Vec3 a = point_vec(p[i]), b = point_vec(p[i + 1]);
        if (late_braking && crest[i + 1])
            rate = whoop[i + 1] ? gate_line_braking : learned_line_braking;
        bool gently = late_braking && rate == gate_line_braking && down_whoops(p, whoop, i);
        double climb = late_braking ? ground_at(b) - ground_at(a) : 0;
        if (climb <= 0 || slope_rise(a, b) < whoop_height)
            climb = 0;
        double most = braked(p.data(), i, std::fabs(p[i + 1].speed), gently ? downhill_whoop_braking : rate, climb);
        if (std::fabs(p[i].speed) > most)
            p[i].speed = static_cast<float>(most);
    }
    return p;
}

float gap_to_leader(int slot)
{
    if (race.standings_count == 0 || race.standings[0].slot == slot)
        return 0;
    const GateProgress &me = race.slots[slot].gates, &leader = race.slots[race.standings[0].slot].gates;
    int s = me.position - 1;
    if (s < 0)
        return 0;
    int a = gate_time(me, s), b = gate_time(leader, s);
    return a >= 0 && b >= 0 ? (a - b) * static_cast<float>(tick_seconds) : 0;
}

void pick_and_join(int slot)
{
    Bike *bike = race.slots[slot].bike;
    RobotRider &r = robot_rider(slot);
    int segment = r.next_segment;
    if (line_count(segment) > 0) {
        int i = pick_line(slot, segment);
        LineSlot &line = segment_lines(segment)[i];
        line.last_picked = race.tick;
        driven_line(bike, segment) = line.id;
        std::vector<LinePoint> kept = kept_over_crests(line.points, line.point_count, !teaches(slot));
        join_points(bike, r, kept.data(), line.point_count);
    } else if (!join_gate_line(slot, segment)) {
        return;
    }
    r.next_segment++;
    if (segment == 0) {
        // The race starts on the line: skip the points bunched at its start,
        // and allow no stall in the first half minute.
        const BikeArray &a = robot_points(bike);
        const LinePoint *p = array_points(a);
        int k = 0;
        while (k < a.count - 1 && horizontal(p[k].position, p[0].position) <= 10)
            k++;
        r.point_index = k;
        r.progress_tick = 3840;
    }
}
