// Learning lines from the riders who ride them, and judging them by the
// robots' results. Runs after every tick for every rider whose gates are
// judged here: it sees which gates were passed since the last look.
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/app.h"
#include "race/race.h"
#include "robots/auto_pilot.h"
#include "robots/auto_pilot_local.h"
#include "robots/robot.h"
#include "robots/teaching.h"
#include "sim/step_body.h"
#include "track/gates.h"

// Switch points before position s, not folded into the table: its parity
// tells the two recordings apart even where the laps wrap.
int running_segment_of(int s)
{
    return s <= 0 ? 0 : switch_points_before(s);
}

namespace
{
int running_segment(int s)
{
    return running_segment_of(s);
}

bool is_switch_point(int s)
{
    return s >= 0 && gate_sequence_entry(s) < gate_no_switch;
}

BikeArray &recording(Bike *bike, int segment)
{
    return bike->arrays[recording_array + (segment & 1)];
}

int saturated_add(int a, int b)
{
    long long s = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(s, INT_MIN, INT_MAX));
}

// The three switch points up to q2 (the start counting as one before
// position 0) with every position between them passed; false otherwise.
bool last_three_switches(const GateProgress &p, int q2, int q[3], int t[3])
{
    q[2] = q2;
    for (int k = 1; k >= 0; k--) {
        int s = q[k + 1] - 1;
        while (s >= 0 && !is_switch_point(s))
            s--;
        q[k] = s;
        if (s < 0 && k > 0)
            return false;
    }
    for (int s = std::max(q[0], 0); s <= q[2]; s++)
        if (gate_time(p, s) < 0)
            return false;
    for (int k = 0; k < 3; k++)
        t[k] = q[k] < 0 ? race.start_tick : gate_time(p, q[k]);
    return true;
}

bool same_line(const LineSlot &s, const LinePoint *points, int count)
{
    if (s.point_count != count)
        return false;
    for (int i = 0; i < count; i++) {
        const LinePoint &a = s.points[i], &b = points[i];
        double dx = a.position[0] - b.position[0], dy = a.position[1] - b.position[1],
               dz = a.position[2] - b.position[2];
        if (std::fabs(a.speed - b.speed) > 0.0625 || dx * dx + dy * dy + dz * dz > 1.0 / 256)
            return false;
    }
    return true;
}

bool starts_near_another(const LineSlot *lines, int i)
{
    for (int j = 0; j < lines_per_segment; j++) {
        if (j == i || lines[j].point_count == 0)
            continue;
        const float *a = lines[i].points[0].position, *b = lines[j].points[0].position;
        double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        if (dx * dx + dy * dy + dz * dz < 4)
            return true;
    }
    return false;
}

// The first empty slot, else the worst line that is not protected.
int slot_to_replace(const LineSlot *lines)
{
    for (int i = 0; i < lines_per_segment; i++)
        if (lines[i].point_count == 0)
            return i;
    int good = 0;
    for (int i = 0; i < lines_per_segment; i++)
        good += lines[i].cancelled < lines[i].tested;
    int worst = -1;
    long long worst_value = 0;
    for (int i = 0; i < lines_per_segment; i++) {
        if (good < 23 && lines[i].cancelled < lines[i].tested)
            continue; // a proven line stays while there are few of them
        long long value = expected_line_time(lines[i]);
        if (!starts_near_another(lines, i))
            value = value * 3 / 4; // the only line from its start: worth keeping
        if (worst < 0 || value > worst_value)
            worst = i, worst_value = value;
    }
    return worst;
}

void debug_log(const char *format, int value)
{
    if (app.flags.debug)
        log_printf(format, value);
}

// The robot's frame still on his points near his place on them.
bool still_on_line(const Bike *bike, const RobotRider &r)
{
    const BikeArray &a = robot_points(bike);
    if (a.count < 2)
        return false;
    int k = std::clamp(static_cast<int>(std::floor(line_place(bike, r.point_index))), 1, a.count - 1);
    const LinePoint &p0 = array_points(a)[k - 1], &p1 = array_points(a)[k];
    Vec3 f = body_position(bike->bodies[body_frame]);
    Vec3 a0 = vec3(p0.position), d = vec3(p1.position) - a0, rel = f - a0;
    double len2 = length_squared(d);
    Vec3 off = len2 > 0 ? rel - d * (dot(rel, d) / len2) : rel;
    double top = std::max(std::fabs(p0.speed), std::fabs(p1.speed));
    return length_squared(off) <= 16 && bike_speed(bike) * 0.9375 <= top;
}

void credit_line(Bike *bike, const RobotRider &r, int segment, const int t[3])
{
    LineSlot *line = find_line(segment, driven_line(bike, segment));
    if (!line || !still_on_line(bike, r))
        return;
    int first = t[1] - t[0], two = t[2] - t[0];
    line->tested = std::min(line->tested + 1, 65535);
    line->best_first = std::min(line->best_first, first);
    line->best_two = std::min(line->best_two, two);
    line->sum_first = saturated_add(line->sum_first, first);
    line->sum_two = saturated_add(line->sum_two, two);
}

// The bike was stopped or touched the ground with more than its wheels: the
// lines it rode are charged with a cancel once, and forgotten.
void cancel_lines(Bike *bike, const RobotRider &r, const GateProgress &p, int now)
{
    bike->settled = 2;
    if (r.personality == 0)
        return;
    int seg = running_segment(p.position);
    if (LineSlot *l = find_line(seg, driven_line(bike, seg)))
        l->cancelled = std::min(l->cancelled + 1, 65535);
    int last = p.position - 1;
    if (last >= 0 && gate_time(p, last) >= 0 && now - gate_time(p, last) < 128) {
        int earlier = running_segment(last);
        if (LineSlot *l = find_line(earlier, driven_line(bike, earlier)))
            l->cancelled = std::min(l->cancelled + 1, 65535);
    }
    clear_driven_lines(bike);
}

// A teacher's point is drawn a fifth of the way from the line towards the
// middle of the line a point either side of it: a corner taken a little
// tighter with every race the lines are learned in. Only the speeds would get
// quicker otherwise, for a line recorded where the teacher's points were never
// leaves the path the lines through the gates first laid. Drawn harder (a
// third) or over more points, the lines cut in over jump faces and tape.
void straighten(LinePoint &point, const Bike *bike, const RobotRider &r)
{
    constexpr double pull = 0.2;
    const BikeArray &a = robot_points(bike);
    if (a.count < 3)
        return;
    const LinePoint *p = array_points(a);
    double q = line_place(bike, r.point_index);
    Vec3 here = point_on_line(p, a.count, q);
    Vec3 middle = (point_on_line(p, a.count, q - 1) + point_on_line(p, a.count, q + 1)) * 0.5;
    point.position[0] += static_cast<float>(pull * (middle.x - here.x));
    point.position[2] += static_cast<float>(pull * (middle.z - here.z));
}

// A teacher records the line it rode, drawn in as above, rather than its own
// track: a robot wanders a little about its points, and a robot following
// that wandering wandered more, until it fell. The speed is the line's, raised
// by the push where the teacher kept up with it: never the speed it reached
// alone, which lags the line's (slower than the line on every rise, faster
// into every corner).
void teach_point(LinePoint &point, const Bike *bike, const RobotRider &r)
{
    std::copy(r.line_position, r.line_position + 3, point.position);
    straighten(point, bike, r);
    float push = robot_teaching.push;
    point.speed = std::max(r.line_speed, push * std::min(r.line_speed, point.speed));
}

// Whether `point` lies on from the recording's last one, the way the
// recording runs (the way the bike rides, at its start). Where a new line is
// joined on, a teacher's place on its points can step back a little; a line
// with that step in it sends a robot put back there the wrong way.
bool runs_on(const BikeArray &a, const LinePoint &point, Vec3 velocity)
{
    if (a.count == 0)
        return true;
    const LinePoint *p = array_points(a);
    const float *last = p[a.count - 1].position;
    Vec3 way = a.count > 1 ? vec3(last) - vec3(p[a.count - 2].position) : velocity;
    return (point.position[0] - last[0]) * way.x + (point.position[2] - last[2]) * way.z > 0;
}

void record_point(Bike *bike, const RobotRider &r, const GateProgress &p)
{
    dBodyID frame = bike->bodies[body_frame];
    LinePoint point;
    store(body_position(frame), point.position);
    point.speed = bike_speed(bike);
    BikeArray &a = recording(bike, running_segment(p.position));
    // A teacher that rides no faster than its points (the novices') keeps
    // its own ride, at the pace it reached: the novices' lines stay slow.
    if (teaches(bike->slot) && robot_teaching.push > 1 && r.line_speed > 0) {
        teach_point(point, bike, r);
        if (!runs_on(a, point, body_velocity(frame)))
            return;
    }
    if (bike->wheels[wheel_front].load <= 0 && bike->wheels[wheel_rear].load <= 0)
        point.speed = -point.speed;
    point.lean = bike_lean_angle(frame);
    push_point(a, point);
}

// A recording of a ride along the course: not one that jumps from place to
// place between two points a quarter second apart (a lift by the marshal),
// nor one that strays as far from the course as the marshal lets a robot
// go. Such a line, a robot's ride back from far off the course with a lift
// in it, was once learned, and the robots that followed it fell.
bool along_the_course(const LinePoint *points, int count)
{
    constexpr double longest_step = 30; // feet: 120 ft/s
    for (int i = 0; i < count; i++) {
        const float *p = points[i].position;
        if (distance_from_course(p[0], p[2]) > marshal_distance)
            return false;
        if (i > 0 && std::hypot(p[0] - points[i - 1].position[0], p[2] - points[i - 1].position[2]) > longest_step)
            return false;
    }
    return true;
}
} // namespace

LearnResult submit_line(int segment, const LinePoint *points, int count, bool spoiled, int t0, int t1, int t2)
{
    LineSlot *lines = segment_lines(segment);
    int table_segment = fold_segment(segment);
    if (!lines || count == 0 || spoiled) {
        debug_log("auto pilot: %d canceled\n", table_segment);
        return learn_cancelled;
    }
    if (!along_the_course(points, count)) {
        debug_log("auto pilot: %d rejected (off the course)\n", table_segment);
        return learn_cancelled;
    }
    for (int i = 0; i < lines_per_segment; i++)
        if (same_line(lines[i], points, count)) {
            debug_log("auto pilot: %d rejected (duplicate)\n", table_segment);
            return learn_duplicate;
        }
    int i = slot_to_replace(lines);
    LineSlot &s = lines[std::max(i, 0)];
    long long g = expected_line_time(s);
    if (i < 0 || g < 1.25 * (t2 - t0)) {
        debug_log("auto pilot: %d rejected (too slow)\n", table_segment);
        return learn_too_slow;
    }
    if (app.flags.debug && s.point_count > 0) {
        int runs = std::max(s.tested, 1);
        log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", i,
                   s.learned_first / 128.0, s.learned_two / 128.0, s.tested, s.cancelled, s.sum_first / 128.0 / runs,
                   s.sum_two / 128.0 / runs, (t1 - t0) / 128.0, (t2 - t0) / 128.0);
    }
    store_line(&s, points, count, t1 - t0, t2 - t0);
    return learn_stored;
}

void gate_bookkeeping(int slot, int before, int now)
{
    RaceSlot &rs = race.slots[slot];
    Bike *bike = rs.bike;
    RobotRider &r = robot_rider(slot);
    const GateProgress &p = rs.gates;
    bool learner = records_lines(slot, r.personality);
    if (p.position != before && learner && bike->settled != 0)
        r.spoiled[running_segment(before) & 1] = true;
    if (bike->settled == 1)
        cancel_lines(bike, r, p, now);
    if (p.position != before + 1 || !is_switch_point(before) || gate_time(p, before) != now)
        return; // not the next switch point passed in order
    int q[3] = {}, t[3] = {};
    bool complete = last_three_switches(p, before, q, t);
    int begun = running_segment(q[0] + 1);
    if (complete && learner) {
        BikeArray &a = recording(bike, begun);
        submit_line(begun, array_points(a), a.count, r.spoiled[begun & 1], t[0], t[1], t[2]);
    }
    if (complete && r.personality != 0)
        credit_line(bike, r, begun, t); // a teaching robot's lines are judged too
    if (learner) {
        int now_begins = running_segment(p.position);
        clear_points(recording(bike, now_begins));
        r.spoiled[now_begins & 1] = false;
        // A teacher that scraped a peg or slowed to a crawl and rode on has
        // spoiled the segment it did so in, not the rest of its race: only a
        // reset would clear the flag, and a teacher that never fell taught
        // nothing past its first touch (most segments of a course learned
        // no line at all).
        if (teaches(slot) && bike->settled == 2 && !bike_crashed(bike))
            bike->settled = 0;
    }
}

void learn_after_gates(int slot, int tick)
{
    if (track_gates.checkpoint_count == 0 || line_tables.segment_count == 0)
        return;
    RaceSlot &rs = race.slots[slot];
    if (!rs.bike || (race.online && rs.kind != slot_local) || rs.kind == slot_replayed)
        return;
    RobotRider &r = robot_rider(slot);
    int before = r.seen_position;
    r.seen_position = rs.gates.position;
    if (rs.gates.position != before || rs.bike->settled == 1)
        gate_bookkeeping(slot, before, tick);
    // Standing on the grid is no part of any line.
    if (records_lines(slot, r.personality) && tick % 32 == 0 && tick >= race.start_tick)
        record_point(rs.bike, r, rs.gates);
}

void robots_after_tick()
{
    for (int slot = 0; slot < slot_count; slot++)
        learn_after_gates(slot, race.tick - 1);
}
