/*
 * Decides when the rider comes off the bike and leads him back. detect_crash asks rider_thrown,
 * whose limits landing_factor scales. From then on the crash timer drives crash_recovery: it
 * stands still while the rider moves fast and is tied to the bars, and counts down once he is
 * slow. Its value picks the phase: tethers tightening around his riding place, a foot stepping to
 * its peg, then re-attachment at zero.
 */
#include "sim/crash.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/collision.h"
#include "sim/step_body.h"

float landing_factor(const Bike *bike, int tick)
{
    if (bike->airborne_since > bike->landed_at)
        return 1.5f;
    // Air time counts from 0 at 0.559 s up to 1 at about 0.685 s; the fade below is 1 until 0.125
    // s after landing and 0 from 0.25 s. A flight of 0.622 s, looked at 0.1875 s after landing,
    // gives 0.5 for both, so the factor is 1.375.
    double air = clampd(((bike->landed_at - bike->airborne_since) * tick_seconds - 0.559) * 7.9365087, 0, 1);
    double since = (tick - bike->landed_at) * tick_seconds;
    double fade = clampd((since - 0.25) * -8, 0, 1);
    return static_cast<float>(1.5 - 0.5 * fade * air);
}

bool rider_thrown(const Bike *bike, int tick)
{
    double factor = landing_factor(bike, tick);
    dBodyID rider = bike->bodies[body_rider], frame = bike->bodies[body_frame];
    Vec3 v = body_velocity(rider);
    Vec3 relative = v - body_point_velocity(frame, body_position(rider));
    if (length_squared(relative) > (31 * factor) * (31 * factor))
        return true;
    // The slot is read as the velocity of four ticks ago, so this tick's must not have been stored
    // yet. With the 32 added, steady motion counts as 32 and a fall at that acceleration as
    // nothing.
    Vec3 before = vec3(bike->rider_velocity_ring[tick & 3]);
    Vec3 felt = (v - before) * (1 / (4 * tick_seconds)) + Vec3{0, 32, 0};
    return length_squared(felt) > (1376 * factor) * (1376 * factor);
}

void detect_crash(Bike *bike, int tick)
{
    if (bike_crashed(bike) || (bike->aids & aid_arcade))
        return;
    if (rider_thrown(bike, tick))
        crash_bike(bike);
}

bool add_tether(dBodyID a, Vec3 pa, dBodyID b, Vec3 pb, double slack)
{
    Vec3 wa = body_point(a, pa), wb = body_point(b, pb);
    Vec3 n = wb - wa;
    double d = length(n);
    // With slack at zero or more, this return also keeps a zero-length normal from reaching the
    // contact.
    if (d <= slack)
        return false;
    // The unnormalised normal: its length is the distance.
    add_spring_contact(a, b, wa, n, d - slack, 5000, 500);
    return true;
}

// While the fallen rider slides he stays tied to the bars, and his shape
// meets the bike's.
static void keep_near_bike(Bike *bike)
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider], bars = bike->bodies[body_steering];
    double arm = 0.875 * (m.upper_arm_length + m.forearm_length);
    add_tether(bars, vec3(m.left_grip), rider, vec3(m.left_shoulder), arm);
    add_tether(bars, vec3(m.right_grip), rider, vec3(m.right_shoulder), arm);
    if (bike->crash_timer > 511)
        add_tether(bars, {0, m.right_grip[1], m.right_grip[2] + 10.0}, rider, {0, m.right_hip[1], m.right_hip[2]}, 8);
    CollisionShape *own = bike->resources.shapes[body_rider];
    BodyPose pose = body_pose(rider);
    for (int part : {body_frame, body_steering})
        shape_against_shape(own, rider, pose, bike->resources.shapes[part], bike->bodies[part],
                            body_pose(bike->bodies[part]), collide_joint);
}

static void pull_back_on(Bike *bike)
{
    const BikeModel &m = bike->model;
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    Vec3 d = model_offset(m.rider_position, m.frame_position);
    // Slack is 5 at timer 512, 2.5 at 320 and 0 from 128 down. The three points form a triangle,
    // so the tethers turn him upright with the frame as well as pulling him into place.
    double slack = 5 * clampd((bike->crash_timer - 128) / 384.0, 0, 1);
    add_tether(frame, d, rider, {0, 0, 0}, slack);
    add_tether(frame, d + Vec3{-5, 10, 0}, rider, {-5, 10, 0}, slack);
    add_tether(frame, d + Vec3{5, 10, 0}, rider, {5, 10, 0}, slack);
}

// The foot on the side the bike leans to goes back towards its peg.
static void step_onto_peg(Bike *bike)
{
    float lean = bike_lean_angle(bike->bodies[body_frame]);
    int side = lean < 0 ? 0 : 1;
    const float *peg = side == 0 ? bike->model.left_peg : bike->model.right_peg;
    Vec3 target = body_point(bike->bodies[body_frame], {peg[0], peg[1] + 3.0, peg[2] + 1.0});
    FootPoint &foot = bike->feet[side];
    Vec3 v = (target - vec3(foot.position)) * 32;
    double l = length(v);
    // Farther than 1/32 from the target the foot moves at speed 4; nearer it slows in proportion,
    // to 2 at 1/64.
    if (l > 1)
        v = v * (1 / l);
    store(v * 4, foot.velocity);
}

void crash_recovery(Bike *bike)
{
    if (!bike_crashed(bike))
        return;
    if (length_squared(body_velocity(bike->bodies[body_rider])) >= 4)
        keep_near_bike(bike);
    else
        bike->crash_timer--;
    if (bike->crash_timer > 0 && bike->crash_timer < crash_rest_timer)
        pull_back_on(bike);
    if (bike->crash_timer > 0 && bike->crash_timer < 320)
        step_onto_peg(bike);
    if (bike->crash_timer == 0)
        reattach_rider(bike);
}
