/*
 * Carries the rider's settings into the fields of the bike. apply_settings flattens the settings
 * block with setup_values, and apply_setup refuses a moving bike or else passes the values through
 * the setters. These clamp, convert units and scale the sprocket and suspension settings by
 * bike->model, so the model must be filled in first. set_default_setup writes a fixed setup,
 * mostly through the same setters, with no check for motion. The reading functions format a
 * setting as text from the same model and leave the bike unchanged.
 */
#include "sim/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"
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
    // The setting is in degrees and the field in radians, so 45 is stored as about 0.785; the cap
    // is half a turn.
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

// Changes one aid and leaves the other bits of the mask as they were.
static void set_aid(Bike *bike, unsigned bit, bool on)
{
    if (on)
        bike->aids |= bit;
    else
        bike->aids &= ~bit;
}

void set_arcade(Bike *bike, int yes, bool connected)
{
    // Arcade stays off while connected, whatever the setting says.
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
// Bit 1 is the drive cut and bit 2 the brake release, so 3 turns on both and 0 clears both.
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
    // The lower bound of 1 means this factor can raise or keep a value it multiplies, but never
    // shrink it.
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
    // Given in degrees, stored in radians, at most 45 degrees.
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
    // 1.4666667 turns miles per hour into feet per second (5280 / 3600), and the bounds apply
    // after that: 10 mph gives 14.67, while 0 still gives 7.
    bike->stability.max_dab_speed = clampf(mph * 1.4666667f, 7, 100);
}

// The adjustment is held to two teeth either way and the sum rounded down to whole teeth: 13 with
// 0.5 stays 13, 13 with -0.5 becomes 12. The floor of 3 also keeps the divisor in set_sprockets
// away from zero.
static float teeth(float model_teeth, float adjustment)
{
    return std::max(std::floor(model_teeth + clampf(adjustment, -2, 2)), 3.0f);
}

void set_sprockets(Bike *bike, float front_adjustment, float rear_adjustment)
{
    // Rear over front: 48 and 12 teeth give 4, and one more tooth in front lowers it to about
    // 3.69.
    bike->drive.final_drive =
        teeth(bike->model.rear_sprocket, rear_adjustment) / teeth(bike->model.front_sprocket, front_adjustment);
}

// High-speed clickers scale the model's damping by a power of two: 50 is the
// model's own value, each 25 steps double or halve it.
static float high_speed(float v, float base)
{
    // The exponent runs from -2 at setting 0 to 2 at 100, so the factor goes 0.25, 0.5, 1, 2, 4 in
    // steps of 25. The clamp holds settings outside 0 to 100 at those ends.
    return clampf(std::exp2(v * 0.04f - 2), 0.25f, 4) * base;
}

// Gives a signed offset rather than a factor: setting 0 is minus the whole span, 50 is zero, 75 is
// half the span and 100 all of it.
static float low_speed(float v, float span)
{
    return clampf(v * 0.02f - 1, -1, 1) * span;
}

// Blends linearly from the first entry at 0 to the second at 100; a range of 4 to 8 gives 5 at
// setting 25. The second entry may be the smaller one, since only the fraction is clamped.
static float between(const float range[2], float v)
{
    return range[0] + clampf(v * 0.01f, 0, 1) * (range[1] - range[0]);
}

// High-speed settings scale the model's damping, low-speed ones become offsets within its span,
// and the last three pick a point in the model's ranges. All come from the model and not from the
// current suspension values, so repeated calls do not add up.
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

// Percentages become fractions from 0 to 1; y is the vertical direction and z the forward one.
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

// The suspension and sprocket values depend on the model, so this has to run again after the model
// changes. The rider's mass distribution is not touched here.
void set_default_setup(Bike *bike)
{
    set_sprockets(bike, 0, 0);
    // Settings 50 give the model's damping, 75 twice it, 100 the full low-speed span.
    set_fork(bike, 50, 50, 50, 50, 50, 50, 0);
    // High-speed damping at 75 is twice the model's in both directions, and slow rebound at 100
    // takes the full positive span.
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
    // Written directly in feet per second, about 20.5 mph; the setter would take 30 as miles per
    // hour and store 44.
    bike->stability.max_dab_speed = 30;
    set_full_lock_speed(bike, 10);
    set_restricted_lock_speed(bike, 50);
    set_restricted_lock(bike, 5);
    // Replaces the whole mask, so aids switched on earlier are lost unless they are among the
    // defaults.
    bike->aids = default_aids;
    // apply_setup has no setting for the inertia, so the model's value put here stays when
    // settings are applied.
    bike->drive.engine_inertia = bike->model.engine_inertia;
}

// Far enough back that a first refusal at time 0 is 20 seconds after it and therefore gives no
// message.
static constexpr double no_refusal = -20;
// One time shared by all bikes, so a refusal for one counts towards the message for another.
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
    // The first refusal is silent and only another within ten seconds shows the message: with
    // refusals at 100, 104 and 120 seconds, just the one at 104 does.
    if (now - last_refusal < 10)
        show_message("Settings not applied.  Mechanic can't keep up error.");
    // Updated on silent refusals too, so the ten seconds run from the latest attempt and not from
    // the latest message.
    last_refusal = now;
    return true;
}

// Sets the aids one at a time, so any bit without a setting here keeps its state.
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

bool apply_setup(Bike *bike, const SetupValues &v, double now, bool connected)
{
    // The check comes before the first setter, so a refused setup leaves the bike wholly
    // unchanged. Nothing is stored for later; after false the caller has to call again once the
    // bike has stopped.
    if (refuse_while_moving(bike, now))
        return false;
    set_leveling(bike, v.leveling);
    set_roll_damping(bike, v.roll_damping);
    set_roll_limit_angle(bike, v.roll_limit_angle);
    set_roll_limit_factor(bike, v.roll_limit_factor);
    set_steering_damping(bike, v.steering_damping);
    set_steering_strength(bike, v.steering_strength);
    set_max_steering_force(bike, v.max_steering_force);
    apply_aids(bike, v, connected);
    set_direct_steering(bike, v.direct_steering);
    set_slow_damping_speed(bike, v.slow_damping_speed);
    set_slow_damping_factor(bike, v.slow_damping_factor);
    set_land_damping_falloff(bike, v.land_damping_falloff);
    set_land_damping_factor(bike, v.land_damping_factor);
    set_full_lock_speed(bike, v.full_lock_speed);
    set_restricted_lock_speed(bike, v.restricted_lock_speed);
    set_restricted_lock(bike, v.restricted_lock);
    set_auto_clutch_rpms(bike, v.auto_clutch_rpms);
    // The plain brake torque setting belongs to the front brake; the rear has its own.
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
    // The model function takes a fraction, so the percentage is divided by 100 as in the setters.
    // snprintf cuts the text to fit the buffer and ends it with a zero.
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
    // Limited to two teeth either way as in teeth(), so an adjustment of 5 on 13 teeth reads
    // 15.00.
    snprintf(out, size, "%.2f teeth", bike->model.front_sprocket + clampf(adjustment, -2, 2));
}

void rear_sprocket_reading(const Bike *bike, float adjustment, char *out, int size)
{
    snprintf(out, size, "%.2f teeth", bike->model.rear_sprocket + clampf(adjustment, -2, 2));
}

static float number(const NumberSetting &s)
{
    return static_cast<float>(s.value);
}

// "Stop Wheelies": "No", "Yes" (both aids), "Front Only" (the brake release).
static int stop_wheelie_bits(const ChoiceSetting &c)
{
    static const int bits[] = {0, 3, 2};
    // An index outside the table counts as "No", which also keeps the lookup in bounds.
    return c.index >= 0 && c.index < 3 ? bits[c.index] : 0;
}

// Only copies and converts; ranges are left to the setters. In the yes-or-no choices index 1 is
// yes, and the comparison yields the 1 that the aid setters test for.
SetupValues setup_values(const BikeSetup &s)
{
    SetupValues v;
    v.leveling = number(s.leveling);
    v.roll_damping = number(s.roll_damping);
    v.roll_limit_angle = number(s.roll_limit_angle);
    v.roll_limit_factor = number(s.roll_limit_factor);
    v.steering_damping = number(s.steering_damping);
    v.steering_strength = number(s.steering_strength);
    v.max_steering_force = number(s.max_steering_force);
    v.arcade = s.arcade.index == 1;
    v.front_antilock = s.front_brake.index == 1;
    v.rear_antilock = s.rear_brake.index == 1;
    v.stop_wheelies = stop_wheelie_bits(s.stop_wheelies);
    v.auto_shift = s.auto_shift.index == 1;
    v.auto_dab = s.auto_dab.index == 1;
    v.auto_align = s.auto_align.index == 1;
    v.direct_steering = number(s.direct_steering);
    v.slow_damping_speed = number(s.slow_damping_speed);
    v.slow_damping_factor = number(s.slow_damping_factor);
    v.land_damping_falloff = number(s.land_damping_falloff);
    v.land_damping_factor = number(s.land_damping_factor);
    v.full_lock_speed = number(s.full_lock_speed);
    v.restricted_lock_speed = number(s.restricted_lock_speed);
    v.restricted_lock = number(s.restricted_lock);
    v.auto_clutch_rpms = number(s.auto_clutch_rpms);
    v.brake_torque = number(s.brake_torque);
    v.rear_brake_torque = number(s.rear_brake_torque);
    v.max_dab_speed = number(s.max_dab_speed);
    v.front_sprocket_adjustment = number(s.front_sprocket_adjustment);
    v.rear_sprocket_adjustment = number(s.rear_sprocket_adjustment);
    v.fork_compression = number(s.fork_compression_adjustment);
    v.fork_slow_compression = number(s.fork_slow_compression_adjustment);
    v.fork_rebound = number(s.fork_rebound_adjustment);
    v.fork_slow_rebound = number(s.fork_slow_rebound_adjustment);
    v.fork_spring_rate = number(s.fork_spring_rate_adjustment);
    v.fork_preload = number(s.fork_preload_adjustment);
    v.fork_oil_level = number(s.fork_oil_level_adjustment);
    v.shock_compression = number(s.shock_compression_adjustment);
    v.shock_slow_compression = number(s.shock_slow_compression_adjustment);
    v.shock_rebound = number(s.shock_rebound_adjustment);
    v.shock_slow_rebound = number(s.shock_slow_rebound_adjustment);
    v.shock_spring_rate = number(s.shock_spring_rate_adjustment);
    v.shock_preload = number(s.shock_preload_adjustment);
    v.rider_yspring = number(s.rider_yspring);
    v.rider_zspring = number(s.rider_zspring);
    v.rider_ydamping = number(s.rider_ydamping);
    v.rider_zdamping = number(s.rider_zdamping);
    v.rider_mass_distribution = number(s.rider_mass_distribution);
    return v;
}

bool apply_settings(Bike *bike)
{
    // With no connected hook installed the bike counts as offline, so arcade stays available.
    bool connected = seams.connected && seams.connected();
    // The clock read here is what spaces the refusal messages, so it has to be in seconds.
    return apply_setup(bike, setup_values(settings.setup), get_seconds(), connected);
}
