// Placing, resetting and switching a bike's simulation on and off.
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "sim/bike.h"

// Puts a bike's ODE bodies into a known pose and decides whether they are simulated. A reset lays
// the bodies out at their rest places with no rotation, after which the bike can be turned about
// the world origin and then shifted to its spot, in that order. The activity level, from 1 down to
// 0, governs simulation: above 0.25 the bike counts as active, at or below it the fade disables
// its bodies. A crash frees the rider by detaching his mount joint, and reattaching puts him back
// on the frame.
static void zero_motion(dBodyID body)
{
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

void reattach_rider(Bike *bike)
{
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    const float *r = bike->model.rider_position, *f = bike->model.frame_position;
    dVector3 p;
    // Both model positions are in the unrotated rest frame, so their difference is the rider's
    // offset in the frame body's own axes, and this works with the frame in whatever pose it has
    // now.
    dBodyGetRelPointPos(frame, r[0] - f[0], r[1] - f[1], r[2] - f[2], p);
    dBodySetPosition(rider, p[0], p[1], p[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // The mount keeps the anchor and axes it had in each body's axes, so the
    // rider must stand at his rest place on the frame when it takes hold.
    dJointAttach(bike->joints[joint_rider_mount], rider, frame);
}

void reset_bike(Bike *bike)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    for (int i = 0; i < bike_body_count; i++) {
        const float *p = bike_body_rest_position(bike, i);
        dBodySetPosition(bike->bodies[i], p[0], p[1], p[2]);
        dBodySetRotation(bike->bodies[i], identity);
        zero_motion(bike->bodies[i]);
    }
    bike->controls = {};
    bike->drive.clutch_reference_angle = 0;
    bike->drive.engine_speed = 0;
    bike->settled = 0;
    bike->airborne_since = 0;
    bike->landed_at = 0;
    bike->crash_timer = 0;
    bike->crash_count = 0;
    memset(bike->feet, 0, sizeof bike->feet);
    memset(bike->rider_velocity_ring, 0, sizeof bike->rider_velocity_ring);
    bike->finished = 0;
    bike->contact_timer = 0;
    bike->front_limit = 0;
    memset(bike->robot_state, 0, sizeof bike->robot_state);
    bike->landing_multiplier = 1;
    bike->activity = 1;
    bike->robot_markers[0] = -1;
    bike->robot_markers[1] = -1;
    bike->robot_markers[2] = -1000000;
    // Negative means no contact yet; the collision code records a first contact tick only while
    // this field is below zero.
    bike->last_bike_contact_tick = -1;
    bike->first_bike_contact_tick = -1;

    reattach_rider(bike);

    memset(bike->feedback, 0, sizeof bike->feedback);
    memset(bike->roost, 0, sizeof bike->roost);
    for (WheelContact &w : bike->wheels) {
        w.load = 0;
        w.roost_carry = 0;
        memset(&w.feedback, 0, sizeof w.feedback);
    }
}

// Turns about the world origin, not the bike's centre, and replaces each body's rotation instead
// of adding to it. It therefore suits a bike fresh from reset_bike, before move_bike; velocities
// are left unturned.
void rotate_bike(Bike *bike, float x, float y, float z, float angle)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, x, y, z, angle);
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dVector3 turned;
        // The position pointer refers to the body's own storage, so the product goes to a separate
        // vector.
        dMultiply0_331(turned, r, p);
        dBodySetRotation(body, r);
        dBodySetPosition(body, turned[0], turned[1], turned[2]);
    }
}

void move_bike(Bike *bike, float dx, float dy, float dz)
{
    for (dBodyID body : bike->bodies) {
        const dReal *p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Forces added while a bike was not stepped must not all land in its first
// step back, or it would jump.
static void clear_if_inactive(Bike *bike)
{
    if (bike->activity > 0.25f)
        return;
    for (dBodyID body : bike->bodies) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
}

void activate_bike(Bike *bike)
{
    // Must come before the new level is set, because the check reads the old one.
    clear_if_inactive(bike);
    bike->activity = 1;
    for (dBodyID body : bike->bodies)
        dBodyEnable(body);
}

static void deactivate_to(Bike *bike, float level)
{
    clear_if_inactive(bike);
    bike->activity = level;
    for (dBodyID body : bike->bodies)
        dBodyDisable(body);
}

void deactivate_bike(Bike *bike)
{
    deactivate_to(bike, 0);
}

void toggle_bike_activity(Bike *bike)
{
    // A hit bike is simulated for 0.75 s, then rests at 0.25 for another
    // 0.25 s during which a further hit keeps it posed.
    if (bike->activity == 0)
        activate_bike(bike);
    else if (bike->activity > 0 && bike->activity <= 0.25f)
        deactivate_to(bike, 0.25f);
}

void fade_out_bike(Bike *bike)
{
    if (bike->activity <= 0)
        return;
    bike->activity -= static_cast<float>(tick_seconds);
    if (bike->activity > 0.25f) {
        for (dBodyID body : bike->bodies)
            dBodyEnable(body);
    } else {
        for (dBodyID body : bike->bodies)
            dBodyDisable(body);
    }
    // toggle_bike_activity compares with exactly 0, so a negative remainder would match neither of
    // its branches.
    if (bike->activity < 0)
        bike->activity = 0;
}

bool bike_is_active(const Bike *bike)
{
    return bike->activity > 0.25f;
}

bool bike_crashed(const Bike *bike)
{
    return bike->crash_timer > 0;
}

void place_fallen_feet(Bike *bike)
{
    if (bike_seams.place_crash_feet) {
        bike_seams.place_crash_feet(bike);
    } else {
        // Without the rider figure the feet start on the pegs.
        const float *pegs[2] = {bike->model.left_peg, bike->model.right_peg};
        for (int i = 0; i < 2; i++) {
            dVector3 p;
            dBodyGetRelPointPos(bike->bodies[body_frame], pegs[i][0], pegs[i][1], pegs[i][2], p);
            for (int k = 0; k < 3; k++)
                bike->feet[i].position[k] = static_cast<float>(p[k]);
        }
    }
    for (FootPoint &foot : bike->feet) {
        dVector3 v;
        // Velocity of the rider's body at the foot's point, including the part due to his spin.
        dBodyGetPointVel(bike->bodies[body_rider], foot.position[0], foot.position[1], foot.position[2], v);
        for (int k = 0; k < 3; k++)
            foot.velocity[k] = static_cast<float>(v[k]);
    }
}

void crash_bike(Bike *bike)
{
    // Attaching to no bodies keeps the joint alive but idle, so reattach_rider can use it again.
    dJointAttach(bike->joints[joint_rider_mount], nullptr, nullptr);
    place_fallen_feet(bike);
    int old = bike->crash_count;
    bike->crash_count = old + 1;
    // Later crashes reuse the last delay: with four entries, old counts 0, 1, 2, 3, 4 pick entries
    // 0, 1, 2, 3, 3.
    bike->crash_timer = crash_rest_timer + crash_extra_delay[old < crash_delay_count - 1 ? old : crash_delay_count - 1];
}

float bike_speed(const Bike *bike)
{
    const dReal *v = dBodyGetLinearVel(bike->bodies[body_frame]);
    return static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}
