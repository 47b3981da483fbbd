/*
 * Copies the viewed bike's fork and swingarm joint readings into the next ring entry, or returns
 * without a sample when there is no such bike.
 */
#include "race/telemetry.h"

#include <ode/ode.h>

#include "core/console.h"
#include "race/race.h"
#include "sim/bike.h"

Telemetry telemetry;

void capture_telemetry()
{
    if (!console.suspension_graph)
        return;
    Bike *bike = slot_bike(app.viewed_slot);
    if (!bike)
        return;
    Telemetry &t = telemetry;
    // Also zeroes next and count, so two riders' samples never mix.
    if (t.slot != app.viewed_slot) {
        t = Telemetry{};
        t.slot = app.viewed_slot;
    }
    int i = t.next;
    t.fork_position[i] = (float)dJointGetSliderPosition(bike->joints[joint_fork]);
    t.fork_speed[i] = (float)dJointGetSliderPositionRate(bike->joints[joint_fork]);
    t.swingarm_angle[i] = (float)dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]);
    t.swingarm_speed[i] = (float)dJointGetHingeAngleRate(bike->joints[joint_swingarm_pivot]);
    // After entry 1023 comes 0, overwriting the oldest sample.
    t.next = (i + 1) % telemetry_samples;
    if (t.count < telemetry_samples)
        t.count++;
}
