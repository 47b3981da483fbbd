#include "tools/mkdata/track_files.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/mkdata/models.h"
#include "tools/mkdata/output.h"

namespace
{

constexpr int not_switch = 100000;
constexpr float pi = 3.14159265f;
constexpr float tape_gap = 3;           // from the riding surface's edge to the tape
constexpr float bale_turn = 1 / 160.0f; // bends tighter than this radius get hay bales
constexpr float min_checkpoint_step = 24;
constexpr float chute_gate_width = 70; // the first start-straight checkpoint is no wider

const PathSample &sample_at(const CoursePath &p, float s)
{
    int m = (int)p.samples.size();
    if (p.closed) {
        s = std::fmod(std::fmod(s, p.length) + p.length, p.length);
        return p.samples[std::min(m - 1, (int)(s / p.length * m))];
    }
    return p.samples[std::clamp((int)std::lround(s / p.length * (m - 1)), 0, m - 1)];
}

float ground_at(const TrackGround &g, float x, float z)
{
    return terrain_height(g.terrain, x, z);
}

// Distance outside the riding surface at a world point (nearest vertex).
float key_at(const TrackGround &g, float x, float z)
{
    const Terrain &t = g.terrain;
    int col = std::clamp((int)std::lround(x / t.spacing), 0, t.side - 1);
    int row = std::clamp((int)std::lround(z / t.spacing), 0, t.side - 1);
    return g.key[(size_t)row * t.side + col];
}

float heading_of(float tx, float tz)
{
    return std::atan2(-tx, -tz);
} // riders face (-sin h, -cos h)

struct Lap {
    std::vector<int> entries;
    void add(int checkpoint) { entries.push_back(entries.size() % 3 == 0 ? checkpoint : checkpoint + not_switch); }
};

std::string surface_block(const char *name, int plain_like)
{
    static const char *const physics[plain_surface_count] = {
        // dirt
        "friction 1.25 1.5\nfriction 1.05 6\nfriction 0.85 20\nroll_resist 5 15 1\n"
        "roost count=10 dig=1 size=0.25 grow=1 r=112 g=84 b=56 a=255\n"
        "roost count=1 dig=0.5 size=0.6 grow=6 r=150 g=125 b=95 a=200 fade_a=-430 slip_threshold=8\n"
        "erode_depth 1\nerode_limit 0 1 1\nerode_limit 1.5 0 0\n",
        // hard-pack
        "friction 1.35 1\nfriction 1.0 5\nfriction 0.8 20\nroll_resist 4 12 1\n"
        "roost count=4 dig=0.3 size=0.2 grow=1 r=150 g=128 b=98 a=255\n"
        "erode_depth 0.4\nerode_displacement 1\nerode_limit 0 1 1\nerode_limit 0.75 0 0\n",
        // sand
        "friction 0.95 2\nfriction 0.8 8\nroll_resist 12 40 1\n"
        "roost count=16 dig=2 size=0.3 grow=1 r=208 g=186 b=138 a=255\n"
        "erode_depth 2\nerode_radius 5\nerode_limit 0 1 1\nerode_limit 2.5 0 0\n",
        // grass
        "friction 1.0 1\nfriction 0.7 5\nfriction 0.6 20\nroll_resist 6 18 1\n"
        "roost count=6 size=0.2 grow=1 r=70 g=108 b=42 a=255\n"
        "erode_depth 0.5\nerode_limit 0 1 1\nerode_limit 1 0 0\n",
    };
    return strf("name %s\ntexture @%s.png\n%saddtile\n", name, name, physics[plain_like]);
}

std::string lighting_text(const CourseDef &d)
{
    float sun = d.stadium ? 0.9f : 1.0f, amb = d.stadium ? 0.55f : 0.45f;
    std::string s = strf("sun_vector [%f %f %f]\n", d.sun[0], d.sun[1], d.sun[2]);
    s += strf("sun_color [%f %f %f]\n", sun, sun, sun);
    s += strf("ambient [%f %f %f]\n", amb, amb, amb);
    s += "global_ambient [0.200000 0.200000 0.200000]\n";
    if (d.stadium)
        s += "fog [0.050000 0.050000 0.080000] 0.001000\nfar_plane 3000\n";
    else
        s += "fog [0.720000 0.800000 0.900000] 0.000400\nfar_plane 6000\n";
    s += "near_plane 0.25\n";
    return s;
}

std::string decals_text(const Course &c, const GateSet &gates)
{
    const PathSample &gate = c.chute.samples.front();
    const PathSample &finish = sample_at(c.loop, c.def->finish_at);
    std::string s;
    // A decal's width runs along (sin, cos) of its angle: across the course.
    float angle = std::atan2(gate.tz, -gate.tx);
    s += strf("[%f %f] %f %f %f @decal_line.png\n", gate.x, gate.z, angle, gate.width - 2, 0.02f);
    angle = std::atan2(finish.tz, -finish.tx);
    s += strf("[%f %f] %f %f %f @decal_finish.png\n", finish.x, finish.z, angle, finish.width, 0.125f);
    return s;
}

// A point beside a path sample: `off` feet to its left (negative: right).
struct Beside {
    float x, z;
};
Beside beside(const PathSample &p, float off)
{
    return {p.x - p.tz * off, p.z + p.tx * off};
}

// Which side of the path is the outside of its bend: +1 left, -1 right.
float outside_side(const PathSample &p)
{
    return p.turn > 0 ? -1.0f : 1.0f;
}

// Where the start straight meets the loop the whole gate funnels into one
// turn: the loop's bales and blocks are kept this far clear of the straight's
// last stretch. Left at the corners of its mouth they stood in the way of the
// riders cutting into the turn, and a full gate piled up on them.
constexpr float mouth_length = 60, mouth_clearance = 14;

bool at_chute_mouth(const Course &c, Beside at)
{
    for (const PathSample &p : c.chute.samples)
        if (p.s >= c.chute.length - mouth_length && std::hypot(at.x - p.x, at.z - p.z) < p.width / 2 + mouth_clearance)
            return true;
    return false;
}

struct FloorEdgePoint {
    float x, z, tx, tz; // where, and the way along the edge
};

// Points `step` feet apart round the line `out` feet outside the course box:
// its straight sides and rounded corners, as the stadium's wall runs.
std::vector<FloorEdgePoint> floor_edge(const Course &c, float out, float step)
{
    float w = c.box[2] - c.box[0], h = c.box[3] - c.box[1], arc = pi / 2 * out;
    float sides[4] = {w, h, w, h};
    float perimeter = 2 * (w + h) + 4 * arc;
    int count = std::max(4, (int)std::lround(perimeter / step));
    // Corners in turn, starting at the low x, low z one, going round with x first.
    const float cx[4] = {c.box[0], c.box[2], c.box[2], c.box[0]}, cz[4] = {c.box[1], c.box[1], c.box[3], c.box[3]};
    const float dx[4] = {1, 0, -1, 0}, dz[4] = {0, 1, 0, -1};
    std::vector<FloorEdgePoint> out_points;
    for (int i = 0; i < count; i++) {
        float s = (i + 0.5f) * perimeter / count;
        for (int k = 0; k < 4; k++) {
            if (s < sides[k]) { // along side k, from corner k, the outside to its right
                out_points.push_back({cx[k] + dx[k] * s + dz[k] * out, cz[k] + dz[k] * s - dx[k] * out, dx[k], dz[k]});
                break;
            }
            s -= sides[k];
            if (s < arc || k == 3) { // round the next corner
                int n = (k + 1) % 4;
                float a = std::min(s, arc) / out; // angle turned so far
                float ox = dz[k] * std::cos(a) + dx[k] * std::sin(a), oz = -dx[k] * std::cos(a) + dz[k] * std::sin(a);
                out_points.push_back({cx[n] + ox * out, cz[n] + oz * out, -oz, ox});
                break;
            }
            s -= arc;
        }
    }
    return out_points;
}

std::string statues_text(const Course &c, const TrackGround &g)
{
    const CourseDef &d = *c.def;
    std::string s;
    auto place = [&](Beside at, float heading, const char *what, bool solid) {
        if (key_at(g, at.x, at.z) < 1)
            return false; // never on a riding surface (the key is the nearest vertex's)
        if (solid && at_chute_mouth(c, at))
            return false;
        if (solid)
            s += strf("[%f %f %f] %f @%s.jm @%s.png @%s.shp\n", at.x, 0.0f, at.z, heading, what, what, what);
        else // upright whatever the slope (a heading at or below -2 pi), and nothing to hit
            s += strf("[%f %f %f] %f @%s.jm @%s.png null\n", at.x, 0.0f, at.z, heading - 4 * pi, what, what);
        return true;
    };
    // Hay bales in a row round the outside of every turn, beyond the tape,
    // where a rider who runs wide would hit them.
    for (const PathSample &p : c.loop.samples) {
        if (std::fabs(p.turn) < bale_turn || (int)std::lround(p.s / path_step) % 2)
            continue;
        float off = p.width / 2 + tape_gap + 2 + p.berm * 2;
        place(beside(p, off * outside_side(p)), std::atan2(p.tx, p.tz), "haybale", true);
    }
    if (d.stadium) {
        // Tuff blocks line both sides of the whole course.
        for (float at = 0; at < c.loop.length; at += 8) {
            const PathSample &p = sample_at(c.loop, at);
            for (float side : {-1.0f, 1.0f})
                place(beside(p, (p.width / 2 + 3) * side), std::atan2(p.tx, p.tz), "tuffblock", true);
        }
        // Boards end to end round the floor, in front of the wall: the wall is
        // ground, and ground a bike at speed rides up, into the stands.
        for (const FloorEdgePoint &e : floor_edge(c, stadium_floor_margin - stadium_barrier_inset, barrier_length))
            place({e.x, e.z}, std::atan2(e.tx, e.tz), "barrier", true);
        return s;
    }
    // Tape on stakes along both edges of the course and the start straight.
    for (const CoursePath *path : {&c.loop, &c.chute}) {
        float end = path->closed ? path->length : path->length - tape_length / 2;
        for (float at = tape_length / 2; at < end; at += tape_length)
            for (float side : {-1.0f, 1.0f}) {
                const PathSample &p = sample_at(*path, at);
                float off = (p.width / 2 + tape_gap) * side;
                // The run between its two stakes, on the edge's own curve.
                Beside a = beside(sample_at(*path, at - tape_length / 2), off);
                Beside b = beside(sample_at(*path, at + tape_length / 2), off);
                Beside m = beside(p, off);
                if (key_at(g, a.x, a.z) < 1 || key_at(g, b.x, b.z) < 1)
                    continue;
                place(m, std::atan2(b.x - a.x, b.z - a.z), "tape", false);
            }
    }
    return s;
}

std::string billboards_text(const Course &c, const TrackGround &g)
{
    const CourseDef &d = *c.def;
    std::mt19937 random(d.seed);
    auto uniform = [&](float a, float b) { return a + (b - a) * (float)(random() % 1000000) / 1000000.0f; };
    std::string s;
    float world = c.world_size;
    if (!d.stadium) {
        // Woods on the hills round the course, a few trees in the infield.
        for (int placed = 0, tries = 0; placed < 900 && tries < 40000; tries++) {
            float x = uniform(8, world - 8), z = uniform(8, world - 8);
            if (key_at(g, x, z) < 30)
                continue;
            float out = outside_box(c, x, z);
            if (out < hill_start && uniform(0, 1) > 0.08f)
                continue;
            float h = uniform(18, 34);
            s += strf("[%f %f %f] %f %f @tree%d.png\n", x, -0.5f, z, h, 0.7f, placed % 2 + 1);
            placed++;
        }
    } else {
        // Crowds on the tiers of the stands.
        float x0 = c.box[0] - stadium_floor_margin, z0 = c.box[1] - stadium_floor_margin;
        float x1 = c.box[2] + stadium_floor_margin, z1 = c.box[3] + stadium_floor_margin;
        auto ring = [&](float out, float step, auto &&put) {
            float ax = x0 - out, az = z0 - out, bx = x1 + out, bz = z1 + out;
            for (float x = ax; x <= bx; x += step)
                put(x, az), put(x, bz);
            for (float z = az + step; z < bz; z += step)
                put(ax, z), put(bx, z);
        };
        int tiers = (int)std::lround((d.hill_height - stadium_wall_height) / stadium_tier_rise);
        for (int t = 1; t < tiers; t += 2)
            ring(t * stadium_tier_depth + stadium_tier_depth / 2, 14, [&](float x, float z) {
                s += strf("[%f %f %f] %f %f @spectators.png\n", x + uniform(-2, 2), 0.0f, z, 6.0f, 2.0f);
            });
    }
    // Spectators by the jumps, on the side away from any other pass of the
    // course; in a stadium the crowd stays in the stands.
    for (const CourseFeature &f : d.features) {
        if (d.stadium || f.kind == FeatureKind::berm || f.kind == FeatureKind::sand)
            continue;
        for (float at = f.at; at < f.at + f.length; at += 14) {
            const PathSample &p = sample_at(c.loop, at);
            for (float side : {-1.0f, 1.0f}) {
                float off = p.width / 2 + 24;
                float x = p.x - p.tz * off * side, z = p.z + p.tx * off * side;
                if (key_at(g, x, z) < 16)
                    continue;
                s += strf("[%f %f %f] %f %f @spectators.png\n", x, 0.0f, z, 6.0f, 2.0f);
            }
        }
    }
    // Sponsor banners along the start chute.
    for (float at = 20; at < c.chute.length - 40; at += 45) {
        const PathSample &p = sample_at(c.chute, at);
        for (float side : {-1.0f, 1.0f}) {
            float off = p.width / 2 + 8;
            float x = p.x - p.tz * off * side, z = p.z + p.tx * off * side;
            if (key_at(g, x, z) < 6)
                continue;
            s += strf("[%f %f %f] %f %f @banner.png\n", x, 0.0f, z, 5.0f, 4.0f);
        }
    }
    return s;
}

std::string flaggers_text(const Course &c, const TrackGround &g, const GateSet &gates)
{
    const PathSample &gate = c.chute.samples.front();
    float off = gate.width / 2 + 8;
    float px = gate.x + gate.tz * off, pz = gate.z - gate.tx * off; // right end of the gate line
    float qx = px - gate.tx * 30 + gate.tz * 6, qz = pz - gate.tz * 30 - gate.tx * 6;
    std::string s = strf("[%f %f %f] [%f %f %f] %f %f %f\n", px, 0.0f, pz, qx, 0.0f, qz, 6.0f, 0.5f, 2.0f);
    s += "@flagger_starter0.png @flagger_starter1.png @flagger_starter2.png @flagger_starter3.png "
         "@flagger_starter4.png\n";
    const PathSample &fin = sample_at(c.loop, c.def->finish_at);
    off = fin.width / 2 + 7;
    s += strf("[%f %f %f] %f %f\n", fin.x - fin.tz * off, 0.0f, fin.z + fin.tx * off, 6.0f, 0.5f);
    s += "@flagger_finish0.png @flagger_finish1.png @flagger_finish2.png @flagger_finish3.png\n";
    // A marshal beside every jump, watching the gates around it.
    int count = (int)gates.checkpoints.size();
    for (const CourseFeature &f : c.def->features) {
        if (f.kind != FeatureKind::jump && f.kind != FeatureKind::tabletop && f.kind != FeatureKind::whoops)
            continue;
        const PathSample &p = sample_at(c.loop, f.at + f.length * 0.6f);
        float side = 1;
        float x = p.x - p.tz * (p.width / 2 + 10) * side, z = p.z + p.tx * (p.width / 2 + 10) * side;
        if (key_at(g, x, z) < 6) {
            side = -1;
            x = p.x + p.tz * (p.width / 2 + 10), z = p.z - p.tx * (p.width / 2 + 10);
        }
        int near[4] = {-1, -1, -1, -1};
        std::vector<std::pair<float, int>> by_distance;
        for (int k = 0; k < count; k++)
            by_distance.push_back({std::hypot(gates.checkpoints[k].x - x, gates.checkpoints[k].z - z), k});
        std::sort(by_distance.begin(), by_distance.end());
        for (int k = 0; k < 4 && k < count; k++)
            near[k] = by_distance[k].second;
        s += strf("[%f %f %f] %f %f %d %d %d %d @flagger_marshal0.png @flagger_marshal1.png\n", x, 0.0f, z, 6.0f, 0.5f,
                  near[0], near[1], near[2], near[3]);
    }
    return s;
}

std::string cameras_text(const Course &c, const TrackGround &g, const GateSet &gates)
{
    std::vector<std::pair<float, float>> spots;
    int wanted = c.def->stadium ? 6 : 10;
    for (int k = 0; k < wanted; k++) {
        const PathSample &p = sample_at(c.loop, c.loop.length * (k + 0.5f) / wanted);
        for (float side : {1.0f, -1.0f}) {
            float off = p.width / 2 + 25;
            float x = p.x - p.tz * off * side, z = p.z + p.tx * off * side;
            if (key_at(g, x, z) > 12 && x > 4 && z > 4 && x < c.world_size - 4 && z < c.world_size - 4) {
                spots.push_back({x, z});
                break;
            }
        }
    }
    std::vector<std::vector<int>> covers(spots.size());
    for (int k = 0; k < (int)gates.checkpoints.size(); k++) {
        int best = 0;
        float best_d = 1e30f;
        for (int i = 0; i < (int)spots.size(); i++) {
            float d = std::hypot(spots[i].first - gates.checkpoints[k].x, spots[i].second - gates.checkpoints[k].z);
            if (d < best_d)
                best_d = d, best = i;
        }
        if (!spots.empty() && k < 256)
            covers[best].push_back(k);
    }
    std::string s;
    for (size_t i = 0; i < spots.size(); i++) {
        s += "fov 50\nautofovsize 40\ngate";
        for (int k : covers[i])
            s += strf(" %d", k);
        s += strf("\naddcamera %f %f %f\n", spots[i].first, 14.0f, spots[i].second);
    }
    return s;
}

// The minimap: surfaces in plain colours, lit by the baked shading.
std::vector<uint8_t> map_picture(const Course &c, const TrackGround &g, const GateSet &gates, int size)
{
    static const uint8_t colours[plain_surface_count][3] = {
        {128, 92, 58}, {170, 150, 118}, {222, 200, 146}, {86, 132, 60}};
    const Terrain &t = g.terrain;
    std::vector<uint8_t> rgb((size_t)size * size * 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int col = std::min(t.side - 1, (int)((x + 0.5f) / size * (t.side - 1) + 0.5f));
            int row = std::min(t.side - 1, (int)((y + 0.5f) / size * (t.side - 1) + 0.5f));
            size_t v = (size_t)row * t.side + col;
            const uint8_t *shade = t.shading + v * 3;
            for (int k = 0; k < 3; k++)
                rgb[((size_t)y * size + x) * 3 + k] =
                    (uint8_t)std::min(255, colours[g.plain[v]][k] * shade[k] * 2 / 255 + 10);
        }
    auto dot = [&](float wx, float wz, uint8_t r, uint8_t gg, uint8_t b) {
        int x = (int)(wx / c.world_size * size), y = (int)(wz / c.world_size * size);
        if (x >= 0 && y >= 0 && x < size && y < size) {
            uint8_t *p = &rgb[((size_t)y * size + x) * 3];
            p[0] = r, p[1] = gg, p[2] = b;
        }
    };
    for (const GateSet::Start &s : gates.starts)
        dot(s.x, s.z, 255, 255, 255);
    const PathSample &fin = sample_at(c.loop, c.def->finish_at);
    for (float u = -fin.width / 2; u <= fin.width / 2; u += c.world_size / size)
        dot(fin.x - fin.tz * u, fin.z + fin.tx * u, 0, 0, 0);
    return rgb;
}

} // namespace

GateSet plan_gates(const Course &c, const TrackGround &g)
{
    const CourseDef &d = *c.def;
    GateSet gates;
    auto checkpoint = [&](const PathSample &p) {
        Checkpoint k;
        k.x = p.x;
        k.z = p.z;
        k.y = ground_at(g, p.x, p.z);
        k.dx = p.tx;
        k.dz = p.tz;
        k.radius = p.width / 2 + 6;
        gates.checkpoints.push_back(k);
        return (int)gates.checkpoints.size() - 1;
    };
    // Loop checkpoints, the last one on the finish line; closer together in
    // bends, since the robots' stand-in line runs through their middles.
    std::vector<float> loop_s;
    for (float at = 0;;) {
        float step = d.checkpoint_spacing;
        for (float a = at; a < at + d.checkpoint_spacing; a += path_step) {
            float bend = std::fabs(sample_at(c.loop, d.finish_at + a).turn);
            if (bend > 1e-4f)
                step = std::min(step, std::max(min_checkpoint_step, 0.8f / bend));
        }
        at += step;
        if (at > c.loop.length - min_checkpoint_step / 2)
            break;
        loop_s.push_back(at);
    }
    loop_s.push_back(c.loop.length);
    int loop_count = (int)loop_s.size();
    for (float &at : loop_s) {
        checkpoint(sample_at(c.loop, d.finish_at + at));
        at = std::fmod(d.finish_at + at, c.loop.length);
    }
    Lap first, normal;
    // The first lap: down the start chute, then round the loop from where the
    // chute meets it up to the finish line.
    // The first one half way down the start straight or where it has
    // narrowed, so the field funnels in over a long way instead of all
    // making for one point.
    float from = std::max(50.0f, c.chute.length / 2);
    while (from < c.chute.length - 60 && sample_at(c.chute, from).width > chute_gate_width)
        from += path_step;
    for (float s = from; s < c.chute.length - 30; s += d.checkpoint_spacing)
        first.add(checkpoint(sample_at(c.chute, s)));
    float to_finish = std::fmod(d.finish_at - c.join_at + 2 * c.loop.length, c.loop.length);
    std::vector<std::pair<float, int>> ahead;
    for (int k = 0; k < loop_count; k++) {
        float fwd = std::fmod(loop_s[k] - c.join_at + 2 * c.loop.length, c.loop.length);
        if (k == loop_count - 1)
            fwd = to_finish;
        if (fwd > 15 && fwd <= to_finish + 0.01f)
            ahead.push_back({fwd, k});
    }
    std::sort(ahead.begin(), ahead.end());
    for (auto &a : ahead)
        first.add(a.second);
    for (int k = 0; k < loop_count; k++)
        normal.add(k);
    gates.first_lap = first.entries;
    gates.normal_lap = normal.entries;

    // Gate places from the middle outwards, so the first riders get the middle of the pad.
    const PathSample &gate = c.chute.samples.front();
    float h = heading_of(gate.tx, gate.tz);
    for (int n = 0; n < d.gate_places; n++) {
        int step = (n + 1) / 2;
        float offset = (n % 2 ? 1 : -1) * step * d.gate_pitch;
        if (d.gate_places % 2 == 0)
            offset += d.gate_pitch / 2;
        gates.starts.push_back({gate.x - gate.tz * offset, gate.z + gate.tx * offset, h});
    }
    return gates;
}

std::string tileinfo_text()
{
    // Four plain surfaces, then the corner pictures between each pair (the file has no comments).
    std::string s;
    for (int k = 0; k < plain_surface_count; k++)
        s += surface_block(surface_stem(k), k);
    const std::vector<SurfacePair> &pairs = surface_pairs();
    for (const SurfacePair &p : pairs)
        for (int mask = 1; mask < 15; mask++) {
            std::string name = strf("%s-%s-%d%d%d%d", surface_stem(p.base), surface_stem(p.other), mask >> 3 & 1,
                                    mask >> 2 & 1, mask >> 1 & 1, mask & 1);
            int bits = __builtin_popcount(mask);
            s += surface_block(name.c_str(), bits >= 2 ? p.other : p.base);
        }
    return s;
}

std::string timing_gates_text(const GateSet &gates)
{
    std::string s = "startinggate:\n";
    for (const GateSet::Start &g : gates.starts)
        s += strf("[%f %f %f] %f\n", g.x, 0.0f, g.z, g.heading);
    s += "checkpoints:\n";
    for (const Checkpoint &k : gates.checkpoints)
        s += strf("%f [%f %f %f] [%f %f %f]\n", k.radius, k.x, k.y, k.z, k.dx, 0.0f, k.dz);
    s += "firstlap:\n";
    for (int e : gates.first_lap)
        s += strf("%d ", e);
    s += "\nnormallap:\n";
    for (int e : gates.normal_lap)
        s += strf("%d ", e);
    s += "\n";
    return s;
}

std::vector<uint8_t> add_track_files(const Course &c, const TrackGround &g)
{
    const CourseDef &d = *c.def;
    const Terrain &t = g.terrain;
    std::string dir = d.dir + "/";
    int n = t.side;
    add_text_member(dir + "desc", d.title + "\n");
    add_text_member(dir + "terrain.hf", strf("%d %f %f %f\n", d.size_exponent, d.spacing, g.min_height, g.max_height));
    std::vector<uint16_t> samples = height_samples(g);
    add_member(dir + "terrain.png", encode_png_grey16(n, n, samples.data()));
    std::vector<uint8_t> doubled((size_t)n * n * 3);
    for (size_t i = 0; i < doubled.size(); i++)
        doubled[i] = (uint8_t)std::min(255, t.shading[i] * 2);
    add_compressed_member(dir + "shading.ppm", encode_ppm(n, n, doubled.data()));
    add_compressed_member(dir + "shadingx2.ppm", encode_ppm(n, n, t.shading));
    std::vector<uint8_t> lit((size_t)n * n);
    for (size_t i = 0; i < lit.size(); i++)
        lit[i] = (uint8_t)(255 - t.shadows[i]); // the file says how lit, the game how shadowed
    add_compressed_member(dir + "shadows.pgm", encode_pgm(n, n, lit.data()));
    add_text_member(dir + "tileinfo", tileinfo_text());
    add_member(dir + "tilemap", Bytes(t.tile_map, t.tile_map + (size_t)t.tiles_per_side * t.tiles_per_side));
    add_text_member(dir + "lighting", lighting_text(d));

    GateSet gates = plan_gates(c, g);
    add_text_member(dir + "timing_gates", timing_gates_text(gates));
    add_text_member(dir + "billboards", billboards_text(c, g));
    add_text_member(dir + "statues", statues_text(c, g));
    add_text_member(dir + "flaggers", flaggers_text(c, g, gates));
    add_text_member(dir + "cameras", cameras_text(c, g, gates));
    add_text_member(dir + "decals", decals_text(c, gates));
    std::vector<uint8_t> map = map_picture(c, g, gates, 256);
    Bytes png = encode_png(256, 256, 3, map.data());
    add_member(dir + "map.png", png);
    return png;
}
