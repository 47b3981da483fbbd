/*
 * Turns throttle, clutch, gear and brake controls into torques on the bike's bodies and axle
 * joints. drive_line lets auto_shift settle the gear, takes the engine's torque from the tables,
 * and passes a clutch torque between rear wheel and frame while the engine feels its reaction.
 * Engine speed and the clutch reference angle carry over from tick to tick. apply_brakes works
 * apart from this, through the axle motors. Both must run before the physics step they are meant
 * to affect.
 */
#include "sim/engine.h"

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "sim/bike.h"
#include "sim/step_body.h"

float table_torque(const BikeModel &model, float rpm, float throttle)
{
    // The tables have one entry per 500 rpm: 1750 rpm gives 3.5, halfway between entries 3 and 4.
    // Negative speeds read entry 0.
    float x = std::clamp(rpm * 0.002f, 0.0f, static_cast<float>(torque_table_size - 1));
    int i = static_cast<int>(std::floor(x));
    float t = x - i;
    int j = std::min(i + 1, torque_table_size - 1);
    const float *c = model.closed_throttle_torque, *o = model.full_throttle_torque;
    float closed = c[i] + (c[j] - c[i]) * t;
    float open = o[i] + (o[j] - o[i]) * t;
    return closed + (open - closed) * throttle;
}

float engine_rpm(const Bike *bike)
{
    return bike->drive.engine_speed * rad_per_s_to_rpm;
}

// The drive is cut while the front wheel is up and the bike is not already
// pitching forward again; engine braking still acts.
static bool wheelie_stop(const Bike *bike)
{
    if (!(bike->aids & aid_wheelie_drive_cut))
        return false;
    // With both wheels off the ground this is a jump, not a wheelie, and the drive stays.
    if (bike->wheels[wheel_front].load > 0 || bike->wheels[wheel_rear].load <= 0)
        return false;
    dVector3 w;
    dBodyVectorFromWorld(bike->bodies[body_frame], dBodyGetAngularVel(bike->bodies[body_frame])[0],
                         dBodyGetAngularVel(bike->bodies[body_frame])[1],
                         dBodyGetAngularVel(bike->bodies[body_frame])[2], w);
    return w[0] > -1.0 / 32;
}

float engine_torque(const Bike *bike)
{
    float t = table_torque(bike->model, engine_rpm(bike), bike->controls.throttle);
    if (t > 0 && wheelie_stop(bike))
        return 0;
    return t;
}

static int existing_gear(const BikeModel &m, int g)
{
    g = std::clamp(g, 0, max_gears - 1);
    // A ratio of zero or less marks a gear the model lacks, so shifting up from the top gear lands
    // back on it. Gear 0 is returned unchecked, yet drive_line divides by its ratio.
    while (g > 0 && m.gear_ratios[g] <= 0)
        g--;
    return g;
}

void shift_gear(Bike *bike, int input)
{
    if (bike_crashed(bike) || input == bike->controls.last_shift_input || input < -1 || input > 1)
        return;
    bike->controls.last_shift_input = input;
    bike->controls.gear = existing_gear(bike->model, bike->controls.gear + input);
}

void set_gear(Bike *bike, int gear)
{
    bike->controls.gear = existing_gear(bike->model, gear);
}

float overall_ratio(const Bike *bike)
{
    return bike->model.primary_reduction * bike->model.gear_ratios[bike->controls.gear] * bike->drive.final_drive;
}

static double rear_wheel_rate(const Bike *bike)
{
    return dJointGetHingeAngleRate(bike->joints[joint_rear_axle]);
}

static float slip_speed(const WheelContact &w)
{
    return static_cast<float>(length(vec3(w.slip_velocity)));
}

void auto_shift(Bike *bike, int tick)
{
    if (!(bike->aids & aid_auto_shift) || tick % 32 != 0)
        return;
    // Only with weight on the rear wheel and the tyre gripping: a spinning
    // or hopping wheel says nothing about the road speed.
    if (dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]) >= -0.01)
        return;
    const WheelContact &rear = bike->wheels[wheel_rear];
    if (rear.load > 0 && slip_speed(rear) > 2)
        return;
    const BikeModel &m = bike->model;
    int g = bike->controls.gear;
    // The engine speed the wheel would give with the clutch locked, so a slipping clutch cannot
    // cause a shift. Both tests below use this value, taken in the old gear.
    double r =
        m.gear_ratios[g] * m.primary_reduction * bike->drive.final_drive * rear_wheel_rate(bike) * rad_per_s_to_rpm;
    if (r < m.shift_down_rpm)
        g = existing_gear(m, g - 1);
    if (r > m.shift_up_rpm)
        g = existing_gear(m, g + 1);
    bike->controls.gear = g;
}

float clutch_engagement_at(float rpm, float auto_clutch_rpm, float lever)
{
    // The lever can only open the clutch further: with auto_clutch_rpm at 1500, 2500 rpm allows
    // 0.5, but a lever at 0.3 gives 0.3.
    if (rpm <= auto_clutch_rpm + 2000)
        return std::min(std::clamp((rpm - auto_clutch_rpm) / 2000, 0.0f, 1.0f), lever);
    return lever;
}

static double wrap_angle(double a)
{
    // The hinge angle jumps by a full turn as the wheel rolls; the remainder, within half a turn
    // either way, hides that jump from the clutch spring.
    return std::remainder(a, 2 * M_PI);
}

void drive_line(Bike *bike, int tick)
{
    auto_shift(bike, tick);
    DriveLine &d = bike->drive;
    float lever = bike->controls.clutch;
    double g = overall_ratio(bike);
    double wheel_speed = rear_wheel_rate(bike);
    double wheel_angle = dJointGetHingeAngle(bike->joints[joint_rear_axle]);
    double te = engine_torque(bike);
    double e = wrap_angle(d.clutch_reference_angle - wheel_angle);
    double q = clutch_engagement_at(engine_rpm(bike), bike->stability.auto_clutch_rpm, lever);
    double damping = clampd((d.engine_speed - g * wheel_speed) * bike->model.clutch_damping, -500, 500);
    double c = bike->model.clutch_stiffness * e + damping;
    // The automatic clutch never opens for engine braking.
    if (c < 0)
        q = lever;
    c = clampd(c, -1000000, 1000000);
    // The spring can wind up 45 degrees when fully engaged and 22.5 at half. Past that the
    // reference angle is dragged along with the wheel, which is the clutch slipping; with the
    // clutch open no wind-up is kept.
    double slip = q * M_PI / 4;
    if (e > slip)
        d.clutch_reference_angle = static_cast<float>(wheel_angle + slip);
    else if (e < -slip)
        d.clutch_reference_angle = static_cast<float>(wheel_angle - slip);
    double t = q * q * c;
    dBodyAddRelTorque(bike->bodies[body_rear_wheel], -t, 0, 0);
    dBodyAddRelTorque(bike->bodies[body_frame], t, 0, 0);
    // The engine feels the wheel torque divided by the ratio: 200 at a ratio of 10 takes 20 from
    // it. The angle below then advances with the new engine speed, at wheel scale.
    d.engine_speed = static_cast<float>(d.engine_speed + tick_seconds * (te - t / g) / d.engine_inertia);
    d.clutch_reference_angle =
        static_cast<float>(wrap_angle(d.clutch_reference_angle + tick_seconds * d.engine_speed / g));
}

static void hold_axle(dJointID axle, double torque)
{
    // The motor aims for zero axle speed with at most this torque. Joint settings persist, so a
    // released brake must still write its 0.
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

void apply_brakes(Bike *bike)
{
    const WheelContact &front = bike->wheels[wheel_front], &rear = bike->wheels[wheel_rear];
    double f = bike->stability.front_brake_torque * bike->controls.front_brake;
    if ((bike->aids & aid_front_antilock) && front.load > 0 && slip_speed(front) > 2)
        f = 0;
    // Front wheel loaded and rear one up means the bike is tipping over its front wheel, so the
    // front brake lets go.
    if ((bike->aids & aid_wheelie_brake_release) && front.load > 0 && rear.load <= 0)
        f = 0;
    hold_axle(bike->joints[joint_front_axle], f);
    double r = bike->stability.rear_brake_torque * bike->controls.rear_brake;
    if ((bike->aids & aid_rear_antilock) && rear.load > 0 && slip_speed(rear) > 2)
        r = 0;
    hold_axle(bike->joints[joint_rear_axle], r);
}
