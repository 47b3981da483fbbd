// A marshal for the robots. A robot that left the course (a crash behind the
// hay bales, a missed turn) finds its way back by its recovery, slowly, and
// now and then not at all: it pushes at a bale between it and its line. Past
// 8 s far off the course it is lifted back to the last gate it passed, as a
// marshal would, and picks its line up from there.
#include <algorithm>
#include <cmath>

#include "race/race.h"
#include "robots/robot.h"
#include "sim/bike.h"
#include "sim/step_body.h"
#include "track/gates.h"
#include "track/terrain.h"

namespace
{
constexpr int marshal_ticks = 8 * 128;
constexpr int marshal_look = 16; // ticks between looks
// Gates are seconds apart: this long without one, a robot is stuck (two
// tangled in a rut, one circling in its recovery) even on the course.
constexpr int stuck_ticks = 30 * 128;
constexpr float rejoin_ahead = 20; // feet to the first line point taken after a lift
// The line of the segment the robot is in now, joined at the first point well
// ahead of the gate it was put back at. The segment's line may start behind
// the gate, and then the points joining it lead backwards from the bike: a
// point among those would send the robot back the way it came (and round
// again, for ever), so the point taken lies ahead and runs the bike's way.
void rejoin_line(int slot)
{
    Bike *bike = race.slots[slot].bike;
    RobotRider &r = robot_rider(slot);
    BikeArray &a = robot_points(bike);
    clear_points(a);
    r.point_index = 0;
    r.next_segment = running_segment_of(race.slots[slot].gates.position);
    Vec3 at = body_position(bike->bodies[body_frame]);
    Vec3 forward = body_axis(bike->bodies[body_frame], 0, 0, -1);
    auto away = [&](int i) {
        const LinePoint *p = array_points(a);
        return std::hypot(p[i].position[0] - at.x, p[i].position[2] - at.z);
    };
    // Put back near the end of a segment, its line may end before the point
    // to make for: the next segment's is joined on.
    for (int k = 0; k < 3 && (a.count == 0 || away(a.count - 1) < 2 * rejoin_ahead); k++) {
        int before = a.count;
        pick_and_join(slot);
        if (a.count == before)
            break;
    }
    const LinePoint *p = array_points(a);
    auto onwards = [&](int i) {
        double ahead = (p[i].position[0] - at.x) * forward.x + (p[i].position[2] - at.z) * forward.z;
        double run = (p[i + 1].position[0] - p[i].position[0]) * forward.x +
                     (p[i + 1].position[2] - p[i].position[2]) * forward.z;
        return ahead > 0 && run > 0;
    };
    int best = -1;
    for (int i = 0; i + 1 < a.count; i++)
        if (away(i) >= rejoin_ahead && onwards(i) && (best < 0 || away(i) < away(best)))
            best = i;
    if (best < 0) { // no point runs the bike's way: the nearest well ahead
        int nearest = 0;
        for (int i = 0; i < a.count; i++)
            if (away(i) < away(nearest))
                nearest = i;
        best = nearest;
        while (best + 1 < a.count && away(best) < rejoin_ahead)
            best++;
    }
    r.point_index = best;
}
} // namespace

void marshal_robot(int slot)
{
    Bike *bike = race.slots[slot].bike;
    // Only on a course: without gates there is nowhere to put a robot back.
    if (!bike || race.tick % marshal_look != 0 || track_gates.checkpoint_count == 0 || !terrain.heights)
        return;
    RobotRider &r = robot_rider(slot);
    const GateProgress &gates = race.slots[slot].gates;
    bool racing = race.tick > race.start_tick && !gates.finished;
    Vec3 p = body_position(bike->bodies[body_frame]);
    bool away = racing && distance_from_course(static_cast<float>(p.x), static_cast<float>(p.z)) > marshal_distance;
    r.off_course_ticks = away ? r.off_course_ticks + marshal_look : 0;
    int moved =
        std::max({race.start_tick, r.lifted_tick, gates.position > 0 ? gate_time(gates, gates.position - 1) : 0});
    bool stuck = racing && race.tick - moved > stuck_ticks;
    if (r.off_course_ticks < marshal_ticks && !stuck)
        return;
    put_back_on_course(slot, stuck ? "was stuck" : "was stranded off the course");
    r.lifted_tick = race.tick;
    rejoin_line(slot);
    r.recovery = 0;
    r.progress_tick = race.tick;
    r.off_course_ticks = 0;
    r.spoiled[0] = r.spoiled[1] = true; // a lap with a lift in it teaches nothing
}
