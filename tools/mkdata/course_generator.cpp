// Courses from a recipe. The loop is a serpentine, as stadium builders and
// many outdoor tracks lay them out: parallel straights joined by hairpins,
// closed by a back straight along one side; outdoors the straights wander a
// little. The start straight comes in from the open side into the first
// hairpin, the finish line lies on the loop just ahead of where it joins, and
// jumps, rhythm sections and whoops go on the straights, berms into the bends.
// A layout the course checks refuse is drawn again from the next seed.
#include <algorithm>
#include <cmath>
#include <random>

#include "tools/mkdata/course.h"
#include "tools/mkdata/output.h"
#include "tools/mkdata/track_ground.h"

namespace
{

using K = FeatureKind;

struct Random {
    std::mt19937 engine;
    float uniform(float a, float b) { return a + (b - a) * (float)(engine() % 1000000) / 1000000.0f; }
    int pick(int a, int b) { return a + (int)(engine() % (uint32_t)(b - a + 1)); }
};

struct Layout {
    float width;      // of the riding surface
    float turn_width; // of the first turn
    float gap;        // between the centre lines of neighbouring straights
    float pad;        // width of the gate pad
    float chute;      // length of the start straight
};

Layout layout_for(const CourseRecipe &r)
{
    if (r.stadium)
        return {22, 36, 66, 24 * 3.2f + 14, 170};
    return {30, 54, 118, 40 * 3.5f + 6, 360};
}

// The serpentine's control points, the first straight along +x from (0, 0).
std::vector<CoursePoint> serpentine(const CourseRecipe &r, const Layout &l, Random &rnd, int rows, float straight)
{
    std::vector<CoursePoint> out;
    float g = l.gap, wander = r.stadium ? 0 : 0.18f * g;
    for (int j = 0; j < rows; j++) {
        float z = j * g;
        bool right = j % 2 == 0;
        int pieces = std::max(1, (int)std::lround(straight / 140));
        for (int k = 0; k <= pieces; k++) {
            float t = (float)k / pieces;
            float x = right ? straight * t : straight * (1 - t);
            float dz = (k == 0 || k == pieces) ? 0 : rnd.uniform(-wander, wander);
            // The first hairpin is the first turn, wide all through for the field off the gate.
            bool first_turn = (j == 0 && k == pieces) || (j == 1 && k == 0);
            out.push_back({x, z + dz, first_turn ? l.turn_width : l.width});
        }
        if (j + 1 < rows) { // the hairpin to the next straight
            float apex = right ? straight + g / 2 : -g / 2;
            float w = j == 0 ? l.turn_width : l.width + 4;
            out.push_back({apex, z + g / 2, w});
        }
    }
    // Round the far end and back along the open side.
    float last = (rows - 1) * g;
    out.push_back({-1.5f * g, last + 0.15f * g, l.width + 2});
    int pieces = std::max(1, (int)std::lround(last / 160));
    for (int k = 1; k < pieces; k++)
        out.push_back({-1.5f * g - (r.stadium ? 0 : rnd.uniform(0, wander)), last * (1 - (float)k / pieces), l.width});
    out.push_back({-1.5f * g, -0.15f * g, l.width + 2});
    return out;
}

// Spreads the recipe's features over the loop's straights and bends.
std::vector<CourseFeature> lay_features(const CourseRecipe &r, const CoursePath &loop, float join, float finish,
                                        Random &rnd)
{
    std::vector<CourseFeature> out;
    int m = (int)loop.samples.size();
    // Stretches of straight and of bend, by the samples' bend.
    struct Stretch {
        float a, b;
        bool bend;
    };
    std::vector<Stretch> stretches;
    for (int i = 0; i < m;) {
        bool bend = std::fabs(loop.samples[i].turn) > 1 / 250.0f;
        int j = i;
        while (j < m && (std::fabs(loop.samples[j].turn) > 1 / 250.0f) == bend)
            j++;
        stretches.push_back({loop.samples[i].s, j < m ? loop.samples[j].s : loop.length, bend});
        i = j;
    }
    for (const Stretch &s : stretches)
        if (s.bend && s.b - s.a > 20) {
            float a = std::max(0.0f, s.a - 10), b = std::min(loop.length - 1, s.b + 10);
            out.push_back({K::berm, a, b - a, r.stadium ? rnd.uniform(2, 3) : rnd.uniform(2.5f, 4), 1});
        }
    // What goes on the straights, shuffled, each with its size.
    std::vector<CourseFeature> queue;
    float h = r.stadium ? 0.8f : 1.0f;
    for (int i = 0; i < r.jumps; i++) {
        if (i % 3 == 2) {
            queue.push_back({K::tabletop, 0, rnd.uniform(80, 115), h * rnd.uniform(4.5f, 7), 1});
        } else {
            int count = rnd.pick(2, 3);
            queue.push_back({K::jump, 0, count * rnd.uniform(50, 65), h * rnd.uniform(5, 7), count});
        }
    }
    for (int i = 0; i < r.rhythm; i++) // a rhythm section: four small mounds close together
        queue.push_back({K::jump, 0, rnd.uniform(120, 170), h * rnd.uniform(3, 4.5f), 4});
    for (int i = 0; i < r.whoops; i++) {
        int count = rnd.pick(8, 14);
        queue.push_back({K::whoops, 0, count * rnd.uniform(11, 15), rnd.uniform(1.4f, 2), count});
    }
    std::shuffle(queue.begin(), queue.end(), rnd.engine);
    auto clear_of = [&](float a, float b, float at, float room) {
        float d = std::min(std::fabs(at - a), std::fabs(at - b));
        return (at < a || at > b) && d > room;
    };
    float margin = r.stadium ? 18 : 35; // off the bends at both ends
    for (const Stretch &s : stretches) {
        if (s.bend)
            continue;
        float at = s.a + margin;
        for (bool placed = true; placed && !queue.empty();) {
            placed = false;
            for (size_t q = 0; q < queue.size() && !placed; q++) {
                float from = at;
                for (; from + queue[q].length <= std::min(s.b - margin, loop.length - 1); from += 10) {
                    float end = from + queue[q].length;
                    // Flat ground where the start straight joins and on the finish line.
                    if (clear_of(from, end, join, 45) && clear_of(from, end, join + loop.length, 45) &&
                        clear_of(from, end, finish, 25) && clear_of(from, end, finish + loop.length, 25))
                        break;
                }
                if (from + queue[q].length > std::min(s.b - margin, loop.length - 1))
                    continue;
                CourseFeature f = queue[q];
                f.at = from;
                out.push_back(f);
                queue.erase(queue.begin() + (long)q);
                at = from + f.length + (r.stadium ? rnd.uniform(25, 40) : rnd.uniform(40, 70));
                placed = true;
            }
        }
    }
    if (r.sand_fraction > 0 && r.track_surface != surface_sand)
        for (const Stretch &s : stretches)
            if (!s.bend && rnd.uniform(0, 1) < r.sand_fraction && s.b - s.a > 60)
                out.push_back({K::sand, s.a + 10, s.b - s.a - 20, 0, 1});
    return out;
}

// One attempt; `problem` says what the course checks found wrong with it.
CourseDef attempt(const CourseRecipe &r, uint32_t seed, std::string *problem)
{
    Random rnd{std::mt19937(seed)};
    Layout l = layout_for(r);
    CourseDef d{};
    d.dir = r.dir;
    d.title = r.title;
    d.stadium = r.stadium;
    d.seed = seed;
    d.track_surface = r.track_surface;
    if (r.stadium) {
        d.size_exponent = 8, d.spacing = 2.5f; // 1280 ft
        d.surround = 230, d.hill_height = 54;
        // The floor between the passes shows apart from the riding surface.
        d.verge_surface = r.track_surface == surface_dirt ? surface_hardpack : surface_dirt;
        d.surround_surface = surface_hardpack;
        d.base_height = 10, d.roll_height = 0, d.roll_wavelength = 1;
        d.gate_places = 24, d.gate_pitch = 3.2f;
        d.checkpoint_spacing = 45;
        d.sun[0] = rnd.uniform(-0.3f, 0.3f), d.sun[1] = 0.95f, d.sun[2] = rnd.uniform(-0.3f, 0.3f);
    } else {
        d.size_exponent = 9, d.spacing = 2.5f; // 2560 ft
        d.surround = 450, d.hill_height = rnd.uniform(45, 80);
        d.verge_surface = surface_grass, d.surround_surface = surface_grass;
        d.base_height = 20, d.roll_height = rnd.uniform(2, 6), d.roll_wavelength = rnd.uniform(500, 900);
        d.gate_places = 40, d.gate_pitch = 3.5f;
        d.checkpoint_spacing = 80;
        d.sun[0] = rnd.uniform(-0.6f, 0.6f), d.sun[1] = rnd.uniform(0.4f, 0.7f), d.sun[2] = rnd.uniform(-0.6f, 0.6f);
    }
    // A stadium's start straight is of the floor's dirt, an outdoor one of hard-pack.
    d.start_surface = r.stadium ? r.track_surface : surface_hardpack;
    float world = (float)(1 << (d.size_exponent + 1)) * d.spacing;

    // Rows and straight length for the wanted loop length.
    float g = l.gap, room = world - 2 * d.surround - 3.5f * g - l.chute - l.width;
    int corners = std::max(4, r.corners);
    int rows = std::max(2, (corners / 2) & ~1);
    float straight = 0;
    for (;; rows += 2) {
        straight = (r.length - (rows - 1) * 2.6f * g - 2 * g) / rows;
        if (straight <= room || rows > 12)
            break;
    }
    straight = std::clamp(straight, 160.0f, room);
    std::vector<CoursePoint> loop = serpentine(r, l, rnd, rows, straight);

    // Centred in the field: the layout spans -1.5 g .. straight + g/2 + chute across.
    float x0 = -1.5f * g - l.width, x1 = straight + g / 2 + l.chute;
    float z0 = -0.5f * g, z1 = (rows - 0.5f) * g;
    d.offset = 0;
    float dx = world / 2 - (x0 + x1) / 2, dz = world / 2 - (z0 + z1) / 2;
    for (CoursePoint &p : loop)
        p.x += dx, p.z += dz;
    d.loop = loop;

    // The start straight: from the gate pad on the open side into the first hairpin.
    float ax = straight + g / 2 + dx, az = g / 2 + dz;
    d.chute = {{ax + l.chute, az, l.pad},
               {ax + l.chute * 0.7f, az, l.pad * 0.75f + l.turn_width * 0.25f},
               {ax + l.chute * 0.4f, az, l.turn_width * 1.3f},
               {ax + l.chute * 0.15f, az, l.turn_width},
               {ax, az, l.turn_width}};

    CoursePath path = resample(d.loop, true), chute = resample(d.chute, false);
    float join = 0, best = 1e30f;
    for (const PathSample &p : path.samples) {
        float e = std::hypot(p.x - ax, p.z - az);
        if (e < best)
            best = e, join = p.s;
    }
    // Ahead of the join by a little less than the start straight: a full first lap and a bit.
    float ahead = std::max(20.0f, chute.length - 0.04f * path.length);
    d.finish_at = std::fmod(join - ahead + path.length, path.length);
    d.features = lay_features(r, path, join, d.finish_at, rnd);
    *problem = check_course(d);
    return d;
}

} // namespace

CourseDef generate_course(const CourseRecipe &r)
{
    std::string first;
    for (uint32_t k = 0; k < 64; k++) {
        std::string problem;
        CourseDef d = attempt(r, r.seed + k * 7919, &problem);
        if (problem.empty())
            return d;
        if (k == 0)
            first = problem;
    }
    data_fail("no course comes of the recipe for '%s': %s", r.dir.c_str(), first.c_str());
    return {};
}
