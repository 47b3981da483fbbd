// Tyres and spheres against the height field's triangles.
#include <cmath>

#include "sim/bike.h"
#include "sim/collision.h"
#include "track/terrain.h"

static constexpr double tiny = 1.0 / (1 << 20); // 2^-20

namespace
{

struct Plane {
    Vec3 n;    // unnormalised, points up
    Vec3 unit; // n / |n|
};

// P on the inner side of every edge plane; the edge planes stand on `up`.
bool inside(const GroundTriangle &tri, Vec3 p, Vec3 up)
{
    for (int i = 0; i < 3; i++) {
        Vec3 out = cross(tri.v[(i + 1) % 3] - tri.v[i], up);
        if (dot(p - tri.v[i], out) > 0)
            return false;
    }
    return true;
}

double height_over(const GroundTriangle &tri, const Plane &pl, Vec3 p)
{
    return dot(p - tri.v[0], pl.unit);
}

// Some unit vector perpendicular to a.
Vec3 perpendicular(Vec3 a)
{
    Vec3 t = std::fabs(a.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return normalized(cross(a, t));
}

// The core-circle point nearest p; `fallback` (in the wheel plane) when p lies on the axle.
Vec3 nearest_core_point(const Torus &w, Vec3 p, Vec3 fallback)
{
    Vec3 q = p - w.centre;
    Vec3 inplane = q - w.axle * dot(q, w.axle);
    double l = length(inplane);
    return w.centre + (l > 1e-12 ? inplane * (w.core_radius / l) : fallback * w.core_radius);
}

double circle_distance(const Torus &w, Vec3 p)
{
    Vec3 q = p - w.centre;
    double along = dot(q, w.axle);
    double across = length(q - w.axle * along) - w.core_radius;
    return std::sqrt(along * along + across * across);
}

// The quartic whose roots are the stationary points of the squared distance
// between the edge line and the core circle, and its derivative.
struct EdgeQuartic {
    double we0, ee, bp0, bp1, bp2, c0, c1, rr;
    double value(double t) const
    {
        double a = we0 + t * ee, b = bp0 + t * (bp1 + t * bp2), c = c0 + t * c1;
        return a * a * b - rr * c * c;
    }
    double slope(double t) const
    {
        double a = we0 + t * ee, b = bp0 + t * (bp1 + t * bp2), c = c0 + t * c1;
        return 2 * a * ee * b + 2 * a * a * c - 2 * rr * c * c1;
    }
};

double newton(const EdgeQuartic &q, double t)
{
    double g = q.value(t);
    for (int step = 0; step < 4; step++) {
        double d = q.slope(t);
        if (std::fabs(d) < 1.0 / (1u << 30))
            break;
        double next = t - g / d;
        double gn = q.value(next);
        if (std::fabs(gn) > std::fabs(g))
            break;
        t = next;
        g = gn;
    }
    return t;
}

// The point of the segment nearest the core circle.
Vec3 edge_point(const Torus &w, Vec3 v, Vec3 e)
{
    Vec3 w0 = v - w.centre;
    double wa = dot(w0, w.axle), ea = dot(e, w.axle);
    Vec3 wp = w0 - w.axle * wa, ep = e - w.axle * ea;
    double ee = dot(e, e);
    if (ee <= 0)
        return v;
    EdgeQuartic q{dot(w0, e),  ee,          dot(wp, wp), 2 * dot(wp, ep),
                  dot(ep, ep), dot(wp, ep), dot(ep, ep), w.core_radius * w.core_radius};
    double t0 = -dot(w0, e) / ee;
    double eps = dot(ep, ep);
    double delta = eps < w.core_radius * 1e-6 ? 0.001 * w.core_radius : w.core_radius * std::sqrt(eps) / ee;
    Vec3 best{};
    double best_distance = 0;
    for (int k = 0; k < 2; k++) {
        double t = newton(q, k == 0 ? t0 - delta : t0 + delta);
        t = std::fmin(std::fmax(t, 0.0), 1.0);
        Vec3 p = v + e * t;
        double dist = circle_distance(w, p);
        if (k == 0 || dist < best_distance) {
            best = p;
            best_distance = dist;
        }
    }
    return best;
}

ContactHit case_a(const Torus &w, const GroundTriangle &tri, const Plane &pl, Vec3 lowest, Vec3 d)
{
    if (!inside(tri, lowest, pl.n))
        return {};
    double h = height_over(tri, pl, lowest);
    Vec3 c = nearest_core_point(w, lowest - pl.unit * h, d);
    return {true, c - pl.unit * w.tube_radius, pl.unit, w.tube_radius - h};
}

// The edge crossing the wheel's disc where the circle dips through the plane
// outside the triangle.
ContactHit case_b_edges(const Torus &w, const GroundTriangle &tri, const Plane &pl, Vec3 x, Vec3 d)
{
    for (int i = 0; i < 3; i++) {
        Vec3 v0 = tri.v[i], v1 = tri.v[(i + 1) % 3], e = v1 - v0;
        if (dot(x - v0, cross(e, pl.n)) <= 0)
            continue;
        double s0 = dot(v0 - w.centre, w.axle), s1 = dot(v1 - w.centre, w.axle);
        if ((s0 <= 0) == (s1 <= 0))
            continue;
        Vec3 y = v0 + e * (s0 / (s0 - s1));
        double reach = length(y - w.centre);
        if (reach >= w.core_radius)
            continue;
        Vec3 t = cross(y - w.centre, w.axle);
        if (dot(t, pl.n) < 0)
            t = -t;
        Vec3 normal = normalized(cross(e, t));
        Vec3 radial = reach > 1e-12 ? (y - w.centre) * (1 / reach) : d;
        return {true, w.centre + radial * w.core_radius - normal * w.tube_radius, normal, w.tube_radius - tiny};
    }
    return {};
}

ContactHit case_d(const Torus &w, const GroundTriangle &tri, const Plane &pl, Vec3 d)
{
    Vec3 points[6];
    double best = 0;
    int winner = -1;
    for (int i = 0; i < 6; i++) {
        double dist;
        if (i < 3) {
            points[i] = edge_point(w, tri.v[i], tri.v[(i + 1) % 3] - tri.v[i]);
            dist = circle_distance(w, points[i]);
        } else {
            Vec3 v = tri.v[i - 3], q = v - w.centre;
            Vec3 inplane = q - w.axle * dot(q, w.axle);
            double l = length(inplane);
            if (l > w.core_radius)
                inplane = inplane * (w.core_radius / l);
            points[i] = v;
            dist = length(q - inplane);
        }
        if (winner < 0 || dist < best) {
            best = dist;
            winner = i;
        }
    }
    ContactHit hit{true, points[winner], {}, w.tube_radius - best};
    if (winner >= 3) {
        hit.normal = dot(points[winner] - w.centre, w.axle) > 0 ? -w.axle : w.axle;
        return hit;
    }
    Vec3 e_point = points[winner];
    Vec3 c = nearest_core_point(w, e_point, d);
    if (best > tiny) {
        hit.normal = normalized(c - e_point);
        return hit;
    }
    // The edge runs through the core circle: push across the edge instead.
    Vec3 t = cross(c - w.centre, w.axle);
    if (dot(t, pl.n) < 0)
        t = -t;
    Vec3 e = tri.v[(winner + 1) % 3] - tri.v[winner];
    Vec3 n = cross(e, t);
    if (length_squared(n) < tiny)
        n = pl.n;
    hit.normal = normalized(n);
    hit.point = c - hit.normal * w.tube_radius;
    return hit;
}

} // namespace

// Double rounding in the edge search stays far below this.
static constexpr double rounding_slack = 1e-9;

// How deep a contact must be to matter to the caller, and the distance from
// the wheel's centre to the triangle. Two bounds let a triangle that cannot
// beat `to_beat` skip the dear edge search:
// - with the centre above the plane and farther than R from the triangle,
//   every point of the triangle lies at least (distance - R) from the core
//   circle and its disc, whichever case decides the contact;
// - with the whole circle above the plane, no point of the plane lies nearer
//   to the circle than its lowest point's height.
struct TorusBound {
    double to_beat;
    double centre_distance;
};

static ContactHit torus_against_triangle(const Torus &w, const GroundTriangle &tri, const TorusBound &bound)
{
    Plane pl;
    pl.n = cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]);
    if (length_squared(pl.n) == 0)
        return {};
    double beyond_rim = bound.centre_distance - w.core_radius;
    if (beyond_rim > rounding_slack && dot(w.centre - tri.v[0], pl.n) > 0 &&
        w.tube_radius - beyond_rim + rounding_slack <= bound.to_beat)
        return {};
    pl.unit = normalized(pl.n);
    // The direction in the wheel plane pointing most against the ground.
    Vec3 d = cross(cross(pl.n, w.axle), w.axle);
    if (dot(d, pl.n) > 0)
        d = -d;
    d = length_squared(d) > 0 ? normalized(d) : perpendicular(w.axle);
    Vec3 lowest = w.centre + d * w.core_radius, highest = w.centre - d * w.core_radius;
    double h_low = height_over(tri, pl, lowest), h_high = height_over(tri, pl, highest);

    ContactHit hit{};
    if (h_low > 0) {
        hit = case_a(w, tri, pl, lowest, d);
        if (!hit.found && w.tube_radius - h_low + rounding_slack <= bound.to_beat)
            return hit;
    } else if (h_high > 0) {
        double dn = dot(d, pl.unit);
        Vec3 x = w.centre - d * (height_over(tri, pl, w.centre) / dn);
        if (inside(tri, x, pl.n))
            return {true, lowest - pl.unit * w.tube_radius, pl.unit, w.tube_radius - h_low};
        hit = case_b_edges(w, tri, pl, x, d);
    } else if (inside(tri, w.centre, {0, 1, 0})) {
        // Buried whole: push up hard.
        return {true, lowest, {0, 1, 0}, 2 * w.core_radius};
    }
    if (!hit.found)
        hit = case_d(w, tri, pl, d);
    return hit;
}

ContactHit torus_against_triangle(const Torus &w, const GroundTriangle &tri)
{
    return torus_against_triangle(w, tri, TorusBound{-HUGE_VAL, 0});
}

static ContactHit deepest(ContactHit best, const ContactHit &hit)
{
    if (hit.found && hit.depth > 0 && (!best.found || hit.depth > best.depth))
        return hit;
    return best;
}

// The point of the triangle nearest p.
static Vec3 closest_on_triangle(const GroundTriangle &tri, Vec3 p)
{
    Vec3 a = tri.v[0], b = tri.v[1], c = tri.v[2];
    Vec3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    Vec3 bp = p - b;
    double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    Vec3 cp = p - c;
    double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    double denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// True when p stands higher above every corner of the triangle than `reach`:
// then no point of it lies within reach, whatever the slope.
static bool clear_above(const GroundTriangle &tri, Vec3 p, double reach)
{
    double top = std::fmax(tri.v[0].y, std::fmax(tri.v[1].y, tri.v[2].y));
    return p.y - reach - top > cull_margin;
}

namespace
{
// The search of one wheel: the deepest contact, the first in row, column and
// half order among equal depths, whatever order the triangles are tried in.
struct WheelSearch {
    const Torus &w;
    double reach;
    ContactHit best;
    int best_order;

    void try_triangle(const GroundTriangle &tri, int order)
    {
        // Nothing of a triangle beyond the tyre's reach can touch it; most
        // cells around a wheel are, and the edge search is dear.
        if (clear_above(tri, w.centre, reach))
            return;
        double distance_squared = length_squared(closest_on_triangle(tri, w.centre) - w.centre);
        if (distance_squared >= reach * reach)
            return;
        TorusBound bound{best.found ? best.depth : 0, std::sqrt(distance_squared)};
        ContactHit hit = torus_against_triangle(w, tri, bound);
        if (!hit.found || !(hit.depth > 0))
            return;
        if (!best.found || hit.depth > best.depth || (hit.depth == best.depth && order < best_order)) {
            best = hit;
            best_order = order;
        }
    }
};
} // namespace

ContactHit wheel_against_ground(const Terrain &t, const Torus &w)
{
    int c0, c1, r0, r1;
    double reach = w.core_radius + w.tube_radius;
    cells_around(t, w.centre.x, w.centre.z, reach, &c0, &c1, &r0, &r1);
    WheelSearch search{w, reach, {}, 0};
    // A wheel in the air: nothing to search.
    if (w.centre.y - reach - highest_ground(t, c0, c1, r0, r1) > cull_margin)
        return search.best;
    auto order = [&](int col, int row, int half) { return ((row - r0) * (c1 - c0) + (col - c0)) * 2 + half; };
    // The cell under the centre usually holds the deepest contact; tried
    // first, it lets the bounds pass over most of the others.
    double under_col = std::floor(w.centre.x / t.spacing), under_row = std::floor(w.centre.z / t.spacing);
    bool has_first = under_col >= c0 && under_col < c1 && under_row >= r0 && under_row < r1;
    int first_col = has_first ? static_cast<int>(under_col) : 0,
        first_row = has_first ? static_cast<int>(under_row) : 0;
    if (has_first) {
        GroundTriangle cell[2];
        ground_cell(t, first_col, first_row, cell);
        for (int half = 0; half < 2; half++)
            search.try_triangle(cell[half], order(first_col, first_row, half));
    }
    for (int row = r0; row < r1; row++)
        for (int col = c0; col < c1; col++) {
            if (has_first && col == first_col && row == first_row)
                continue;
            GroundTriangle cell[2];
            ground_cell(t, col, row, cell);
            for (int half = 0; half < 2; half++)
                search.try_triangle(cell[half], order(col, row, half));
        }
    if (search.best.found)
        search.best.normal = fix_ground_normal(search.best.normal);
    return search.best;
}

ContactHit sphere_against_ground(const Terrain &t, Vec3 centre, double radius)
{
    int c0, c1, r0, r1;
    cells_around(t, centre.x, centre.z, radius, &c0, &c1, &r0, &r1);
    ContactHit best{};
    // Most body spheres ride well above the ground: one look at the corner
    // heights answers them without a triangle test.
    if (centre.y - radius - highest_ground(t, c0, c1, r0, r1) > cull_margin)
        return best;
    for (int row = r0; row < r1; row++)
        for (int col = c0; col < c1; col++) {
            GroundTriangle cell[2];
            ground_cell(t, col, row, cell);
            for (const GroundTriangle &tri : cell) {
                if (clear_above(tri, centre, radius))
                    continue;
                Vec3 p = closest_on_triangle(tri, centre);
                Vec3 n = centre - p;
                double dist = length(n);
                if (dist > 0)
                    n = n * (1 / dist);
                else
                    n = normalized(cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]));
                best = deepest(best, {true, p, n, radius - dist});
            }
        }
    if (best.found)
        best.normal = fix_ground_normal(best.normal);
    return best;
}

Torus bike_wheel_torus(const Bike *bike, int wheel)
{
    dBodyID body = bike->bodies[wheel == wheel_front ? body_front_wheel : body_rear_wheel];
    dVector3 axle;
    dBodyVectorToWorld(body, 1, 0, 0, axle);
    const BikeModel &m = bike->model;
    Torus w;
    w.centre = vec3(dBodyGetPosition(body));
    w.axle = normalized(vec3(axle));
    w.core_radius = wheel == wheel_front ? m.front_rim_radius : m.rear_rim_radius;
    w.tube_radius = wheel == wheel_front ? m.front_tyre_radius : m.rear_tyre_radius;
    return w;
}
