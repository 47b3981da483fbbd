#include "sim/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "sim/bike.h"

static float clampf(float v, float lo, float hi)
{
    // NaN from an edited config file lands on the lower bound.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

static constexpr float degrees = static_cast<float>(M_PI / 180);

void set_leveling(Bike *bike, float v)
{
    bike->stability.leveling = clampf(v, 0, 100);
}
void set_roll_damping(Bike *bike, float v)
{
    bike->stability.roll_damping = clampf(v, 0, 100);
}
void set_roll_limit_angle(Bike *bike, float d)
{
    bike->stability.roll_limit_angle = clampf(d * degrees, 0, static_cast<float>(M_PI));
}
void set_roll_limit_factor(Bike *bike, float v)
{
    bike->stability.roll_limit_factor = clampf(v, 0, 64);
}
void set_steering_damping(Bike *bike, float v)
{
    bike->stability.steering_damping = clampf(v, 0, 100);
}
void set_steering_strength(Bike *bike, float v)
{
    bike->stability.steering_strength = clampf(v, 0, 100);
}
void set_max_steering_force(Bike *bike, float v)
{
    bike->stability.max_steering_force = clampf(v, 0, 1000);
}

static void set_aid(Bike *bike, unsigned bit, bool on)
{
    if (on)
        bike->aids |= bit;
    else
        bike->aids &= ~bit;
}

void set_arcade(Bike *bike, int yes, bool connected)
{
    set_aid(bike, aid_arcade, yes == 1 && !connected);
}
void set_front_antilock(Bike *bike, int yes)
{
    set_aid(bike, aid_front_antilock, yes == 1);
}
void set_rear_antilock(Bike *bike, int yes)
{
    set_aid(bike, aid_rear_antilock, yes == 1);
}
void set_stop_wheelies(Bike *bike, int bits)
{
    set_aid(bike, aid_wheelie_drive_cut, bits & 1);
    set_aid(bike, aid_wheelie_brake_release, bits & 2);
}
void set_auto_shift(Bike *bike, int yes)
{
    set_aid(bike, aid_auto_shift, yes == 1);
}
void set_auto_dab(Bike *bike, int yes)
{
    set_aid(bike, aid_auto_dab, yes == 1);
}
void set_auto_align(Bike *bike, int yes)
{
    set_aid(bike, aid_realign, yes == 1);
}
void set_direct_steering(Bike *bike, float v)
{
    bike->stability.direct_steering = clampf(v, 0, 1);
}
void set_slow_damping_speed(Bike *bike, float v)
{
    bike->stability.slow_damping_speed = clampf(v, 0, 100);
}
void set_slow_damping_factor(Bike *bike, float v)
{
    bike->stability.slow_damping_factor = clampf(v, 1, 10);
}
void set_land_damping_falloff(Bike *bike, float v)
{
    bike->stability.landing_damping_falloff = clampf(v, 0, 0.5f);
}
void set_land_damping_factor(Bike *bike, float v)
{
    bike->stability.landing_damping_factor = clampf(v, 1, 3);
}
void set_full_lock_speed(Bike *bike, float v)
{
    bike->stability.full_lock_speed = clampf(v, 1, 100);
}
void set_restricted_lock_speed(Bike *bike, float v)
{
    bike->stability.restricted_lock_speed = clampf(v, 1, 100);
}
void set_restricted_lock(Bike *bike, float d)
{
    bike->stability.restricted_lock_angle = clampf(d * degrees, 0, static_cast<float>(M_PI / 4));
}
void set_auto_clutch_rpms(Bike *bike, float v)
{
    bike->stability.auto_clutch_rpm = clampf(v, 0, 5000);
}
void set_front_brake_torque(Bike *bike, float v)
{
    bike->stability.front_brake_torque = clampf(v, 0, 500);
}
void set_rear_brake_torque(Bike *bike, float v)
{
    bike->stability.rear_brake_torque = clampf(v, 0, 500);
}
void set_max_dab_speed(Bike *bike, float mph)
{
    bike->stability.max_dab_speed = clampf(mph * 1.4666667f, 7, 100);
}

static float teeth(float model_teeth, float adjustment)
{
    return std::max(std::floor(model_teeth + clampf(adjustment, -2, 2)), 3.0f);
}

void set_sprockets(Bike *bike, float front_adjustment, float rear_adjustment)
{
    bike->drive.final_drive =
        teeth(bike->model.rear_sprocket, rear_adjustment) / teeth(bike->model.front_sprocket, front_adjustment);
}

// High-speed clickers scale the model's damping by a power of two: 50 is the
// model's own value, each 25 steps double or halve it.
static float high_speed(float v, float base)
{
    return clampf(std::exp2(v * 0.04f - 2), 0.25f, 4) * base;
}

static float low_speed(float v, float span)
{
    return clampf(v * 0.02f - 1, -1, 1) * span;
}

static float between(const float range[2], float v)
{
    return range[0] + clampf(v * 0.01f, 0, 1) * (range[1] - range[0]);
}

void set_fork(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
              float spring_rate, float preload, float oil_level)
{
    const BikeModel &m = bike->model;
    SuspensionSetup &s = bike->suspension;
    s.fork_hs_compression = high_speed(compression, m.fork_hs_compression);
    s.fork_ls_compression = low_speed(slow_compression, m.fork_ls_compression_span);
    s.fork_hs_rebound = high_speed(rebound, m.fork_hs_rebound);
    s.fork_ls_rebound = low_speed(slow_rebound, m.fork_ls_rebound_span);
    s.fork_spring_rate = between(m.fork_spring_rate, spring_rate);
    s.fork_preload = between(m.fork_preload, preload);
    s.fork_oil_level = between(m.fork_oil_level, oil_level);
}

void set_shock(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
               float spring_rate, float preload)
{
    const BikeModel &m = bike->model;
    SuspensionSetup &s = bike->suspension;
    s.shock_hs_compression = high_speed(compression, m.shock_hs_compression);
    s.shock_ls_compression = low_speed(slow_compression, m.shock_ls_compression_span);
    s.shock_hs_rebound = high_speed(rebound, m.shock_hs_rebound);
    s.shock_ls_rebound = low_speed(slow_rebound, m.shock_ls_rebound_span);
    s.shock_spring_rate = between(m.shock_spring_rate, spring_rate);
    s.shock_preload = between(m.shock_preload, preload);
}

void set_rider_springs(Bike *bike, float yspring, float zspring)
{
    bike->suspension.rider_vertical_spring = clampf(yspring * 0.01f, 0, 1);
    bike->suspension.rider_forward_spring = clampf(zspring * 0.01f, 0, 1);
}

void set_rider_damping(Bike *bike, float ydamping, float zdamping)
{
    bike->suspension.rider_vertical_damping = clampf(ydamping * 0.01f, 0, 1);
    bike->suspension.rider_forward_damping = clampf(zdamping * 0.01f, 0, 1);
}

void set_rider_mass_distribution(Bike *bike, float d)
{
    set_bike_masses(bike, d);
}

void set_default_setup(Bike *bike)
{
    set_sprockets(bike, 0, 0);
    // Settings 50 give the model's damping, 75 twice it, 100 the full low-speed span.
    set_fork(bike, 50, 50, 50, 50, 50, 50, 0);
    set_shock(bike, 75, 50, 75, 100, 50, 50);
    set_rider_springs(bike, 50, 50);
    set_rider_damping(bike, 75, 75);
    set_roll_damping(bike, 60);
    set_leveling(bike, 20);
    set_roll_limit_factor(bike, 10);
    set_roll_limit_angle(bike, 45);
    set_steering_damping(bike, 45);
    set_steering_strength(bike, 75);
    set_max_steering_force(bike, 400);
    set_direct_steering(bike, 1);
    set_slow_damping_speed(bike, 0);
    set_slow_damping_factor(bike, 1);
    set_land_damping_falloff(bike, 0.25f);
    set_land_damping_factor(bike, 2);
    set_auto_clutch_rpms(bike, 5000);
    set_front_brake_torque(bike, 250);
    set_rear_brake_torque(bike, 250);
    bike->stability.max_dab_speed = 30;
    set_full_lock_speed(bike, 10);
    set_restricted_lock_speed(bike, 50);
    set_restricted_lock(bike, 5);
    bike->aids = default_aids;
    bike->drive.engine_inertia = bike->model.engine_inertia;
}

// Columns for stability 0, 20, 40, 60, 80 and 100.
static const float preset_rows[15][6] = {
    {20, 20, 20, 20, 20, 20},                // leveling
    {40, 50, 60, 70, 75, 80},                // roll damping
    {90, 45, 45, 45, 45, 45},                // roll limit angle
    {0, 5, 10, 32, 32, 32},                  // roll limit factor
    {45, 45, 45, 45, 50, 60},                // steering damping
    {75, 75, 75, 75, 75, 75},                // steering strength
    {1, 1, 1, 1, 1, 0.125f},                 // direct steering
    {400, 400, 400, 400, 400, 400},          // max steering force
    {40, 40, 40, 40, 40, 40},                // slow damping speed
    {1, 1, 1.5f, 2, 2, 2},                   // slow damping factor
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}, // landing damping falloff
    {1, 1.5f, 2, 2, 2, 2},                   // landing damping factor
    {10, 10, 10, 10, 10, 10},                // full lock speed
    {50, 50, 50, 50, 50, 50},                // restricted lock speed
    {45, 15, 10, 5, 2.5f, 1},                // restricted lock angle
};

StabilityPreset stability_preset(float stability)
{
    float x = clampf(stability * 5 * 0.01f, 0, 5);
    int i = std::clamp(static_cast<int>(std::floor(x)), 0, 4);
    float t = x - i;
    float v[15];
    for (int r = 0; r < 15; r++)
        v[r] = preset_rows[r][i] + (preset_rows[r][i + 1] - preset_rows[r][i]) * t;
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
}

void apply_stability_preset(SetupValues *values, float stability)
{
    StabilityPreset p = stability_preset(stability);
    values->leveling = p.leveling;
    values->roll_damping = p.roll_damping;
    values->roll_limit_angle = p.roll_limit_angle;
    values->roll_limit_factor = p.roll_limit_factor;
    values->steering_damping = p.steering_damping;
    values->steering_strength = p.steering_strength;
    values->direct_steering = p.direct_steering;
    values->max_steering_force = p.max_steering_force;
    values->slow_damping_speed = p.slow_damping_speed;
    values->slow_damping_factor = p.slow_damping_factor;
    values->land_damping_falloff = p.land_damping_falloff;
    values->land_damping_factor = p.land_damping_factor;
    values->full_lock_speed = p.full_lock_speed;
    values->restricted_lock_speed = p.restricted_lock_speed;
    values->restricted_lock = p.restricted_lock;
}

static constexpr double no_refusal = -20;
static double last_refusal = no_refusal;

void reset_setup_refusals()
{
    last_refusal = no_refusal;
}

// A mechanic cannot change a bike that is moving; settings wait for a stop.
static bool refuse_while_moving(const Bike *bike, double now)
{
    if (bike_speed(bike) <= 0.125f)
        return false;
    if (now - last_refusal < 10)
        show_message("Settings not applied.  Mechanic can't keep up error.");
    last_refusal = now;
    return true;
}

static void apply_aids(Bike *bike, const SetupValues &v, bool connected)
{
    set_arcade(bike, v.arcade, connected);
    set_front_antilock(bike, v.front_antilock);
    set_rear_antilock(bike, v.rear_antilock);
    set_stop_wheelies(bike, v.stop_wheelies);
    set_auto_shift(bike, v.auto_shift);
    set_auto_dab(bike, v.auto_dab);
    set_auto_align(bike, v.auto_align);
}

bool apply_setup(Bike *bike, const SetupValues &v, double now)
{
    if (refuse_while_moving(bike, now))
        return false;
    set_leveling(bike, v.leveling);
    set_roll_damping(bike, v.roll_damping);
    set_roll_limit_angle(bike, v.roll_limit_angle);
    set_roll_limit_factor(bike, v.roll_limit_factor);
    set_steering_damping(bike, v.steering_damping);
    set_steering_strength(bike, v.steering_strength);
    set_max_steering_force(bike, v.max_steering_force);
    apply_aids(bike, v, false);
    set_direct_steering(bike, v.direct_steering);
    set_slow_damping_speed(bike, v.slow_damping_speed);
    set_slow_damping_factor(bike, v.slow_damping_factor);
    set_land_damping_falloff(bike, v.land_damping_falloff);
    set_land_damping_factor(bike, v.land_damping_factor);
    set_full_lock_speed(bike, v.full_lock_speed);
    set_restricted_lock_speed(bike, v.restricted_lock_speed);
    set_restricted_lock(bike, v.restricted_lock);
    set_auto_clutch_rpms(bike, v.auto_clutch_rpms);
    set_front_brake_torque(bike, v.brake_torque);
    set_rear_brake_torque(bike, v.rear_brake_torque);
    set_max_dab_speed(bike, v.max_dab_speed);
    set_sprockets(bike, v.front_sprocket_adjustment, v.rear_sprocket_adjustment);
    set_fork(bike, v.fork_compression, v.fork_slow_compression, v.fork_rebound, v.fork_slow_rebound, v.fork_spring_rate,
             v.fork_preload, v.fork_oil_level);
    set_shock(bike, v.shock_compression, v.shock_slow_compression, v.shock_rebound, v.shock_slow_rebound,
              v.shock_spring_rate, v.shock_preload);
    set_rider_springs(bike, v.rider_yspring, v.rider_zspring);
    set_rider_damping(bike, v.rider_ydamping, v.rider_zdamping);
    set_rider_mass_distribution(bike, v.rider_mass_distribution);
    return true;
}

void fork_spring_reading(const Bike *bike, float v, char *out, int size)
{
    snprintf(out, size, "%.3f kg/mm", fork_spring_kg_per_mm(bike->model, v * 0.01f));
}

void fork_preload_reading(const Bike *bike, float v, char *out, int size)
{
    snprintf(out, size, "%.2f mm", fork_preload_mm(bike->model, v * 0.01f));
}

void fork_oil_level_reading(const Bike *bike, float v, char *out, int size)
{
    snprintf(out, size, "%.2f mm", fork_oil_level_mm(bike->model, v * 0.01f));
}

void shock_spring_reading(const Bike *bike, float v, char *out, int size)
{
    snprintf(out, size, "%.2f kg/mm", shock_spring_kg_per_mm(bike->model, v * 0.01f));
}

void shock_preload_reading(const Bike *bike, float v, char *out, int size)
{
    snprintf(out, size, "%.2f mm", shock_preload_mm(bike->model, v * 0.01f));
}

void front_sprocket_reading(const Bike *bike, float adjustment, char *out, int size)
{
    snprintf(out, size, "%.2f teeth", bike->model.front_sprocket + clampf(adjustment, -2, 2));
}

void rear_sprocket_reading(const Bike *bike, float adjustment, char *out, int size)
{
    snprintf(out, size, "%.2f teeth", bike->model.rear_sprocket + clampf(adjustment, -2, 2));
}
