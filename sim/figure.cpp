/*
 * Works out the drawn rider from the posed bodies of the bike. place_feet blends the feet between
 * pegs, ground and the free foot points; pose_figure takes shoulders, hips and grips from the
 * bodies, lets solve_limb find elbows and knees, and builds an axis frame for each bone. pose_head
 * turns the head towards the direction of travel within limits set by the torso. The bike is only
 * read, and results go to the caller.
 */
#include "sim/figure.h"

#include <algorithm>
#include <cmath>

#include "sim/bike.h"
#include "sim/limb.h"
#include "sim/step_body.h"
#include "track/terrain.h"

static double ground_at(const Terrain &t, Vec3 p)
{
    return terrain_height(t, static_cast<float>(p.x), static_cast<float>(p.z));
}

// The pegs, with the legs spread, raised and drawn back while the rider is
// off the bike; in world.
static void foot_references(const Bike *bike, Vec3 out[2])
{
    Vec3 left = vec3(bike->model.left_peg), right = vec3(bike->model.right_peg);
    int c = bike->crash_timer;
    if (c > 0) {
        double t = std::min(c, 128) / 128.0;
        // The three movements overlap: the raise is complete at tick 64, the draw back at 96 and
        // the spread at 128. At tick 96 the pegs are moved 0.25 out, 1.75 up and 1 back.
        double A = 0.5 * clampd(2 * t - 1, 0, 1), B = clampd(2 * t, 0, 1), C = clampd(4 * t / 3, 0, 1);
        left = left + Vec3{-A, 1.75 * B, C};
        right = right + Vec3{A, 1.75 * B, C};
    }
    out[0] = body_point(bike->bodies[body_frame], left);
    out[1] = body_point(bike->bodies[body_frame], right);
}

// Upright a foot goes down half a hip width outside its hip; the more the
// bike leans, the closer under the hip, behind it when slow and ahead of it
// when riding on.
static void put_feet_down(const Bike *bike, const Terrain &t, FootPlacement *f)
{
    dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
    Vec3 fwd = body_axis(frame, 0, 0, -1);
    double s = clampd(dot(body_velocity(frame), fwd) / 15, 0, 1);
    double lean = bike_lean_angle(frame);
    double k = clampd(std::fabs(lean) * 4 / M_PI, 0, 1);
    // The offset grows with lean, reaching its full size at 45 degrees. There it is 0.625 behind
    // the hip at rest, zero at a forward speed of 3 and 2.5 ahead from 15 on.
    Vec3 o = fwd * ((1.25 * s - 0.25) * k * 2.5);
    Vec3 hl = body_point(rider, vec3(bike->model.left_hip)), hr = body_point(rider, vec3(bike->model.right_hip));
    Vec3 span = hr - hl;
    double w = bike->controls.dab;
    Vec3 spots[2] = {hl - span * ((1 - k) / 2) + o, hr + span * ((1 - k) / 2) + o};
    // Within 0.1 rad of upright both feet go down; beyond that just the one on the leaning side.
    bool down[2] = {lean > -0.1, lean < 0.1};
    for (int i = 0; i < 2; i++) {
        if (!down[i])
            continue;
        Vec3 p{spots[i].x, ground_at(t, spots[i]) + 0.125, spots[i].z};
        f->foot[i] = f->foot[i] + (p - f->foot[i]) * w;
        f->weight[i] = static_cast<float>(w);
    }
}

FootPlacement place_feet(const Bike *bike, const Terrain &t)
{
    FootPlacement f{};
    foot_references(bike, f.foot);
    int c = bike->crash_timer;
    // From tick 128 the crash blend below has full weight and would overwrite a dab anyway.
    if (bike->controls.dab != 0 && c < 128)
        put_feet_down(bike, t, &f);
    if (c > 0) {
        // The blend stays at 1/128 up to tick 64, is one half at 96 and full from 128, so the foot
        // eases from the raised peg to its free point.
        double u = clampd(2.0 * c - 128, 1, 128) / 128;
        for (int i = 0; i < 2; i++) {
            f.foot[i] = f.foot[i] + (vec3(bike->feet[i].position) - f.foot[i]) * u;
            f.weight[i] = 1;
        }
    }
    return f;
}

static void set_bone(FigureBone *b, Vec3 at, Vec3 x, Vec3 y, Vec3 z)
{
    store(at, b->translation);
    store(x, b->rotation[0]);
    store(y, b->rotation[1]);
    store(z, b->rotation[2]);
}

// Joints in world axes. Shoulders and hips move with the rider's body and grips with the steering
// body, so arm reach changes as the two move apart.
struct FigurePoints {
    Vec3 sl, sr, hl, hr, gl, gr, span, spine;
};

static FigurePoints figure_points(const Bike *bike)
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider], bars = bike->bodies[body_steering];
    FigurePoints p;
    p.sl = body_point(rider, vec3(m.left_shoulder));
    p.sr = body_point(rider, vec3(m.right_shoulder));
    p.hl = body_point(rider, vec3(m.left_hip));
    p.hr = body_point(rider, vec3(m.right_hip));
    p.gl = body_point(bars, vec3(m.left_grip));
    p.gr = body_point(bars, vec3(m.right_grip));
    p.span = p.hr - p.hl;
    p.spine = body_axis(rider, 0, m.left_shoulder[1] - m.left_hip[1], m.left_shoulder[2] - m.left_hip[2]);
    return p;
}

// The elbow drops on the lower shoulder's side, and the throttle hand's a little more.
static void elbows(const Bike *bike, const FigurePoints &p, Vec3 out[2])
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider];
    const float *L = m.left_shoulder, *R = m.right_shoulder;
    // A left shoulder 0.2 below the right one lowers its hint by another 0.3.
    Vec3 hint_l = body_point(rider, {L[0] - 0.5, L[1] - 1.5 * std::max(p.sr.y - p.sl.y, 0.0) - 1, L[2] + 2.0});
    Vec3 hint_r = body_point(
        rider,
        {R[0] + 0.5, R[1] - 1.5 * std::max(p.sl.y - p.sr.y, 0.0) - 0.125 * bike->controls.throttle - 0.9, R[2] + 2.0});
    // Shifting the hints along the bar line moves the elbows outwards and keeps that direction
    // when the bars turn.
    hint_l = hint_l + (p.gl - p.gr);
    hint_r = hint_r + (p.gr - p.gl);
    out[0] = solve_limb(p.sl, m.upper_arm_length, p.gl, m.forearm_length, hint_l);
    out[1] = solve_limb(p.sr, m.upper_arm_length, p.gr, m.forearm_length, hint_r);
}

static void legs(const Bike *bike, const Terrain &t, const FigurePoints &p, FigureBone out[bone_count])
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider];
    FootPlacement feet = place_feet(bike, t);
    Vec3 hips[2] = {p.hl, p.hr};
    // The hints lie 2 ahead of the hips and 0.5 outside them, so the knees bend forwards and
    // slightly apart.
    Vec3 hints[2] = {body_point(rider, {m.left_hip[0] - 0.5, m.left_hip[1], m.left_hip[2] - 2.0}),
                     body_point(rider, {m.right_hip[0] + 0.5, m.right_hip[1], m.right_hip[2] - 2.0})};
    for (int i = 0; i < 2; i++) {
        Vec3 hip = hips[i], foot = feet.foot[i];
        Vec3 knee = solve_limb(hip, m.thigh_length, foot, m.shin_length, hints[i]);
        Vec3 ty = normalized(hip - knee);
        Vec3 tz = normalized(cross(p.span, ty));
        // Adding i relies on each left bone being followed directly by its right one in RiderBone.
        set_bone(&out[bone_left_thigh + i], hip, cross(ty, tz), ty, tz);
        // A foot on its peg keeps the shin in the thigh's bending plane; a
        // foot put down turns it towards the plane of hip, knee and foot.
        Vec3 sy = normalized(knee - foot);
        Vec3 n = cross(hip - knee, foot - knee);
        // An almost straight leg has no usable bending plane, so the hip line stands in for it.
        // For a knee bent forwards n points the same way as the hip line, so blending the two does
        // not flip the shin.
        Vec3 q = length_squared(n) >= 0.001 ? p.span + (n - p.span) * feet.weight[i] : p.span;
        Vec3 sz = normalized(cross(q, sy));
        set_bone(&out[bone_left_shin + i], knee, cross(sy, sz), sy, sz);
    }
}

void pose_figure(const Bike *bike, const Terrain &t, FigureBone out[bone_count])
{
    const BikeModel &m = bike->model;
    dBodyID rider = bike->bodies[body_rider];
    FigurePoints p = figure_points(bike);
    Vec3 e[2];
    elbows(bike, p, e);

    // The x axes of the arm bones run from the left hand through the shoulders to the right hand:
    // grip to elbow on the left, elbow to grip on the right. The grip difference is reversed with
    // them, so y keeps pointing up on both sides.
    Vec3 x = normalized(e[0] - p.gl), y = normalized(cross(p.gl - p.gr, x));
    set_bone(&out[bone_left_forearm], e[0], x, y, cross(x, y));
    x = normalized(p.gr - e[1]);
    y = normalized(cross(p.gr - p.gl, x));
    set_bone(&out[bone_right_forearm], e[1], x, y, cross(x, y));

    x = normalized(p.sl - e[0]);
    // The upper arm has no plane of its own here, so its roll follows the spine.
    Vec3 z = normalized(cross(x, p.spine));
    set_bone(&out[bone_left_upper_arm], p.sl, x, cross(z, x), z);
    x = normalized(e[1] - p.sr);
    z = normalized(cross(x, p.spine));
    set_bone(&out[bone_right_upper_arm], p.sr, x, cross(z, x), z);

    legs(bike, t, p, out);

    Vec3 mid = body_point(rider, {0, m.left_hip[1], m.left_hip[2]});
    x = body_axis(rider, 1, 0, 0);
    y = normalized(body_point(rider, {0, m.left_shoulder[1], m.left_shoulder[2]}) - mid);
    set_bone(&out[bone_torso], mid, x, y, cross(x, y));
}

// The point at most `reach` from `from` on the way to `to`.
static Vec3 within(Vec3 from, Vec3 to, double reach)
{
    Vec3 d = to - from;
    double l = length(d);
    return l > reach ? from + d * (reach / l) : to;
}

HeadPose pose_head(const Bike *bike)
{
    dBodyID rider = bike->bodies[body_rider];
    HeadPose h;
    store(body_point(rider, vec3(bike->model.neck)), h.position);
    Vec3 yr = body_axis(rider, 0, 1, 0), zr = body_axis(rider, 0, 0, 1);
    Vec3 u = body_velocity(rider);
    // The backward part of the velocity is removed, so a rider rolling backwards does not turn his
    // head round.
    if (dot(u, zr) >= 0)
        u = u - zr * dot(u, zr);
    Vec3 w = zr - u;
    double wl = length(w);
    // The z axis points backwards, so w is the reverse of travel. Below a length of 32 it is eased
    // towards the torso's own axis, which keeps small movements from swinging the head.
    if (wl < 32)
        w = zr + (w - zr) * (wl / 32);
    // The rider looks down the direction of travel, raising his eyes with speed.
    double l = std::sqrt(w.x * w.x + w.z * w.z);
    // Raising the backward axis lowers the gaze. The ratio of lift to l falls from about 0.6 near
    // standstill to 0.25 from 60 on.
    double lift = std::max(l * (60 - l) * 7 / 1200, 0.0) + l / 4;
    Vec3 look = normalized(Vec3{w.x, lift, w.z});
    double r = std::sqrt(3.25);
    Vec3 u1 = (yr * 1.5 - zr) * (1 / r), u2 = (yr * 1.5 + zr) * (1 / r);
    Vec3 up = within(u1, {0, 1, 0}, 0.5);
    // The part along u1 is tripled before the limit and cut to a third after it. Without a hit on
    // the limit the look comes back unchanged; with one, it is held more tightly in that
    // direction.
    Vec3 l1 = look + u1 * (2 * dot(look, u1));
    l1 = within(u2, l1, 0.75);
    Vec3 l2 = l1 - u1 * ((2.0 / 3) * dot(l1, u1));
    Vec3 x = normalized(cross(up, l2)), y = normalized(cross(l2, x)), z = normalized(l2);
    store(x, h.axes[0]);
    store(y, h.axes[1]);
    store(z, h.axes[2]);
    return h;
}
