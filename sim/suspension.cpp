/*
 * Turns the position and speed of the fork slider and the swingarm hinge into spring and damper
 * forces, then hands these to the joint motors. The appliers read the joint, the force functions
 * compute from the bike's setup and model, and suspension_motor splits the signed result into a
 * speed and a limit. Motor parameters stay set until overwritten, so both appliers have to run
 * anew before each world step.
 */
#include "sim/suspension.h"

#include <algorithm>
#include <cmath>

#include "sim/bike.h"

float damper_force(float r, const DamperSetting &d)
{
    float lo, hi, f;
    if (r >= 0) {
        float base = -r * d.hs_rebound;
        f = base - d.ls_rebound;
        // Both bounds are multiples of the linear part, so the force is zero at r = 0 whatever the
        // low-speed setting. With r = 2, hs_rebound 10 and ls_rebound 500, base is -20 and f =
        // -520 is held at -160.
        lo = base * 8;
        hi = base / 8;
    } else {
        float base = -r * d.hs_compression;
        f = d.ls_compression + base;
        lo = base / 8;
        hi = base * 8;
    }
    return std::clamp(f, lo, hi);
}

// The top-out ramp: a joint resting on its stop feels nothing pushing it on.
static float top_out(float compression, float travel)
{
    return std::clamp(32 * compression / travel, 0.0f, 1.0f);
}

float fork_force(const Bike *bike, ForkState s)
{
    const SuspensionSetup &k = bike->suspension;
    float travel = bike->model.fork_travel;
    DamperSetting damper{k.fork_hs_compression, k.fork_ls_compression, k.fork_hs_rebound, k.fork_ls_rebound};
    float d = damper_force(s.rate, damper);
    float column = travel + k.fork_oil_level;
    // With a positive oil level the clamp keeps column - c above zero, so pow stays finite even
    // past full travel. The coil spring uses the unclamped position.
    float c = std::clamp(-s.position, 0.0f, travel);
    float air = 82.4616928f * (std::pow(column / (column - c), 1.4f) - 1);
    return (air + (k.fork_preload - s.position) * k.fork_spring_rate + d) * top_out(-s.position, travel);
}

// Two cubic Hermite segments joined at x = L3.
Linkage linkage_at(const float *l, float x)
{
    x = std::max(x, 0.0f);
    float k = l[3], t, s, y0, y1, m0, m1;
    if (x <= k) {
        t = x / k;
        s = k;
        y0 = 0;
        y1 = l[0];
        m0 = l[4];
        m1 = l[5];
    } else {
        t = (x - k) / (1 - k);
        s = 1 - k;
        y0 = l[0];
        y1 = l[1];
        m0 = l[5];
        m1 = l[6];
    }
    // Slopes are given per unit of x but t runs 0 to 1 over the segment, so they are scaled by its
    // width here and the returned derivative is divided by it again.
    float M0 = m0 * s, M1 = m1 * s;
    float c2 = 3 * (y1 - y0) - 2 * M0 - M1;
    float c3 = 2 * (y0 - y1) + M0 + M1;
    return {y0 + M0 * t + c2 * t * t + c3 * t * t * t, (3 * c3 * t * t + 2 * c2 * t + M0) / s};
}

float shock_force(const Bike *bike, float a, float w)
{
    const SuspensionSetup &k = bike->suspension;
    const float *curve = bike->model.linkage_curve;
    Linkage link = linkage_at(curve, -a / curve[2]);
    DamperSetting damper{k.shock_hs_compression, k.shock_ls_compression, k.shock_hs_rebound, k.shock_ls_rebound};
    // Leverage enters twice: here it turns the hinge rate into shock speed, below it turns the
    // shock's force into one at the swingarm.
    float d = damper_force(w * link.leverage, damper);
    float f = ((link.compression + k.shock_preload) * k.shock_spring_rate + d) * link.leverage;
    return f * top_out(-a, curve[2]);
}

MotorSetting suspension_motor(float force)
{
    // The limit acts as the force while the joint extends slower than 100. A force of -50 becomes
    // speed 0 with limit 50.
    return {force >= 0 ? 100.0f : 0.0f, std::fabs(force)};
}

void apply_fork(Bike *bike)
{
    dJointID j = bike->joints[joint_fork];
    ForkState s{static_cast<float>(dJointGetSliderPosition(j)), static_cast<float>(dJointGetSliderPositionRate(j))};
    MotorSetting m = suspension_motor(fork_force(bike, s));
    dJointSetSliderParam(j, dParamVel, m.velocity);
    dJointSetSliderParam(j, dParamFMax, m.max_force);
}

void apply_shock(Bike *bike)
{
    dJointID j = bike->joints[joint_swingarm_pivot];
    float f =
        shock_force(bike, static_cast<float>(dJointGetHingeAngle(j)), static_cast<float>(dJointGetHingeAngleRate(j)));
    MotorSetting m = suspension_motor(f);
    dJointSetHingeParam(j, dParamVel, m.velocity);
    dJointSetHingeParam(j, dParamFMax, m.max_force);
}
