/*
 * Runs one bike through one tick: timers and crash state first, then the rider, suspension,
 * steering, drive and brakes, each adding forces for the next world step. The controls are altered
 * for a while on the way and put back before the end. A nearly inactive bike gets only its foot
 * points moved. The crash code reaches the ground through a hook and a pointer set here.
 */
#include "sim/step.h"

#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/crash.h"
#include "sim/engine.h"
#include "sim/figure.h"
#include "sim/rider.h"
#include "sim/steering.h"
#include "sim/step_body.h"
#include "sim/suspension.h"
#include "sim/world.h"

// The hook receives only the bike, so the ground has to be kept here; it must outlive the hook or
// be cleared with a null.
static const Terrain *crash_ground;

static void place_crash_feet(Bike *bike)
{
    if (!crash_ground)
        return;
    FootPlacement f = place_feet(bike, *crash_ground);
    store(f.foot[0], bike->feet[0].position);
    store(f.foot[1], bike->feet[1].position);
}

void init_bike_step(const Terrain *ground)
{
    crash_ground = ground;
    bike_seams.place_crash_feet = ground ? place_crash_feet : nullptr;
}

int step_tick()
{
    return current_race_tick();
}

int step_start_tick()
{
    return seams.race_start_tick ? seams.race_start_tick() : 0;
}

static void settle(Bike *bike, int tick)
{
    if (!bike->settled && (tick - step_start_tick()) * tick_seconds > 2 && bike_speed(bike) < 5)
        bike->settled = 1;
}

static void track_airborne(Bike *bike, int tick)
{
    // The order of the two ticks holds the state: landed_at before airborne_since means in flight.
    // Airborne at 300 and touching at 360 sets landed_at to 360, which allows the next flight. A
    // flight starts counting only once the frame descends.
    bool touching = bike->wheels[wheel_front].load > 0 || bike->wheels[wheel_rear].load > 0;
    if (touching) {
        if (bike->landed_at < bike->airborne_since)
            bike->landed_at = tick;
    } else if (dBodyGetLinearVel(bike->bodies[body_frame])[1] < 0 && bike->airborne_since <= bike->landed_at) {
        bike->airborne_since = tick;
    }
}

void cancel_joint_forces(Bike *bike)
{
    dBodyID frame = bike->bodies[body_frame];
    Vec3 p = body_position(frame);
    // Forces between the bike's own bodies should sum to zero. What is left over, with its moment
    // about the frame's position, is applied in reverse to the frame. One joint lacking a body
    // drops the whole correction, as nothing has been applied yet.
    Vec3 force{0, 0, 0}, moment{0, 0, 0};
    for (int i = 0; i < bike_joint_count; i++) {
        dJointID j = bike->joints[i];
        dBodyID b1 = dJointGetBody(j, 0), b2 = dJointGetBody(j, 1);
        if (!b1 || !b2)
            return;
        const dJointFeedback &f = bike->feedback[i];
        Vec3 f1 = vec3(f.f1), f2 = vec3(f.f2);
        force = force + f1 + f2;
        moment = moment + vec3(f.t1) + vec3(f.t2) + cross(body_position(b1) - p, f1) + cross(body_position(b2) - p, f2);
    }
    dBodyAddForce(frame, -force.x, -force.y, -force.z);
    dBodyAddTorque(frame, -moment.x, -moment.y, -moment.z);
}

static void steer(Bike *bike, const Terrain &t)
{
    if (!(bike->aids & aid_arcade))
        steer_normal(bike, t);
    else if (!bike_crashed(bike))
        steer_arcade(bike, t);
}

void bike_step(Bike *bike, const Terrain &t)
{
    int tick = step_tick();
    if (bike->activity <= 0.25f) {
        move_foot_points(bike, t);
        return;
    }
    settle(bike, tick);
    // Counted down before steer, which reads it to limit the aids.
    bike->contact_timer = bike->contact_timer > 1 ? bike->contact_timer - 1 : 0;
    track_airborne(bike, tick);
    detect_crash(bike, tick);
    crash_recovery(bike);

    // Dab and back up change sit and brakes for this step only.
    BikeControls saved = bike->controls;
    // Must precede the brakes, which work from the changed controls.
    dab_and_back_up(bike, tick, step_start_tick());
    rider_holding_springs(bike);
    apply_fork(bike);
    apply_shock(bike);
    steer(bike, t);
    drive_line(bike, tick);
    apply_brakes(bike);
    steering_damping(bike);
    if (tick > 1 && !bike_crashed(bike))
        cancel_joint_forces(bike);
    dab_support(bike, t);
    bike->controls.sit = saved.sit;
    bike->controls.front_brake = saved.front_brake;
    bike->controls.rear_brake = saved.rear_brake;
    move_foot_points(bike, t);
    // Keeps the last four ticks: tick 5 overwrites entry 1.
    store(body_velocity(bike->bodies[body_rider]), bike->rider_velocity_ring[tick & 3]);
}

static bool finite(const dReal *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

bool bike_state_finite(const Bike *bike)
{
    for (dBodyID b : bike->bodies) {
        if (!finite(dBodyGetPosition(b), 3) || !finite(dBodyGetRotation(b), 12) || !finite(dBodyGetLinearVel(b), 3) ||
            !finite(dBodyGetAngularVel(b), 3))
            return false;
    }
    // These two live outside the bodies, so the loop above cannot catch them.
    return std::isfinite(bike->drive.engine_speed) && std::isfinite(bike->drive.clutch_reference_angle);
}
