/*
 * Supplies the default values of a ground surface, evaluates its friction and rolling curves,
 * finds the surface under a world point, and derives transition codes from texture names. Curves
 * are short arrays ended by a zero speed, so zeroed memory already reads as an ended curve.
 * Transition codes are worked out by comparing names across the whole surface array, so every
 * texture name must be in place before they are computed.
 */
#include "track/surface.h"

#include <cmath>
#include <cstring>

#include "track/terrain.h"

void default_roost(RoostType *r)
{
    *r = RoostType{};
    r->kind = roost_none;
    r->count = 10;
    r->dig = 1;
    r->slip_threshold = 4;
    r->slow_angle = 1.5707964f;
    r->fast_angle = 0.19634955f;
    r->slow_speed = 0;
    r->fast_speed = 64;
    r->size = 0.25f;
    r->grow = 4;
    r->drag = 0.5f;
    r->vertical_scale = 1;
    r->randomize = 15;
    for (int c = 0; c < 4; c++)
        r->color[c] = 255;
    // Already per-tick steps, unlike the per-second rates a file gives.
    r->fade[0] = 0;
    r->fade[1] = 0;
    r->fade[2] = 0;
    // Takes an alpha of 255 down to 0 in about 128 ticks.
    r->fade[3] = -2;
}

void default_erosion(ErosionParams *e)
{
    *e = ErosionParams{};
    e->depth = 1.0f;
    e->lower = 50.0f;
    e->upper = 150.0f;
    e->displacement = 2.0f;
    e->radius = 4.0f;
    e->inner_depth = 0.125f;
    e->inner_radius = 2.0f;
    e->min_slope = -0.5f;
    e->max_slope = 0.5f;
    e->off_speed = 10.0f;
    e->on_speed = 15.0f;
    e->slip_lower = 0.0f;
    e->slip_upper = 5.0f;
    e->slip_base_scale = 1.0f;
    e->slip_scale = 1.5f;
    e->downhill_scale = 0.0f;
    e->project_to_ground = 1.0f;
    // The two default limits are put in only when a block names none.
    e->limit_count = 0;
}

void default_erode_limits(ErosionParams *e)
{
    // Depths must be strictly increasing, so the entry for depth 0 comes before the one for depth
    // 1.
    e->limit_depth[0] = 0;
    e->limit_first[0] = 1;
    e->limit_second[0] = 1;
    e->limit_depth[1] = 1;
    e->limit_first[1] = 0;
    e->limit_second[1] = 0;
    e->limit_count = 2;
}

void default_surface(SurfaceType *s)
{
    // Zeroing also ends both curves after their first point, since the next entry's speed is 0.
    memset(s, 0, sizeof *s);
    s->friction[0] = {1.0f, 1.0f};
    s->roll_resist[0] = {5.0f, 15.0f, 1.0f};
    for (auto &r : s->roost)
        default_roost(&r);
    default_erosion(&s->erosion);
}

static float clamp01(float t)
{
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

float friction_at(const SurfaceType &s, float v)
{
    const FrictionPoint *p = s.friction;
    // Comparing squares makes the sign of v irrelevant. With points 1.0 at speed 1 and 0.5 at
    // speed 3, v = 2 gives t = (4 - 1) / (9 - 1) = 0.375 and a coefficient of 0.8125.
    float v2 = v * v;
    int i = 0;
    while (i < curve_points && p[i].slip_speed != 0 && !(p[i].slip_speed * p[i].slip_speed > v2))
        i++;
    // Either v lies below the first point or the first speed is 0; both give the first
    // coefficient.
    if (i == 0)
        return p[0].coefficient;
    if (i < curve_points && p[i].slip_speed != 0) {
        float s0 = p[i - 1].slip_speed * p[i - 1].slip_speed;
        float s1 = p[i].slip_speed * p[i].slip_speed;
        float t = s1 > s0 ? clamp01((v2 - s0) / (s1 - s0)) : 1;
        return p[i - 1].coefficient + (p[i].coefficient - p[i - 1].coefficient) * t;
    }
    // Beyond the last point the curve stays flat.
    return p[i - 1].coefficient;
}

RollResistance roll_resist_at(const SurfaceType &s, float v)
{
    const RollResistPoint *p = s.roll_resist;
    int i = 0;
    // Unlike friction, the sign counts here: a negative v takes the first point. Between (5, 15)
    // at speed 1 and (9, 19) at speed 5, v = 2 gives t = 0.25 and the pair (6, 16).
    while (i < curve_points && p[i].speed != 0 && !(p[i].speed > v))
        i++;
    if (i == 0)
        return {p[0].first, p[0].second};
    if (i < curve_points && p[i].speed != 0) {
        float t = p[i].speed > p[i - 1].speed ? clamp01((v - p[i - 1].speed) / (p[i].speed - p[i - 1].speed)) : 1;
        return {p[i - 1].first + (p[i].first - p[i - 1].first) * t,
                p[i - 1].second + (p[i].second - p[i - 1].second) * t};
    }
    return {p[i - 1].first, p[i - 1].second};
}

static int tile_index(float world, float tile_size, int tiles)
{
    // Clamped as a float first so that any query, NaN included, converts safely.
    float f = floorf(fminf(fmaxf(world / tile_size, -1.0f), (float)tiles));
    // With 8 tiles of size 10, world 25 gives tile 2. World 95 is limited to 8 and then lowered to
    // 7, while NaN becomes -1 in fmaxf and ends as 0.
    int i = (int)f;
    return i < 0 ? 0 : (i > tiles - 1 ? tiles - 1 : i);
}

int surface_index_at(const Terrain &t, float x, float z)
{
    int column = tile_index(x, t.tile_size, t.tiles_per_side);
    int row = tile_index(z, t.tile_size, t.tiles_per_side);
    // The map is stored row by row, with z choosing the row and x the column.
    return t.tile_map[row * t.tiles_per_side + column];
}

const SurfaceType &surface_at(const Terrain &t, float x, float z)
{
    return t.surfaces[surface_index_at(t, x, z)];
}

// ---- Transition codes ----

// The file name without directory and without a leading "@".
static const char *bare_texture_name(const SurfaceType &s)
{
    const char *n = s.texture_name;
    if (*n == '@')
        n++;
    const char *slash = strrchr(n, '/');
    return slash ? slash + 1 : n;
}

// The first surface whose texture name is the given stem followed by ".".
static int surface_with_stem(const SurfaceType *surfaces, int count, const char *stem, size_t length)
{
    // An empty stem would match any name that begins with a dot.
    if (length == 0)
        return -1;
    for (int k = 0; k < count; k++) {
        const char *n = bare_texture_name(surfaces[k]);
        // The dot must follow directly, so the stem "dirt" finds "dirt.png" but not
        // "dirt-sand-0011.png".
        if (strncmp(n, stem, length) == 0 && n[length] == '.')
            return k;
    }
    return -1;
}

static int plain_code(int a)
{
    // Corner mask 0 with the second surface left equal to the first: a = 3 gives 3 * 65536 + 3 *
    // 256 = 197376.
    return (a << 16) + (a << 8);
}

// "alt" and one digit, then the end or an extension.
static bool is_alternative(const char *rest)
{
    // The digit is looked at only after "alt" has matched, so a shorter name is not read past its
    // end. "alt3.png" passes, "alt12.png" does not.
    if (strncmp(rest, "alt", 3) != 0 || rest[3] < '0' || rest[3] > '9')
        return false;
    return rest[4] == 0 || rest[4] == '.';
}

// "b-MMMM.ext": another surface's stem, a dash, four corner bits and an extension.
static int transition_rest(const SurfaceType *surfaces, int count, int a, const char *rest)
{
    const char *dash = strchr(rest, '-');
    // Every failure here returns -256, which no valid code can equal because those are not
    // negative.
    if (!dash)
        return -256;
    int b = surface_with_stem(surfaces, count, rest, dash - rest);
    if (b < 0)
        return -256;
    const char *bits = dash + 1;
    int mask = 0;
    for (int k = 0; k < 4; k++) {
        // A name that ends early fails this test at its terminator, which keeps the loop inside
        // the string.
        if (bits[k] != '0' && bits[k] != '1')
            return -256;
        // The leftmost digit weighs most, so "0110" becomes 6. With a = 2 and b = 5 the code is
        // 131072 + 1280 + 6 = 132358.
        mask = mask * 2 + (bits[k] - '0');
    }
    if (bits[4] != '.' || bits[5] == 0)
        return -256;
    return (a << 16) + (b << 8) + mask;
}

int transition_code(const SurfaceType *surfaces, int count, int index)
{
    const char *name = bare_texture_name(surfaces[index]);
    const char *dash = strchr(name, '-');
    if (!dash) {
        const char *dot = strchr(name, '.');
        // Surfaces sharing a texture name resolve to the first of them and so get the same code.
        int a = dot ? surface_with_stem(surfaces, count, name, dot - name) : -1;
        return plain_code(a >= 0 ? a : index);
    }
    int a = surface_with_stem(surfaces, count, name, dash - name);
    // When the part before the dash names no surface, this one counts as a plain surface of its
    // own.
    if (a < 0)
        return plain_code(index);
    if (is_alternative(dash + 1))
        return plain_code(a);
    return transition_rest(surfaces, count, a, dash + 1);
}

void compute_transition_codes(SurfaceType *surfaces, int count)
{
    // Each code depends on names alone, not on other codes, so the order of the loop does not
    // matter.
    for (int i = 0; i < count; i++)
        surfaces[i].transition = transition_code(surfaces, count, i);
}
