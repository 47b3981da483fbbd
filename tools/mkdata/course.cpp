/*
 * Turns a course definition, drawn as a few control points, into evenly spaced samples of the loop
 * and the start chute, with position, direction, width, height and surface. build_course first
 * lets check_course look for contradictions and stops the program if there are any. It then
 * resamples both paths, lays the loop over the smoothed ground, adds the features and finally
 * bends the chute to meet the loop. Terrain away from the path comes from base_ground and
 * surround_rise. Lengths are in feet, and positions along a path are distances from its first
 * sample.
 */
#include "tools/mkdata/course.h"

#include <algorithm>
#include <cmath>

#include "tools/mkdata/output.h"

namespace
{

constexpr float section_gap = 12;    // between the edges of two passes of the course
constexpr float join_flat_zone = 40; // no height feature this close to where the chute meets the loop

// The drawn points moved to their place in the field.
std::vector<CoursePoint> field_points(const std::vector<CoursePoint> &points, float offset)
{
    std::vector<CoursePoint> out = points;
    for (CoursePoint &p : out)
        p.x += offset, p.z += offset;
    return out;
}

struct Dense {
    float x, z, width;
};

// The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 just shape its direction there. Width
// is blended in a straight line, because the cubic could overshoot the two given widths.
Dense catmull_rom(const CoursePoint &p0, const CoursePoint &p1, const CoursePoint &p2, const CoursePoint &p3, float t)
{
    auto blend = [t](float a, float b, float c, float d) {
        float t2 = t * t, t3 = t2 * t;
        return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
    };
    return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.z, p1.z, p2.z, p3.z), p1.width + (p2.width - p1.width) * t};
}

} // namespace

// Control points -> evenly spaced samples along the smooth curve through them.
CoursePath resample(const std::vector<CoursePoint> &points, bool closed)
{
    int n = (int)points.size();
    auto at = [&](int i) -> const CoursePoint & {
        // The remainder of a negative number is negative in C++, hence the second one: with 5
        // points, index -1 gives -1, then 4, the last point. An open path repeats its end points
        // instead.
        if (closed)
            return points[((i % n) + n) % n];
        return points[std::clamp(i, 0, n - 1)];
    };
    std::vector<Dense> dense;
    int spans = closed ? n : n - 1;
    // Each span stops short of t = 1, since the next one starts there. That leaves the end of the
    // last span to be added below: the final point of an open path, or the first sample again to
    // close the ring.
    for (int i = 0; i < spans; i++)
        for (int k = 0; k < 64; k++)
            dense.push_back(catmull_rom(at(i - 1), at(i), at(i + 1), at(i + 2), k / 64.0f));
    if (!closed)
        dense.push_back({points.back().x, points.back().z, points.back().width});
    else
        dense.push_back(dense.front());

    // Equal steps in t are not equal steps on the ground, so the running length is kept to find
    // positions by distance.
    std::vector<float> arc(dense.size(), 0);
    for (size_t i = 1; i < dense.size(); i++)
        arc[i] = arc[i - 1] + std::hypot(dense[i].x - dense[i - 1].x, dense[i].z - dense[i - 1].z);
    CoursePath path;
    path.closed = closed;
    path.length = arc.back();
    int count = std::max(2, (int)std::floor(path.length / path_step));
    // A closed path leaves out the repeated start, so it has as many gaps as samples; an open one
    // has samples at both ends and one gap fewer. With 50 samples on 100 ft the step is 2 ft
    // closed and 2.04 ft open. The minimum of two samples keeps the divisor above 0.
    float step = closed ? path.length / count : path.length / (count - 1);
    size_t j = 0;
    for (int i = 0; i < count; i++) {
        float s = i * step;
        // Distances only grow, so j moves forward and the whole path takes one pass. The bound
        // keeps j + 1 inside the array.
        while (j + 2 < arc.size() && arc[j + 1] < s)
            j++;
        // Doubled control points can give a stretch of no length, which must not become a divisor.
        // The clamp catches rounding at the far end.
        float f = arc[j + 1] > arc[j] ? (s - arc[j]) / (arc[j + 1] - arc[j]) : 0;
        f = std::clamp(f, 0.0f, 1.0f);
        PathSample p{};
        p.x = dense[j].x + (dense[j + 1].x - dense[j].x) * f;
        p.z = dense[j].z + (dense[j + 1].z - dense[j].z) * f;
        p.width = dense[j].width + (dense[j + 1].width - dense[j].width) * f;
        p.s = s;
        path.samples.push_back(p);
    }
    int m = (int)path.samples.size();
    for (int i = 0; i < m; i++) {
        auto neighbour = [&](int k) -> const PathSample & {
            return closed ? path.samples[((k % m) + m) % m] : path.samples[std::clamp(k, 0, m - 1)];
        };
        // The direction is taken from the sample before to the one after. At the ends of an open
        // path the missing neighbour is the sample itself, which leaves a one-sided difference.
        const PathSample &a = neighbour(i - 1), &b = neighbour(i + 1);
        float dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
        path.samples[i].tx = len > 0 ? dx / len : 1;
        path.samples[i].tz = len > 0 ? dz / len : 0;
    }
    // Needs a loop of its own, as it reads tangents up to three samples ahead. For small angles
    // the result is close to one over the radius: a bend of 100 ft radius gives about 0.01.
    for (int i = 0; i < m; i++) {
        auto neighbour = [&](int k) -> const PathSample & {
            return closed ? path.samples[((k % m) + m) % m] : path.samples[std::clamp(k, 0, m - 1)];
        };
        const PathSample &a = neighbour(i - 3), &b = neighbour(i + 3);
        // Cross product of the tangents: positive when the course bends towards
        // the tangent's left side (-tz, tx).
        path.samples[i].turn = (a.tx * b.tz - a.tz * b.tx) / (6 * path_step);
    }
    return path;
}

namespace
{

// Moving average of the heights along a path, so the riding surface follows the
// rolling ground without its small bumps.
void smooth_heights(CoursePath &path, float radius)
{
    int m = (int)path.samples.size();
    int r = (int)(radius / path_step);
    // Results are collected apart, so that heights already smoothed don't feed into the next
    // averages. Near the ends of an open path fewer samples count; the sample itself is always
    // among them, so n is at least 1.
    std::vector<float> out(m);
    for (int i = 0; i < m; i++) {
        float sum = 0;
        int n = 0;
        for (int k = -r; k <= r; k++) {
            int j = i + k;
            if (path.closed)
                j = ((j % m) + m) % m;
            else if (j < 0 || j >= m)
                continue;
            sum += path.samples[j].height;
            n++;
        }
        out[i] = sum / n;
    }
    for (int i = 0; i < m; i++)
        path.samples[i].height = out[i];
}

// Berms and sand change the loop's edge or surface and not its height, so they are left out of the
// profile, the overlap check and the check of the joining place.
bool raises_ground(FeatureKind k)
{
    return k != FeatureKind::berm && k != FeatureKind::sand;
}

// Along the loop from where the start straight joins it: flat, then the berm
// comes back over the ramp.
constexpr float mouth_flat = 30, mouth_ramp = 40;

float taper(float t) // 0 at both ends, 1 in the middle half
{
    // The rise takes the first quarter and the fall the last: t = 0.125 gives e = 0.5 and a result
    // of 0.5, and from 0.25 to 0.75 it stays at 1.
    float e = std::min(t, 1 - t) * 4;
    e = std::clamp(e, 0.0f, 1.0f);
    return 0.5f - 0.5f * std::cos(e * 3.14159265f);
}

float mound(float t) // steep take-off face, longer landing
{
    if (t < 0.35f)
        return t / 0.35f;
    return std::max(0.0f, 1 - (t - 0.35f) / 0.65f);
}

// x is the distance from the start of the feature; outside its length the height is 0, so a caller
// may add up all features without choosing.
float feature_height(const CourseFeature &f, float x)
{
    float t = x / f.length;
    if (t < 0 || t > 1)
        return 0;
    const float pi = 3.14159265f;
    switch (f.kind) {
    case FeatureKind::tabletop:
        // On a 100 ft tabletop the ramp ends at 30 ft, the top at 72 ft and the landing at 100 ft.
        if (t < 0.3f)
            return f.height * t / 0.3f;
        if (t < 0.72f)
            return f.height;
        return f.height * (1 - (t - 0.72f) / 0.28f);
    case FeatureKind::jump: {
        // The length is shared by count equal mounds, and the fraction of u is the place within
        // one. With three mounds on 90 ft, x = 45 gives u = 1.5, halfway through the second, and
        // mound(0.5) is about 0.77. At the very end floor(2.9999) picks the third mound, whose
        // landing reaches 0.
        float u = t * f.count;
        return f.height * mound(u - std::floor(std::min(u, f.count - 0.0001f)));
    }
    case FeatureKind::whoops:
        // A whole number of waves, so the row starts and ends level with the ground.
        return f.height * (0.5f - 0.5f * std::cos(2 * pi * t * f.count));
    case FeatureKind::hump:
        return f.height * (0.5f - 0.5f * std::cos(2 * pi * t));
    default:
        return 0;
    }
}

// Like the other checks, returns a message for the first problem found and an empty string if
// there is none.
std::string check_points(const CourseDef &d, const std::vector<CoursePoint> &drawn, const char *what, float world)
{
    std::vector<CoursePoint> points = field_points(drawn, d.offset);
    for (size_t i = 0; i < points.size(); i++) {
        const CoursePoint &p = points[i];
        // Written as a negated range so that a NaN is refused too: comparing with it is false.
        // Other range checks below have the same form.
        if (!(p.width >= 8 && p.width <= 200))
            return strf("%s point %zu has width %g (8 to 200 ft)", what, i, p.width);
        // Riders never reach the field's edge: hills or stands stand between.
        float margin = p.width / 2 + d.surround;
        if (p.x < margin || p.z < margin || p.x > world - margin || p.z > world - margin)
            return strf("%s point %zu (%g, %g) is too close to the edge of the %g ft field", what, i, p.x, p.z, world);
    }
    return "";
}

// Two passes of the course must never touch: non-neighbouring samples keep
// their edges at least section_gap apart.
std::string check_separation(const CoursePath &a, const CoursePath &b, bool same, float skip_b_from, const char *what)
{
    for (size_t i = 0; i < a.samples.size(); i += 2) {
        const PathSample &p = a.samples[i];
        for (size_t j = 0; j < b.samples.size(); j += 2) {
            const PathSample &q = b.samples[j];
            if (q.s >= skip_b_from)
                continue;
            if (same) {
                // Close neighbours on one path are near each other by nature, so pairs are
                // compared only from a certain distance along it. On a closed loop the shorter way
                // counts: 10 ft and 1990 ft on a 2000 ft loop are 20 ft apart.
                float ds = std::fabs(p.s - q.s);
                if (a.closed)
                    ds = std::min(ds, a.length - ds);
                if (ds < p.width + q.width + 80)
                    continue;
            }
            // Two passes 30 ft wide need 15 + 15 + 12 = 42 ft between their centre lines.
            float need = p.width / 2 + q.width / 2 + section_gap;
            float dist = std::hypot(p.x - q.x, p.z - q.z);
            if (dist < need)
                return strf("%s: the course at %.0f ft comes within %.1f ft of the course at %.0f ft (needs %.1f)",
                            what, p.s, dist, q.s, need);
        }
    }
    return "";
}

} // namespace

float base_ground(const CourseDef &d, float x, float z)
{
    // Flat ground returns before the division, so it needs no wavelength.
    if (d.roll_height == 0)
        return d.base_height;
    float k = 2 * 3.14159265f / d.roll_wavelength;
    // The wave amplitudes add up to 1.85, so the ground stays within 1.85 times roll_height of the
    // base height.
    float h = std::sin(x * k + 0.7f) * std::cos(z * k * 0.8f + 0.3f) +
              0.5f * std::sin((x * 0.6f + z) * k * 1.7f + 1.9f) + 0.35f * std::cos((x - z * 0.4f) * k * 0.55f);
    return d.base_height + d.roll_height * h;
}

// Distance to the box around the course, 0 inside it. Off a corner both parts count: 30 ft and 40
// ft give 50 ft.
float outside_box(const Course &c, float x, float z)
{
    float dx = std::max({c.box[0] - x, 0.0f, x - c.box[2]});
    float dz = std::max({c.box[1] - z, 0.0f, z - c.box[3]});
    return std::hypot(dx, dz);
}

float surround_rise(const Course &c, float x, float z)
{
    const CourseDef &d = *c.def;
    float out = outside_box(c, x, z);
    if (d.stadium) {
        // A wall at the end of the floor, then tiers of stands up to the top.
        float w = out - stadium_floor_margin;
        if (w <= 0)
            return 0;
        int tiers = (int)std::lround((d.hill_height - stadium_wall_height) / stadium_tier_rise);
        // The first tier depth behind the wall stays at wall height, then each further one adds a
        // rise until the top. The number of rises is rounded, so the top can differ from
        // hill_height by up to half a rise.
        int tier = std::min(tiers, (int)(w / stadium_tier_depth));
        return stadium_wall_height + tier * stadium_tier_rise;
    }
    // Wooded hills around the course, uneven along their ridge.
    float t = std::clamp((out - hill_start) / hill_rise, 0.0f, 1.0f);
    // Eases the slope at both ends, so the hill leaves the ground without a crease. The ridge
    // factor stays between 0.5 and 1.
    t = t * t * (3 - 2 * t);
    float k = 2 * 3.14159265f / 900;
    float ridge = 0.75f + 0.25f * std::sin(x * k + 1.3f) * std::cos(z * k * 1.3f + 0.4f);
    return d.hill_height * t * ridge;
}

float first_lap_ratio(const CoursePath &loop, float chute_length, float join_at, float finish_at)
{
    // Twice the length is added so the remainder is taken of a positive number. On a 2000 ft loop
    // joined at 1900 ft with the finish at 100 ft, this is 2200 and so 200 ft; with a 300 ft chute
    // the ratio is 0.25.
    float to_finish = std::fmod(finish_at - join_at + 2 * loop.length, loop.length);
    return (chute_length + to_finish) / loop.length;
}

float feature_profile(const CourseDef &d, float s)
{
    float h = 0;
    for (const CourseFeature &f : d.features)
        if (raises_ground(f.kind))
            h += feature_height(f, s - f.at);
    return h;
}

// The order matters: the exponent is checked before it is used as a shift, and the point counts
// before the paths are resampled. Later checks build on values the earlier ones have passed.
std::string check_course(const CourseDef &d)
{
    if (d.dir.empty() || d.dir.find_first_of(" /\\") != std::string::npos)
        return strf("track directory '%s' must be one word", d.dir.c_str());
    if (d.title.empty())
        return "track '" + d.dir + "' has no title";
    if (!(d.surround >= 0) || !(d.hill_height >= 0 && d.hill_height <= 120) || d.surround_surface < 0 ||
        d.surround_surface > 3)
        return d.dir + ": bad surroundings";
    if (d.size_exponent < 6 || d.size_exponent > 10 || !(d.spacing > 0.25f && d.spacing <= 8))
        return strf("%s: grid exponent %d / spacing %g out of range", d.dir.c_str(), d.size_exponent, d.spacing);
    // Exponent 8 and spacing 2 give 512 cells of 2 ft, a field of 1024 ft.
    float world = (float)(1 << (d.size_exponent + 1)) * d.spacing;
    if (d.loop.size() < 4)
        return d.dir + ": the loop needs at least 4 points";
    if (d.chute.size() < 2)
        return d.dir + ": the start chute needs at least 2 points";
    std::string e = check_points(d, d.loop, "loop", world);
    if (e.empty())
        e = check_points(d, d.chute, "chute", world);
    if (!e.empty())
        return d.dir + ": " + e;
    if (d.gate_places < 1 || d.gate_places > 160 || !(d.gate_pitch >= 2.5f))
        return strf("%s: %d gate places %g ft apart", d.dir.c_str(), d.gate_places, d.gate_pitch);
    if (d.gate_places * d.gate_pitch > d.chute[0].width - 4)
        return strf("%s: %d gate places do not fit a %g ft wide gate pad", d.dir.c_str(), d.gate_places,
                    d.chute[0].width);
    if (!(d.checkpoint_spacing >= 20))
        return d.dir + ": checkpoints closer than 20 ft";
    for (int s : {d.track_surface, d.verge_surface, d.start_surface})
        if (s < 0 || s > 3)
            return strf("%s: surface %d is not a ground surface", d.dir.c_str(), s);

    CoursePath loop = resample(field_points(d.loop, d.offset), true);
    if (!(d.finish_at >= 0 && d.finish_at < loop.length))
        return strf("%s: finish at %g ft is off the %.0f ft loop", d.dir.c_str(), d.finish_at, loop.length);
    for (size_t i = 0; i < d.features.size(); i++) {
        const CourseFeature &f = d.features[i];
        // A feature may not run across the start of the loop, as positions are not wrapped when
        // its height is worked out.
        if (!(f.at >= 0 && f.length > 0 && f.at + f.length <= loop.length))
            return strf("%s: feature %zu (%g to %g ft) is off the %.0f ft loop", d.dir.c_str(), i, f.at,
                        f.at + f.length, loop.length);
        if ((f.kind == FeatureKind::jump && (f.count < 2 || f.count > 4)) ||
            (f.kind == FeatureKind::whoops && f.count < 1))
            return strf("%s: feature %zu has a bad count %d", d.dir.c_str(), i, f.count);
        if (!(f.height >= 0 && f.height <= 16))
            return strf("%s: feature %zu is %g ft high (0 to 16)", d.dir.c_str(), i, f.height);
        for (size_t j = 0; j < i; j++) {
            const CourseFeature &g = d.features[j];
            bool both = raises_ground(f.kind) && raises_ground(g.kind);
            // Features may touch, one ending at 200 ft where the next starts, but two that raise
            // the ground may not share a stretch, or their heights would add up.
            if (both && f.at < g.at + g.length && g.at < f.at + f.length)
                return strf("%s: features %zu and %zu overlap", d.dir.c_str(), j, i);
        }
    }
    e = check_separation(loop, loop, true, 1e30f, d.dir.c_str());
    if (!e.empty())
        return e;

    CoursePath chute = resample(field_points(d.chute, d.offset), false);
    const PathSample &end = chute.samples.back();
    // The same search over the same samples as in build_course, so the place checked here is the
    // one used there.
    float best = 1e30f, join = 0;
    for (const PathSample &p : loop.samples) {
        float dist = std::hypot(p.x - end.x, p.z - end.z);
        if (dist < best)
            best = dist, join = p.s;
    }
    if (best > loop.samples[0].width / 2)
        return strf("%s: the start chute ends %.1f ft from the loop", d.dir.c_str(), best);
    float ratio = first_lap_ratio(loop, chute.length, join, d.finish_at);
    if (ratio < first_lap_min || ratio > first_lap_max)
        return strf("%s: the first lap is %.2f laps (the chute joins at %.0f ft, the finish at %.0f ft)", d.dir.c_str(),
                    ratio, join, d.finish_at);
    // The narrowest width within 30 ft of the joining place, either way round the loop. A 100 ft
    // gate pad asks for at least 30 ft here, or first_turn_min_width if that is more.
    float turn_width = 1e30f;
    for (const PathSample &p : loop.samples) {
        float ds = std::fabs(p.s - join);
        if (std::min(ds, loop.length - ds) < 30)
            turn_width = std::min(turn_width, p.width);
    }
    if (turn_width < std::max(first_turn_min_width, 0.3f * d.chute[0].width))
        return strf("%s: the first turn is %.0f ft wide, too narrow for the gate to funnel in", d.dir.c_str(),
                    turn_width);
    for (const CourseFeature &f : d.features) {
        if (!raises_ground(f.kind))
            continue;
        float a = f.at - join_flat_zone, b = f.at + f.length + join_flat_zone;
        // The flat zone can reach past the start of the loop, so the joining place is also tried
        // one lap ahead and one behind. On a 2000 ft loop, a feature at 10 ft has its zone from
        // -30 ft, and a chute joining at 1980 ft is caught as -20.
        if ((join > a && join < b) || (join + loop.length > a && join + loop.length < b) ||
            (join - loop.length > a && join - loop.length < b))
            return strf("%s: the start chute joins the loop at %.0f ft, on a jump", d.dir.c_str(), join);
    }
    // The chute may touch the loop only where it joins it.
    float skip = chute.length - d.chute.back().width - 40;
    CoursePath head = chute;
    head.samples.erase(
        std::remove_if(head.samples.begin(), head.samples.end(), [skip](const PathSample &p) { return p.s > skip; }),
        head.samples.end());
    e = check_separation(head, loop, false, 1e30f, (d.dir + " (start chute against the loop)").c_str());
    if (!e.empty())
        return e;
    return "";
}

int loop_index(const Course &c, float s)
{
    int m = (int)c.loop.samples.size();
    float L = c.loop.length;
    // Brings any distance, negative or beyond one lap, into the loop: -10 on 2000 ft becomes 1990.
    // A place nearer to the end than to the last sample rounds up to m and wraps to sample 0.
    s = std::fmod(std::fmod(s, L) + L, L);
    return std::min(m - 1, (int)std::lround(s / L * m) % m);
}

Course build_course(const CourseDef &d)
{
    std::string problem = check_course(d);
    if (!problem.empty())
        data_fail("inconsistent course: %s", problem.c_str());
    Course c;
    // Only the address is kept, so the definition must outlive the course.
    c.def = &d;
    c.world_size = (float)(1 << (d.size_exponent + 1)) * d.spacing;
    c.loop = resample(field_points(d.loop, d.offset), true);
    c.chute = resample(field_points(d.chute, d.offset), false);
    // The box starts inside out, so the first sample sets all four sides: lowest x, lowest z,
    // highest x, highest z.
    c.box[0] = c.box[1] = 1e30f;
    c.box[2] = c.box[3] = -1e30f;
    for (const CoursePath *path : {&c.loop, &c.chute})
        for (const PathSample &p : path->samples) {
            c.box[0] = std::min(c.box[0], p.x - p.width / 2);
            c.box[1] = std::min(c.box[1], p.z - p.width / 2);
            c.box[2] = std::max(c.box[2], p.x + p.width / 2);
            c.box[3] = std::max(c.box[3], p.z + p.width / 2);
        }

    for (PathSample &p : c.loop.samples)
        p.height = base_ground(d, p.x, p.z);
    // Smoothed before the features go on, since an average over 40 ft to either side would flatten
    // the jumps as well.
    smooth_heights(c.loop, 40);
    for (PathSample &p : c.loop.samples) {
        p.height += feature_profile(d, p.s);
        p.surface = d.track_surface;
        for (const CourseFeature &f : d.features) {
            float t = (p.s - f.at) / f.length;
            if (t < 0 || t > 1)
                continue;
            if (f.kind == FeatureKind::berm)
                p.berm = std::max(p.berm, f.height * taper(t));
            if (f.kind == FeatureKind::sand)
                p.surface = 2;
        }
    }
    // Faces of jumps get rounded edges, as a bulldozer leaves them.
    {
        // The copy keeps already rounded heights out of the next average. A lone peak of 4 ft
        // between two samples at 0 becomes (0 + 8 + 0) / 4 = 2 ft.
        CoursePath copy = c.loop;
        int m = (int)copy.samples.size();
        for (int i = 0; i < m; i++)
            c.loop.samples[i].height =
                (copy.samples[(i + m - 1) % m].height + copy.samples[i].height * 2 + copy.samples[(i + 1) % m].height) /
                4;
    }

    const PathSample &end = c.chute.samples.back();
    float best = 1e30f;
    for (const PathSample &p : c.loop.samples) {
        float dist = std::hypot(p.x - end.x, p.z - end.z);
        if (dist < best)
            best = dist, c.join_at = p.s;
    }
    // No berm where the start straight runs into the loop: the straight's
    // flat floor met the berm's raised edge in a two-foot step, and the gate,
    // cutting into the turn, rode into it (twenty down at once).
    for (PathSample &p : c.loop.samples) {
        // The remainder gives the shorter way round the loop: 1990 ft against a joining place at
        // 10 ft is 20 ft. The berm is gone up to 30 ft away, half height at 50 and whole from 70.
        float along = std::fabs(std::remainder(p.s - c.join_at, c.loop.length));
        p.berm *= std::clamp((along - mouth_flat) / mouth_ramp, 0.0f, 1.0f);
    }
    for (PathSample &p : c.chute.samples)
        p.height = base_ground(d, p.x, p.z);
    smooth_heights(c.chute, 40);
    // Level the chute into the loop where they meet.
    float miss = c.loop.samples[loop_index(c, c.join_at)].height - c.chute.samples.back().height;
    for (PathSample &p : c.chute.samples) {
        p.height += miss * (p.s / c.chute.length);
        p.surface = p.s < c.chute.length - 40 ? d.start_surface : d.track_surface;
    }
    return c;
}
