/*
 * Puts one wheel on the ground for one tick. tyre_contact tests the wheel's torus against the
 * terrain, records the hit on the bike, makes a soft contact joint from the surface's friction and
 * the squash-dependent stiffness, and adds rolling resistance as a plain force. Joint and force
 * last a single step, so the call is repeated before each world step.
 */
#include "sim/tyre.h"

#include <cmath>

#include "sim/bike.h"
#include "sim/collision.h"
#include "track/surface.h"
#include "track/terrain.h"

TyreStiffness tyre_stiffness(double depth, double section_radius)
{
    double f = std::fmin(depth / section_radius, 1.0);
    double f3 = f * f * f;
    // The cubic keeps a light touch soft: half squash gives f3 = 0.125, so kp = 4000 and kd =
    // 487.5, against 25000 and 2500 at full squash and beyond.
    return {24000 * f3 + 1000, 2300 * f3 + 200};
}

// A ground without surfaces (a bare height field in the tools) grips like the
// default surface.
static const SurfaceType &surface_under(const Terrain &t, Vec3 p, int *index)
{
    static SurfaceType fallback;
    static bool ready = false;
    if (t.surface_count > 0 && t.tile_map) {
        *index = surface_index_at(t, static_cast<float>(p.x), static_cast<float>(p.z));
        return t.surfaces[*index];
    }
    if (!ready) {
        default_surface(&fallback);
        ready = true;
    }
    *index = 0;
    return fallback;
}

static void rolling_resistance(dBodyID body, const SurfaceType &surface, Vec3 n, double f)
{
    Vec3 v = vec3(dBodyGetLinearVel(body));
    Vec3 c = v - n * dot(v, n);
    double s = length(c);
    RollResistance rr = roll_resist_at(surface, static_cast<float>(s));
    // Below 1 ft/s the velocity is left unscaled, so the drag fades to zero with speed instead of
    // jumping in direction around standstill. At 0.5 ft/s it is half the coefficient.
    if (s > 1)
        c = c * (1 / s);
    Vec3 force = c * -(rr.first + (rr.second - rr.first) * f);
    dBodyAddForce(body, force.x, force.y, force.z);
}

int tyre_contact(Bike *bike, int wheel, float friction_multiplier, const Terrain &t)
{
    WheelContact &record = bike->wheels[wheel];
    Torus torus = bike_wheel_torus(bike, wheel);
    ContactHit hit = wheel_against_ground(t, torus);
    if (!hit.found) {
        // Only the load is cleared; point, normal and slip keep the values of the last hit.
        record.load = 0;
        return 0;
    }
    dBodyID body = bike->bodies[wheel == wheel_front ? body_front_wheel : body_rear_wheel];
    dVector3 v;
    dBodyGetPointVel(body, hit.point.x, hit.point.y, hit.point.z, v);
    Vec3 slip = vec3(v);
    store(hit.point, record.point);
    store(hit.normal, record.normal);
    store(slip, record.slip_velocity);
    // The load stored here is the penetration depth, not a force.
    record.load = static_cast<float>(hit.depth);

    const SurfaceType &surface = surface_under(t, hit.point, &record.surface);
    double mu = friction_at(surface, static_cast<float>(length(slip))) * friction_multiplier;
    TyreStiffness k = tyre_stiffness(hit.depth, torus.tube_radius);

    // Friction lies across the slip; a wheel that barely slips takes the
    // direction along its rolling line instead.
    Vec3 dir = cross(hit.normal, slip);
    // With a unit normal this means sliding slower than 1/32 ft/s along the ground. The fallback
    // vanishes too when the axle is parallel to the normal, and then no direction is passed.
    if (length_squared(dir) < 1.0 / 1024)
        dir = cross(hit.normal, torus.axle);
    bool has_dir = length_squared(dir) > 0;
    if (has_dir)
        dir = normalized(dir);
    dJointID j = add_soft_contact(body, nullptr, hit, mu, k.kp, k.kd, has_dir ? &dir : nullptr);
    // ODE keeps this pointer and writes the contact forces through it during the step, so the
    // record must stay in place until then.
    dJointSetFeedback(j, &record.feedback);

    double f = std::fmin(hit.depth / torus.tube_radius, 1.0);
    rolling_resistance(body, surface, hit.normal, f);
    return 1;
}
