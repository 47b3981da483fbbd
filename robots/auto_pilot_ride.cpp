// Normal riding: follow the points at their recorded speeds, keep off riders
// ahead, lean for the path to the target point within the ground's grip,
// prepare for jumps, and turn the lean into steer and the speed into throttle
// and brakes.
#include <algorithm>
#include <cmath>

#include "race/race.h"
#include "robots/auto_pilot.h"
#include "robots/auto_pilot_local.h"
#include "robots/teaching.h"
#include "sim/rider.h"
#include "sim/steering.h"
#include "sim/step_body.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace
{
struct Ride {
    Bike *bike;
    RobotRider *r;
    const LinePoint *p;
    int count;
    Vec3 frame;
    Vec3 ahead, right; // horizontal, along the velocity
    double v, lean;
    double grip_g; // G: vertical load in weights, at least 1
    double r0;     // the current turning radius, positive turning right
    double place;
    int n;
    double target; // speed
    int jump;
    double to_jump; // seconds, 1e6 without a jump
    double gain, rate_limit, theta, radius;
};

double race_seconds()
{
    return (race.tick - race.start_tick) * tick_seconds;
}

double shrink(double v, double by)
{
    return v > by ? v - by : v < -by ? v + by : 0;
}

Vec3 horizontal(Vec3 v)
{
    return {v.x, 0, v.z};
}

Vec3 point(const Ride &s, int i)
{
    return vec3(s.p[std::clamp(i, 0, s.count - 1)].position);
}

double speed_at(const Ride &s, int i)
{
    return std::fabs(s.p[std::clamp(i, 0, s.count - 1)].speed) * speed_push(s.bike->slot);
}

Vec3 point_at(const Ride &s, double q)
{
    return point_on_line(s.p, s.count, q);
}

void set_axes(Ride &s)
{
    dBodyID frame = s.bike->bodies[body_frame];
    s.frame = body_position(frame);
    Vec3 v = horizontal(body_velocity(frame));
    if (length(v) < 0.5)
        v = horizontal(body_axis(frame, 0, 0, -1));
    s.ahead = length(v) > 1e-9 ? normalized(v) : Vec3{0, 0, -1};
    s.right = {-s.ahead.z, 0, s.ahead.x};
    s.v = bike_speed(s.bike);
    s.lean = bike_lean_angle(frame);
}

void set_turning(Ride &s)
{
    double load = 0;
    for (const WheelContact &w : s.bike->wheels)
        if (w.load > 0)
            load += w.feedback.f1[1];
    s.grip_g = std::max(1.0, load / (32 * s.bike->stability.total_mass) - 1);
    double t = std::tan(s.lean);
    s.r0 = std::fabs(t) > 1e-9 ? -s.v * s.v / (32 * s.grip_g * t) : 1e6;
    s.r0 = std::clamp(s.r0, -1e6, 1e6);
}

void set_target_speed(Ride &s)
{
    s.place = line_place(s.bike, s.r->point_index);
    s.n = static_cast<int>(std::lround(s.place));
    s.target = speed_at(s, s.n) + (speed_at(s, s.n + 1) - speed_at(s, s.n)) * (s.place - s.n);
    s.r->line_speed = static_cast<float>(s.target / speed_push(s.bike->slot));
    store(point_at(s, s.place), s.r->line_position);
    if (s.r->finish_points > 0) // riding out after the finish, slowing to a quarter
        s.target *= 0.25 + 0.75 * (s.count - s.r->point_index) / static_cast<double>(s.r->finish_points);
    BikeArray &a = robot_points(s.bike);
    s.jump = jump_ahead(a, s.n);
    s.to_jump = s.jump < 0 ? 1e6 : (s.jump - s.n) * 0.25 + length(point(s, s.n) - s.frame) / std::max(s.v, 0.5);
}

// ---- Riders ahead ----

struct Footprint {
    Vec3 centre, ahead, right;
    double half_length, half_width;
};

Footprint footprint(const Bike *b)
{
    dBodyID frame = b->bodies[body_frame];
    Vec3 v = horizontal(body_velocity(frame));
    if (length(v) < 0.5)
        v = horizontal(body_axis(frame, 0, 0, -1));
    Vec3 a = length(v) > 1e-9 ? normalized(v) : Vec3{0, 0, -1};
    double speed = bike_speed(b);
    // From 4 ft behind to 4 ft plus a second of travel ahead, 2 ft to each side.
    return {horizontal(body_position(frame)) + a * (speed / 2), a, {-a.z, 0, a.x}, 4 + speed / 2, 2};
}

double reach(const Footprint &f, Vec3 axis)
{
    return f.half_length * std::fabs(dot(f.ahead, axis)) + f.half_width * std::fabs(dot(f.right, axis));
}

bool overlap(const Footprint &a, const Footprint &b)
{
    Vec3 d = b.centre - a.centre;
    for (Vec3 axis : {a.ahead, a.right, b.ahead, b.right})
        if (std::fabs(dot(d, axis)) > reach(a, axis) + reach(b, axis))
            return false;
    return true;
}

// The nearest rider ahead whose footprint meets the robot's. Ahead whichever
// way he faces: one turned towards the robot (after a fall, in a tangle) was
// once passed over, and ridden into.
const Bike *obstacle(const Ride &s)
{
    Footprint mine = footprint(s.bike);
    Vec3 my_forward = horizontal(body_axis(s.bike->bodies[body_frame], 0, 0, -1));
    const Bike *nearest = nullptr;
    double nearest_d = 0;
    for (const RaceSlot &other : race.slots) {
        if (!other.bike || other.bike == s.bike)
            continue;
        dBodyID frame = other.bike->bodies[body_frame];
        Vec3 offset = body_position(frame) - s.frame;
        if (dot(offset, my_forward) <= 0 || !overlap(mine, footprint(other.bike)))
            continue;
        double d = length(offset);
        if (!nearest || d < nearest_d)
            nearest = other.bike, nearest_d = d;
    }
    return nearest;
}

// Slows down behind a rider ahead; the closer the race has been going on,
// the closer the robot dares to follow.
void keep_off_riders(Ride &s)
{
    const Bike *o = obstacle(s);
    if (!o)
        return;
    double t = std::min(race_seconds(), 100.0);
    double g = std::clamp((t - 3) / 2, 0.0, 1.0) * std::clamp((120 - t) / 100, 0.0, 1.0);
    Vec3 pos = body_position(o->bodies[body_frame]);
    Vec3 centre = s.frame + horizontal(body_axis(s.bike->bodies[body_frame], 1, 0, 0)) * s.r0;
    Vec3 line = horizontal(pos - centre);
    Vec3 vel = horizontal(body_velocity(o->bodies[body_frame]));
    if (length(line) > 1e-9) {
        Vec3 u = normalized(line);
        vel = vel - u * dot(vel, u);
    }
    double so = dot(vel, s.ahead) < 0 ? 0 : length(vel);
    double d = length(pos - s.frame), room = 8 * g + 12;
    if (d < room) {
        s.target = std::min(s.target, (1 - 0.25 * g) * so);
    } else if (so < s.target) {
        double x = (s.v - so) / 5;
        double gap = (s.v * x - 2.5 * x * x) - (so * x + d);
        if (gap > -room) {
            s.target += (so - s.target) * std::clamp((gap + room) / 3, 0.0, 1.0);
            clear_driven_lines(s.bike); // the line was not ridden as learned
        }
    }
}

// ---- Riders down on the line ----

// A rider down, or all but stopped, on the line ahead: robots that saw him
// only along their own heading, a second ahead, came round a turn onto him
// at 60 ft/s and fell over him one after another. They look this far down
// the line, this far either side of it, and come up to him no faster than
// braking that holds in a lean stops them short of him.
constexpr int down_look_points = 12;    // three seconds of the line
constexpr double down_reach = 5;        // feet
constexpr double down_braking = 16;     // ft/s/s
constexpr double down_margin = 12;      // feet short of him
constexpr double down_speed = 10;       // ft/s: slower than this is all but stopped
constexpr double down_from_seconds = 5; // not on the grid, where all stand

bool down(const Bike *b)
{
    return bike_crashed(b) || bike_speed(b) < down_speed;
}

// How far along the line ahead the nearest rider down lies on it; -1 for none.
double down_on_line(const Ride &s)
{
    Vec3 riders[slot_count];
    int count = 0;
    for (const RaceSlot &other : race.slots)
        if (other.bike && other.bike != s.bike && down(other.bike))
            riders[count++] = horizontal(body_position(other.bike->bodies[body_frame]));
    if (count == 0)
        return -1;
    double nearest = -1, walked = 0;
    Vec3 a = horizontal(s.frame);
    int first = static_cast<int>(std::floor(s.place)) + 1;
    int last = std::min(s.count - 1, s.n + down_look_points);
    for (int i = first; i <= last; i++) {
        Vec3 b = horizontal(point(s, i)), ab = b - a;
        double run = length(ab);
        for (int k = 0; k < count; k++) {
            double t = run > 1e-6 ? dot(riders[k] - a, ab) / (run * run) : 0;
            if (i == first && t <= 0)
                continue; // behind the robot
            t = std::clamp(t, 0.0, 1.0);
            double along = walked + t * run;
            if (length(riders[k] - (a + ab * t)) <= down_reach && (nearest < 0 || along < nearest))
                nearest = along;
        }
        if (nearest >= 0)
            return nearest;
        walked += run;
        a = b;
    }
    return -1;
}

void slow_for_riders_down(Ride &s)
{
    if (robot_teaching.on || race_seconds() < down_from_seconds)
        return;
    double d = down_on_line(s);
    if (d < 0)
        return;
    double safe = std::max(down_speed, std::sqrt(2 * down_braking * std::max(d - down_margin, 0.0)));
    if (safe < s.target) {
        s.target = safe;
        clear_driven_lines(s.bike); // the line was not ridden as learned
    }
}

// ---- Lean ----

int points_in_cone(const Ride &s)
{
    int m = 0;
    for (int i = s.n + 1; i <= s.n + 6 && i < s.count; i++) {
        Vec3 rel = point(s, i) - s.frame;
        double f = dot(rel, s.ahead);
        if (f <= 0 || std::fabs(dot(rel, s.right)) > f / 8)
            break;
        m++;
    }
    return m;
}

// From the gate to the first checkpoint a robot aims this many points down
// its line. Aimed nearer, the whole field swung onto the line at once, across
// each other's wheels, and piled up in the first seconds (17 of 40 down on
// one track, against 5 aimed this far).
constexpr double start_aim_points = 10;

// Robots learn their start lines in small fields, from the middle of the
// gate; in a full one, a robot from far out swung onto its line the moment
// it first steered, across the riders beside it. It keeps to its lane (its
// offset from the line then) at first, and closes onto the line over the
// next seconds.
constexpr double lane_kept_seconds = 8, lane_closed_seconds = 16;

// Where the robot's lane puts a point of its line: beside it by the lane,
// for as long as the lane is kept.
Vec3 in_lane(Ride &s, double q)
{
    Vec3 aim = point_at(s, q);
    Vec3 along = horizontal(point_at(s, q + 1) - aim);
    if (length(along) < 1e-6)
        return aim;
    along = normalized(along);
    Vec3 right{-along.z, 0, along.x};
    RobotRider &r = *s.r;
    if (!r.lane_set) {
        r.lane = static_cast<float>(dot(horizontal(s.frame - point_at(s, s.place)), right));
        r.lane_set = true;
    }
    double t = race_seconds();
    double kept = std::clamp((lane_closed_seconds - t) / (lane_closed_seconds - lane_kept_seconds), 0.0, 1.0);
    return aim + right * (r.lane * kept);
}

// The lane is kept past the first checkpoint too: dropped there, robots
// swung across to their line at 40 to 60 ft/s, leaning hard into the next
// corner, and fell in it. Not while lines are learned: teachers ride the
// lines they teach.
bool lane_kept_on(const Ride &s)
{
    return s.r->lane_set && !robot_teaching.on && race_seconds() < lane_closed_seconds;
}

// A line's points lie a quarter second apart, but where its teacher was held
// up (in traffic, sliding in a turn) they bunch to a few feet, under speeds
// that say a dozen. Aimed two points down such a stretch, a robot steered for
// a spot just off its front wheel, leaned hard one way and then the other,
// and fell. It aims no nearer than it rides in this many seconds. Not while
// lines are learned: the lines ship as their teachers rode them.
constexpr double least_aim_seconds = 0.375;

// The place q on the line, or further on where q lies too near.
double far_enough(const Ride &s, double q)
{
    if (robot_teaching.on)
        return q;
    Vec3 from = point_at(s, s.place);
    double least = s.v * least_aim_seconds;
    while (q < s.count - 1 && length(horizontal(point_at(s, q) - from)) < least)
        q += 0.5;
    return q;
}

Vec3 steering_target(Ride &s)
{
    if (race.slots[s.bike->slot].gates.position < 1) {
        s.gain = 4;
        s.rate_limit = pi / s.grip_g;
        return in_lane(s, s.place + start_aim_points);
    }
    int m = points_in_cone(s);
    double a = std::clamp((20.0 - m) / 17, 0.0, 1.0);
    s.gain = 4 * a;
    s.rate_limit = a * pi / s.grip_g;
    if (s.to_jump >= 2) {
        double q = far_enough(s, s.place + (m > 4 && std::fabs(s.lean) < pi / 8 ? 3 : 2));
        return lane_kept_on(s) ? in_lane(s, q) : point_at(s, q);
    }
    // Close to a jump: aim along the way the line leaves the take-off.
    double w = std::clamp(2 * (2 - s.to_jump), 0.0, 1.0);
    Vec3 base = point(s, s.n + 3), aim = s.frame + (point(s, s.jump + 3) - point(s, s.jump));
    return base + (aim - base) * w;
}

// The radius of the path to the target, the target first pushed away from
// the circle the bike turns on now; and the lean that path needs.
void set_lean_target(Ride &s, Vec3 target)
{
    Vec3 rel = target - s.frame;
    double x = dot(rel, s.right), f = dot(rel, s.ahead);
    if (f <= 0) {
        s.radius = x >= 0 ? 10 : -10;
    } else {
        double cx = x - s.r0, cf = f, dc = std::hypot(cx, cf);
        if (dc > 1e-9) {
            double pushed = dc + 2 * (dc - std::fabs(s.r0));
            x = s.r0 + cx / dc * pushed;
            f = cf / dc * pushed;
        }
        if (std::fabs(x) < 1e-6)
            x = x < 0 ? -1e-6 : 1e-6;
        s.radius = (x * x + f * f) / (2 * x);
    }
    s.theta = std::atan2(-s.v * s.v / s.radius, 32 * s.grip_g);
}

float ground_grip(Vec3 at)
{
    if (terrain.surface_count > 0 && terrain.tile_map)
        return surface_at(terrain, static_cast<float>(at.x), static_cast<float>(at.z)).friction[0].coefficient;
    return 1;
}

// The ground's bank under a point as the frame sees it, against the frame's own lean.
double ground_tilt(const Ride &s, Vec3 at)
{
    if (!terrain.heights)
        return s.lean;
    TerrainVector nw = triangle_normal(terrain, static_cast<float>(at.x), static_cast<float>(at.z));
    dVector3 n;
    dBodyVectorFromWorld(s.bike->bodies[body_frame], nw.x, nw.y, nw.z, n);
    return std::atan2(n[0], n[1]);
}

// No more lean than the ground ahead can hold; where it cannot, slow down.
void respect_grip(Ride &s)
{
    bool limited = false;
    auto limit = [&](Vec3 at) {
        double a = std::min(std::atan(static_cast<double>(ground_grip(at))), 3 * pi / 8);
        double bank = s.lean - ground_tilt(s, at);
        double lo = bank - a, hi = bank + a;
        if (s.theta < lo || s.theta > hi) {
            s.theta = std::clamp(s.theta, lo, hi);
            limited = true;
        }
    };
    for (int i = s.n + 4; i >= s.n; i--)
        if (i < s.count)
            limit(point(s, i));
    dBodyID wheel = s.bike->bodies[body_front_wheel];
    limit(body_position(wheel) + body_velocity(wheel) * 0.25);
    if (limited) {
        s.target = std::min(s.target, std::sqrt(std::tan(std::fabs(s.theta)) * s.grip_g * std::fabs(s.radius) * 32));
        s.r->last_limit_tick = race.tick;
    }
}

// ---- Controls ----

double front_slip_speed(const Bike *b)
{
    return length(vec3(b->wheels[wheel_front].slip_velocity));
}

double steer_for(const Ride &s, double lean_rate)
{
    Bike *b = s.bike;
    double bars = dJointGetHingeAngle(b->joints[joint_steering_head]);
    double bars_rate = dJointGetHingeAngleRate(b->joints[joint_steering_head]);
    double e = shrink(std::clamp(front_slip_angle(b) - bars, -0.25, 0.25), 1.0 / 32);
    double s0 = std::clamp(0.5 * shrink(8 * e - bars_rate, 1.0 / 2400), -2.0 / 3, 2.0 / 3);
    if (b->wheels[wheel_front].load <= 0)
        return s0;
    double s1 = 4 * shrink(roll_rate(b) - lean_rate, 0.125);
    double w = std::clamp((4 - front_slip_speed(b)) / 4, 0.0, 1.0);
    return std::clamp(s0 + (s1 - s0) * w, -1.0, 1.0);
}

// Throttle follows a speed limit at once but opens again only gently, and
// otherwise opens at once but closes only gently.
float rate_limited(const Ride &s, float throttle)
{
    float previous = s.r->previous_throttle;
    if (race.tick - s.r->last_limit_tick <= 16)
        return std::min(throttle, previous + 1.0f / 32);
    return std::max(throttle, previous - 1.0f / 32);
}

// In the air the speed law opens the throttle to lift the nose. Closed only
// gently after the landing, it carried robots several feet a second over the
// line's speed, and through whoops that threw them off; a landing over the
// line's speed shuts it at once. Not while lines are learned: teachers ride
// their points faster than they say, and lines learned in races where it
// was shut came out slower, and fell more, than those learned without.
bool landed_too_fast(Ride &s)
{
    if (robot_teaching.on)
        return false;
    if (s.bike->wheels[wheel_rear].load <= 0) {
        if (s.bike->controls.throttle > 0)
            s.r->air_throttle = true;
        return false;
    }
    bool opened = s.r->air_throttle;
    s.r->air_throttle = false;
    return opened && s.v > s.target;
}

// Out of a turn over a rise, the throttle lifted the front wheel while the
// robot still leaned; with the front off the ground the bars steer nothing,
// the lean ran away, and it fell. It shuts the throttle until the front is
// down again. Not while lines are learned, as for landings: the lines ship
// as their teachers rode them.
constexpr double front_up_lean = 0.6; // rad

bool front_up_in_lean(const Ride &s)
{
    const Bike *b = s.bike;
    return !robot_teaching.on && b->wheels[wheel_rear].load > 0 && b->wheels[wheel_front].load <= 0 &&
           std::fabs(s.lean) > front_up_lean;
}

void set_controls(Ride &s)
{
    double w = 1;
    if (s.v < 7.5)
        s.theta = 0, w = 0;
    else if (s.v < 10)
        w = (s.v - 7.5) * 0.4, s.theta *= w;
    double k = std::clamp((16 - front_slip_speed(s.bike)) / 16, 0.0, 1.0);
    k = 1 - (1 - k) * w;
    if (s.to_jump < 3) {
        double j = std::clamp((3 - s.to_jump) / 2, 0.0, 1.0);
        k += (1 - k) * j;
        s.target += (std::max(s.v, speed_at(s, s.n) + 2) - s.target) * j;
        double most = pi / 2 - 1.3744 * j;
        s.theta = std::clamp(s.theta, -most, most);
        s.rate_limit += (pi / 8 - s.rate_limit) * std::clamp((3 - s.to_jump) / 3, 0.0, 1.0);
    }
    double c = s.gain * (s.theta - s.lean);
    double limit = (c > 0 && s.lean < 0) || (c < 0 && s.lean > 0) ? 2 * s.rate_limit : s.rate_limit;
    c = std::clamp(c, -limit, limit);
    StabilitySetup &aid = s.bike->stability;
    aid.full_lock_speed = 1;
    aid.restricted_lock_speed = 50;
    aid.restricted_lock_angle =
        static_cast<float>(std::clamp((4 * std::clamp(std::fabs(c) / pi, 0.0, 1.0) + 1) * pi / 180, 0.0, pi / 4));
    set_steer(s.bike, static_cast<float>(steer_for(s, c)));
    speed_law(s.bike, static_cast<float>(s.v), static_cast<float>(s.target));
    float wanted = s.bike->controls.throttle * static_cast<float>(k);
    float throttle = bike_crashed(s.bike) ? 0 : landed_too_fast(s) ? wanted : rate_limited(s, wanted);
    if (front_up_in_lean(s))
        throttle = 0;
    set_throttle(s.bike, throttle);
    s.r->previous_throttle = throttle;
}
} // namespace

Vec3 point_on_line(const LinePoint *p, int count, double q)
{
    auto at = [&](int i) { return vec3(p[std::clamp(i, 0, count - 1)].position); };
    int i = static_cast<int>(std::floor(q));
    double t = q - i;
    return at(i) + (at(i + 1) - at(i)) * t;
}

void ride_line(Bike *bike, RobotRider &r)
{
    Ride s{};
    s.bike = bike;
    s.r = &r;
    const BikeArray &a = robot_points(bike);
    s.p = array_points(a);
    s.count = a.count;
    set_axes(s);
    set_turning(s);
    set_target_speed(s);
    keep_off_riders(s);
    slow_for_riders_down(s);
    set_lean_target(s, steering_target(s));
    respect_grip(s);
    set_controls(s);
}
