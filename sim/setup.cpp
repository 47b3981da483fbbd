/*
 * Turns the menu numbers of a rider's setup into the values the bike step reads, kept in the
 * bike's stability, suspension and drive blocks and its aid bits. Each setter computes from the
 * menu number and, where needed, from the bike's model, never from the value set before, so a
 * setup can be applied again without drifting. A new bike gets the defaults first; later setups
 * pass a speed check and then run through the rows of core/setup.def, with the sprockets last. The
 * time of the last refusal is the one piece of state kept here, and it is shared by the bikes. The
 * reading functions format slider values as text and change nothing.
 */
#include "sim/setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "core/app.h"
#include "core/messages.h"
#include "core/settings.h"
#include "core/setup.h"
#include "sim/bike.h"

static float clampf(float v, float lo, float hi)
{
    // NaN from an edited config file lands on the lower bound.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Radians in one degree: 45 * degrees is about 0.785. The header calls some parameters degrees;
// here they are called d, as a parameter of that name would hide this constant.
static constexpr float degrees = static_cast<float>(M_PI / 180);

static void set_leveling(Bike *bike, float v)
{
    bike->stability.leveling = clampf(v, 0, 100);
}
void set_roll_damping(Bike *bike, float v)
{
    bike->stability.roll_damping = clampf(v, 0, 100);
}
void set_roll_limit_angle(Bike *bike, float d)
{
    // Given in degrees, stored in radians. The clamp works after the conversion, so its upper
    // bound of pi means 180 degrees.
    bike->stability.roll_limit_angle = clampf(d * degrees, 0, static_cast<float>(M_PI));
}
static void set_roll_limit_factor(Bike *bike, float v)
{
    bike->stability.roll_limit_factor = clampf(v, 0, 64);
}
static void set_steering_damping(Bike *bike, float v)
{
    bike->stability.steering_damping = clampf(v, 0, 100);
}
static void set_steering_strength(Bike *bike, float v)
{
    bike->stability.steering_strength = clampf(v, 0, 100);
}
static void set_max_steering_force(Bike *bike, float v)
{
    bike->stability.max_steering_force = clampf(v, 0, 1000);
}

// Touches only the given bits of the mask, so the aids can be switched in any order without
// disturbing each other.
static void set_aid(Bike *bike, unsigned bit, bool on)
{
    if (on)
        bike->aids |= bit;
    else
        bike->aids &= ~bit;
}

void set_arcade(Bike *bike, int yes, bool connected)
{
    // Exactly 1 asks for arcade; any other number clears the bit. Being connected also clears it,
    // even if it was set before, so a setup applied online takes a bike out of arcade physics.
    set_aid(bike, aid_arcade, yes == 1 && !connected);
}
static void set_front_antilock(Bike *bike, int yes)
{
    set_aid(bike, aid_front_antilock, yes == 1);
}
static void set_rear_antilock(Bike *bike, int yes)
{
    set_aid(bike, aid_rear_antilock, yes == 1);
}
void set_stop_wheelies(Bike *bike, int bits)
{
    // Bit 0 cuts the drive, bit 1 releases the brake: 3 sets both aids, 2 the brake release alone,
    // 0 clears both.
    set_aid(bike, aid_wheelie_drive_cut, bits & 1);
    set_aid(bike, aid_wheelie_brake_release, bits & 2);
}
static void set_auto_shift(Bike *bike, int yes)
{
    set_aid(bike, aid_auto_shift, yes == 1);
}
static void set_auto_dab(Bike *bike, int yes)
{
    set_aid(bike, aid_auto_dab, yes == 1);
}
static void set_auto_align(Bike *bike, int yes)
{
    set_aid(bike, aid_realign, yes == 1);
}
static void set_direct_steering(Bike *bike, float v)
{
    bike->stability.direct_steering = clampf(v, 0, 1);
}
static void set_slow_damping_speed(Bike *bike, float v)
{
    bike->stability.slow_damping_speed = clampf(v, 0, 100);
}
static void set_slow_damping_factor(Bike *bike, float v)
{
    // The range begins at 1, not 0, so a NaN or a too small number ends at 1, which is also the
    // default.
    bike->stability.slow_damping_factor = clampf(v, 1, 10);
}
static void set_land_damping_falloff(Bike *bike, float v)
{
    bike->stability.landing_damping_falloff = clampf(v, 0, 0.5f);
}
static void set_land_damping_factor(Bike *bike, float v)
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
    // Degrees in, radians stored, at most 45 degrees. The default 5 becomes about 0.087.
    bike->stability.restricted_lock_angle = clampf(d * degrees, 0, static_cast<float>(M_PI / 4));
}
static void set_auto_clutch_rpms(Bike *bike, float v)
{
    bike->stability.auto_clutch_rpm = clampf(v, 0, 5000);
}
static void set_front_brake_torque(Bike *bike, float v)
{
    bike->stability.front_brake_torque = clampf(v, 0, 500);
}
static void set_rear_brake_torque(Bike *bike, float v)
{
    bike->stability.rear_brake_torque = clampf(v, 0, 500);
}
void set_max_dab_speed(Bike *bike, float mph)
{
    // Miles per hour to feet per second (5280 / 3600): 10 becomes about 14.67. The bounds are in
    // ft/s, so anything under about 4.8 mph gives 7, and anything over about 68 mph gives 100.
    bike->stability.max_dab_speed = clampf(mph * 1.4666667f, 7, 100);
}

static float teeth(float model_teeth, float adjustment)
{
    // Whole teeth, rounded down after the adjustment is added: 13 with +0.5 stays 13, with -0.5 it
    // becomes 12. The minimum of 3 keeps the divisor in set_sprockets away from zero.
    return std::max(std::floor(model_teeth + clampf(adjustment, -2, 2)), 3.0f);
}

void set_sprockets(Bike *bike, float front_adjustment, float rear_adjustment)
{
    // Rear over front, so more rear teeth or fewer front teeth raise the ratio: 50 over 13 is
    // about 3.85, 50 over 12 about 4.17.
    bike->drive.final_drive =
        teeth(bike->model.rear_sprocket, rear_adjustment) / teeth(bike->model.front_sprocket, front_adjustment);
}

// High-speed clickers scale the model's damping by a power of two: 50 is the
// model's own value, each 25 steps double or halve it.
static float high_speed(float v, float base)
{
    // The exponent is v / 25 - 2: 0 gives a quarter of the base, 75 twice and 100 four times. The
    // clamp holds the factor to what 0..100 can reach, for numbers from outside the menu.
    return clampf(std::exp2(v * 0.04f - 2), 0.25f, 4) * base;
}

static float low_speed(float v, float span)
{
    // A signed offset, not a factor: 50 gives 0, 75 plus half the span, 0 minus the whole span.
    return clampf(v * 0.02f - 1, -1, 1) * span;
}

static float between(const float range[2], float v)
{
    // Linear from range[0] at 0 to range[1] at 100; for a range of 4 to 8, setting 25 gives 5. The
    // fraction is clamped, so no setting leaves the model's range, and a range that runs downwards
    // works too.
    return range[0] + clampf(v * 0.01f, 0, 1) * (range[1] - range[0]);
}

// One function per clicker and spring, as the setup rows name them.
static void set_fork_compression(Bike *bike, float v)
{
    // Scales the model's damping, not the bike's current one; otherwise applying 75 twice would
    // double it twice.
    bike->suspension.fork_hs_compression = high_speed(v, bike->model.fork_hs_compression);
}
static void set_fork_slow_compression(Bike *bike, float v)
{
    bike->suspension.fork_ls_compression = low_speed(v, bike->model.fork_ls_compression_span);
}
static void set_fork_rebound(Bike *bike, float v)
{
    bike->suspension.fork_hs_rebound = high_speed(v, bike->model.fork_hs_rebound);
}
static void set_fork_slow_rebound(Bike *bike, float v)
{
    bike->suspension.fork_ls_rebound = low_speed(v, bike->model.fork_ls_rebound_span);
}
static void set_fork_spring_rate(Bike *bike, float v)
{
    bike->suspension.fork_spring_rate = between(bike->model.fork_spring_rate, v);
}
static void set_fork_preload(Bike *bike, float v)
{
    bike->suspension.fork_preload = between(bike->model.fork_preload, v);
}
static void set_fork_oil_level(Bike *bike, float v)
{
    bike->suspension.fork_oil_level = between(bike->model.fork_oil_level, v);
}
static void set_shock_compression(Bike *bike, float v)
{
    bike->suspension.shock_hs_compression = high_speed(v, bike->model.shock_hs_compression);
}
static void set_shock_slow_compression(Bike *bike, float v)
{
    bike->suspension.shock_ls_compression = low_speed(v, bike->model.shock_ls_compression_span);
}
static void set_shock_rebound(Bike *bike, float v)
{
    bike->suspension.shock_hs_rebound = high_speed(v, bike->model.shock_hs_rebound);
}
static void set_shock_slow_rebound(Bike *bike, float v)
{
    bike->suspension.shock_ls_rebound = low_speed(v, bike->model.shock_ls_rebound_span);
}
static void set_shock_spring_rate(Bike *bike, float v)
{
    bike->suspension.shock_spring_rate = between(bike->model.shock_spring_rate, v);
}
static void set_shock_preload(Bike *bike, float v)
{
    bike->suspension.shock_preload = between(bike->model.shock_preload, v);
}
static void set_rider_yspring(Bike *bike, float v)
{
    // A percentage stored as a fraction, 50 as 0.5. The model plays no part in the rider's spring
    // and damping settings.
    bike->suspension.rider_vertical_spring = clampf(v * 0.01f, 0, 1);
}
static void set_rider_zspring(Bike *bike, float v)
{
    bike->suspension.rider_forward_spring = clampf(v * 0.01f, 0, 1);
}
static void set_rider_ydamping(Bike *bike, float v)
{
    bike->suspension.rider_vertical_damping = clampf(v * 0.01f, 0, 1);
}
static void set_rider_zdamping(Bike *bike, float v)
{
    bike->suspension.rider_forward_damping = clampf(v * 0.01f, 0, 1);
}

// The calls don't depend on each other, but the arguments do on their order: seven floats in a
// row, where the compiler cannot notice two that are swapped. Compression and rebound each come
// with their slow partner right behind.
void set_fork(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
              float spring_rate, float preload, float oil_level)
{
    set_fork_compression(bike, compression);
    set_fork_slow_compression(bike, slow_compression);
    set_fork_rebound(bike, rebound);
    set_fork_slow_rebound(bike, slow_rebound);
    set_fork_spring_rate(bike, spring_rate);
    set_fork_preload(bike, preload);
    set_fork_oil_level(bike, oil_level);
}

static void set_shock(Bike *bike, float compression, float slow_compression, float rebound, float slow_rebound,
                      float spring_rate, float preload)
{
    set_shock_compression(bike, compression);
    set_shock_slow_compression(bike, slow_compression);
    set_shock_rebound(bike, rebound);
    set_shock_slow_rebound(bike, slow_rebound);
    set_shock_spring_rate(bike, spring_rate);
    set_shock_preload(bike, preload);
}

static void set_rider_springs(Bike *bike, float yspring, float zspring)
{
    set_rider_yspring(bike, yspring);
    set_rider_zspring(bike, zspring);
}

static void set_rider_damping(Bike *bike, float ydamping, float zdamping)
{
    set_rider_ydamping(bike, ydamping);
    set_rider_zdamping(bike, zdamping);
}

void set_rider_mass_distribution(Bike *bike, float d)
{
    set_bike_masses(bike, d);
}

// Needs bike->model to be filled in already, since the sprockets, the suspension and the engine
// inertia are worked out from it. There is no speed check here, unlike in apply_setup.
void set_default_setup(Bike *bike)
{
    set_sprockets(bike, 0, 0);
    // Settings 50 give the model's damping, 75 twice it, 100 the full low-speed span.
    set_fork(bike, 50, 50, 50, 50, 50, 50, 0);
    // On the shock, 75 doubles the model's high-speed compression and rebound, 50 leaves the
    // low-speed compression offset at 0, and 100 takes the full low-speed rebound span.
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
    // Stored directly because this 30 is already in ft/s, about 20.5 mph; set_max_dab_speed would
    // take it as mph and store 44.
    bike->stability.max_dab_speed = 30;
    set_full_lock_speed(bike, 10);
    set_restricted_lock_speed(bike, 50);
    set_restricted_lock(bike, 5);
    // Replaces the whole mask, so an aid switched on earlier in this function would be lost.
    bike->aids = default_aids;
    bike->drive.engine_inertia = bike->model.engine_inertia;
}

// More than 10 s before a clock that starts at 0, so that even a refusal in the first seconds
// counts as the first one and stays silent.
static constexpr double no_refusal = -20;
static double last_refusal = no_refusal;

void reset_setup_refusals()
{
    last_refusal = no_refusal;
}

// A mechanic cannot change a bike that is moving; settings wait for a stop.
static bool refuse_while_moving(const Bike *bike, double now)
{
    // Up to 0.125 counts as standing still, as a resting bike's speed is seldom exactly 0.
    if (bike_speed(bike) <= 0.125f)
        return false;
    // The first refusal is silent; the message comes when the next one follows within 10 s.
    if (now - last_refusal < 10)
        show_message("Settings not applied.  Mechanic can't keep up error.");
    // Every refusal restarts the 10 s, shown or not: refusals at 100, 108 and 116 s give messages
    // at 108 and 116.
    last_refusal = now;
    return true;
}

static float number(const NumberSetting &s)
{
    return static_cast<float>(s.value);
}

// "Stop Wheelies": "No", "Yes" (both aids), "Front Only" (the brake release).
static void set_stop_wheelie_choice(Bike *bike, int index)
{
    static const int bits[] = {0, 3, 2};
    // An index outside the three choices switches both wheelie aids off instead of reading past
    // the table.
    set_stop_wheelies(bike, index >= 0 && index < 3 ? bits[index] : 0);
}

// Settings only the game reads, and the sprockets, which reach the bike as a
// pair below: the final drive needs both.
static constexpr auto no_physics = [](Bike *, auto...) {};
static constexpr auto sprocket_pair = no_physics;

// A choice's physics takes its index, and arcade physics whether we are online.
template <class F> static void apply_choice(F physics, Bike *bike, int index, bool connected)
{
    // Chosen at compile time, since a call with the wrong number of arguments would not compile.
    // set_arcade takes three and gets the connection state; no_physics accepts any number and so
    // comes this way too; setters with two parameters take the other branch.
    if constexpr (std::is_invocable_v<F, Bike *, int, bool>)
        physics(bike, index, connected);
    else
        physics(bike, index);
}

// All or nothing: the speed is checked before the first setter, so a false return leaves the bike
// as it was.
bool apply_setup(Bike *bike, const BikeSetup &s, double now, bool connected)
{
    if (refuse_while_moving(bike, now))
        return false;
// Each row of core/setup.def expands to one setter call, in the order of the rows. The physics
// column names a function of this file directly, so a new row needs its setter defined above this
// point.
#define SETUP_NUMBER(name, label, default_value, step, min, max, page, position, physics, note, help)                  \
    physics(bike, number(s.name));
#define SETUP_DERIVED(name, label, default_value, step, min, max, page, position, physics, help, ...)                  \
    physics(bike, number(s.name));
#define SETUP_CHOICE(name, label, default_index, page, position, physics, help, ...)                                   \
    apply_choice(physics, bike, s.name.index, connected);
#include "core/setup.def"
    set_sprockets(bike, number(s.front_sprocket_adjustment), number(s.rear_sprocket_adjustment));
    return true;
}

// Divides the slider by 100, as between() does for the stored value, but without its clamp; v is
// expected in 0..100. The text is cut to fit size.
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
    // The same limit of 2 teeth either way as in teeth(): an adjustment of 5 on 13 teeth reads
    // 15.00.
    snprintf(out, size, "%.2f teeth", bike->model.front_sprocket + clampf(adjustment, -2, 2));
}

void rear_sprocket_reading(const Bike *bike, float adjustment, char *out, int size)
{
    snprintf(out, size, "%.2f teeth", bike->model.rear_sprocket + clampf(adjustment, -2, 2));
}

bool apply_settings(Bike *bike)
{
    // The seam may be unset, which counts as not connected; the pointer has to be tested before
    // the call.
    bool connected = seams.connected && seams.connected();
    return apply_setup(bike, settings.setup, get_seconds(), connected);
}
