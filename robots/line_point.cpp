// The racing-line point ahead of a rider, which a fallen bike is turned
// towards: a robot's own points, else the fastest learned line of the
// rider's segment, a little past the point nearest to him.
#include <algorithm>

#include "race/race.h"
#include "robots/robot.h"
#include "sim/step_body.h"
#include "track/gates.h"

namespace
{
// Slot 0 to begin with; a later slot with points replaces the choice when
// the choice has none or learned a faster first segment.
const LineSlot *fastest_line(int segment)
{
    const LineSlot *lines = segment_lines(segment);
    const LineSlot *choice = &lines[0];
    for (int i = 1; i < lines_per_segment; i++)
        if (lines[i].point_count > 0 && (choice->point_count == 0 || lines[i].learned_first < choice->learned_first))
            choice = &lines[i];
    return choice;
}

int nearest_point(const LineSlot &line, Vec3 p)
{
    int best = 0;
    double best_d = 0;
    for (int i = 0; i < line.point_count; i++) {
        double d = length_squared(vec3(line.points[i].position) - p);
        if (i == 0 || d < best_d)
            best = i, best_d = d;
    }
    return best;
}

bool learned_point(Vec3 frame, int segment, int look_ahead, float out[3])
{
    const LineSlot *line = fastest_line(segment);
    if (look_ahead > 1 || line->point_count < 2)
        return false;
    int n = nearest_point(*line, frame);
    if (n == line->point_count - 1)
        return learned_point(frame, segment + 1, look_ahead + 1, out);
    int m = n + 4;
    const LinePoint *p = &line->points[n];
    if (m < line->point_count) {
        p = &line->points[m];
    } else {
        const LineSlot *next = fastest_line(segment + 1);
        if (next->point_count > 0)
            p = &next->points[std::min(m - line->point_count, next->point_count - 1)];
    }
    std::copy(p->position, p->position + 3, out);
    return true;
}
} // namespace

bool line_point_ahead(const Bike *bike, int look_ahead, float out[3])
{
    if (!bike || bike->slot < 0 || bike->slot >= slot_count)
        return false;
    const RobotRider *r = robot_of(bike);
    if (r && r->personality > 0) {
        const BikeArray &a = robot_points(bike);
        int i = std::max(r->point_index, 0);
        if (i >= a.count)
            return false;
        std::copy(array_points(a)[i].position, array_points(a)[i].position + 3, out);
        return true;
    }
    if (line_tables.segment_count == 0 || track_gates.checkpoint_count == 0)
        return false;
    int segment = gate_segment_index(race.slots[bike->slot].gates.position) + look_ahead;
    return learned_point(body_position(bike->bodies[body_frame]), segment, look_ahead, out);
}
